#!/usr/bin/env bash
# End-to-end checks of the radoz command: output, exit status and messages.
# Usage: cli_test.sh RADOZ SOURCE_DIR
set -u
radoz="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

check() {  # check NAME CONDITION...
  local name="$1"
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    echo "FAIL: $name" >&2
    failures=$((failures + 1))
  fi
}

# run ARGS...: sets $out, $err and $status
run() {
  "$radoz" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

# The worked example, byte for byte.
"$radoz" --from-ir "$src/examples/quarterly-report.ir.json" >"$work/example.md"
check "worked example" cmp -s "$work/example.md" "$src/core/tests/worked_example.md"

run --version
check "version" test "$status" = 0 -a "$out" = "radoz 2.0.0"
run --help
check "help" grep -q "Usage: radoz" "$work/out"
run --bogus x.docx
check "unknown option" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: unknown option --bogus"
run
check "no input" test "$status" = 2
run --front-matter yaml x.docx
check "bad front matter" test "$status" = 2

printf '{"ir": [1,' >"$work/broken.json"
run --from-ir "$work/broken.json"
check "malformed JSON" test "$status" = 1 -a -n "$(grep "radoz: $work/broken.json: json: unexpected end of input" "$work/err")"

cat >"$work/invalid.json" <<'JSON'
{"ir": {"kind": "document", "children": [{"kind": "heading", "level": 9, "children": []}, {"kind": "run", "text": "x", "bold": false, "italic": false, "strike": false, "code": false, "link": null}]}}
JSON
run --from-ir "$work/invalid.json"
check "invalid IR status" test "$status" = 1
check "invalid IR errors" grep -q '^radoz: .*invalid.json: \$.children\[0\]: bad-prop: heading.level must be level$' "$work/err"
check "invalid IR every error" test "$(wc -l <"$work/err")" = 2

: >"$work/empty.docx"
printf 'x' >"$work/notes.doc"
run "$work/empty.docx" "$work/notes.doc" "$work/missing.pdf"
check "batch status" test "$status" = 1
check "empty file" grep -q "^radoz: $work/empty.docx: Module not found: docx$" "$work/err"
check "unsupported format" grep -q "^radoz: $work/notes.doc: unsupported format$" "$work/err"
check "missing file" grep -q "^radoz: $work/missing.pdf: cannot read file: No such file or directory$" "$work/err"

run -j 3 "$work/empty.docx" "$work/notes.doc" "$work/missing.pdf" "$work/empty.docx"
check "parallel batch" test "$status" = 1 -a "$(wc -l <"$work/err")" = 4

run --from-ir "$src/examples/quarterly-report.ir.json" --json
check "json result" python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert r["lossy"] and r["assets"][0]["name"]=="Picture 1" and r["markdown"].startswith("---\n")' "$work/out"

run --from-ir "$src/examples/quarterly-report.ir.json" --front-matter none -o "$work/saved/report.md"
check "output file" test "$status" = 0 -a "$(head -1 "$work/saved/report.md")" = "# Overview"

run --from-ir "$src/examples/quarterly-report.ir.json" --max-output 10 --truncate --front-matter none
check "truncate" test "$status" = 0 -a "$out" = "# Overview"
run --from-ir "$src/examples/quarterly-report.ir.json" --max-output 10
check "output too large" grep -q "output too large" "$work/err"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
