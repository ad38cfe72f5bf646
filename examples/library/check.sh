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
"$work/build/convert" "$src/examples/quarterly-report.docx" >"$work/out.md"
grep -q "^# Summary$" "$work/out.md"
: >"$work/empty.docx"
if "$work/build/convert" "$work/empty.docx" 2>"$work/err"; then
  echo "an empty file converted" >&2
  exit 1
fi
test -s "$work/err"
echo "2 passed, 0 failed"
