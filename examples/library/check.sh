#!/usr/bin/env bash
# Installs the library from a build folder into a scratch prefix, builds the
# example against it with find_package, and runs it.
# Usage: check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$src/examples/library" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
: >"$work/empty.docx"
set +e
"$work/build/convert" "$work/empty.docx" 2>"$work/err"
status=$?
set -e
# No reader is compiled in for this format yet: the library says so cleanly.
grep -q "Module not found: docx" "$work/err" && [ "$status" = 1 ]
echo "1 passed, 0 failed"
