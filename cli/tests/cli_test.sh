#!/usr/bin/env bash
# End-to-end checks of the radoz command: output, exit status and messages.
# Usage: cli_test.sh RADOZ SOURCE_DIR VERSION (the CMake project version)
set -u
radoz="$1"
src="$2"
version="$3"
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
check "version" test "$status" = 0 -a "$out" = "radoz $version"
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
check "empty file" grep -q "^radoz: $work/empty.docx: OPC: failed to unzip archive: " "$work/err"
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

# DOCX: a real document, its bundle, and refused inputs with their messages.
fixtures="$src/ooxml/tests/fixtures"
run --front-matter none "$fixtures/pandoc-structure.docx"
check "docx converts" test "$status" = 0 -a "$(head -1 "$work/out")" = "# Fixture Title"
run --docx-include toc --front-matter none "$fixtures/pandoc-toc.docx"
check "docx include toc" grep -q "^Table of Contents" "$work/out"
run --docx-include toc,pages "$fixtures/pandoc-toc.docx"
check "docx include bad" test "$status" = 2
# XLSX: the sheet forms, the cell budget, options of other formats ignored,
# and a refused workbook with its message.
run --sheets csv --front-matter none "$fixtures/xlsxwriter-features.xlsx" "$fixtures/pandoc-structure.docx"
check "xlsx as csv" test "$status" = 0 -a "$(sed -n 3,4p "$work/out")" = $'```csv\nItem,Amount,Share,Done'
run --sheets tsv --cell-budget 3 "$fixtures/xlsxwriter-inline.xlsx"
check "xlsx sparse tsv" grep -q 'sheet/sparse-form, detail: "Sparse: 9 padded cells, 5 kept"' "$work/out"
run --sheets html "$fixtures/xlsxwriter-inline.xlsx"
check "xlsx sheets bad" test "$status" = 2
run "$fixtures/openpyxl-65-sheets.xlsx"
check "xlsx 65 sheets" test "$status" = 1 -a "$err" = "radoz: $fixtures/openpyxl-65-sheets.xlsx: xlsx: workbook declares more sheets than allowed"
run --zip -o "$work/bundle" "$fixtures/pandoc-structure.docx"
check "zip bundle" python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
assert names[-1] == "pandoc-structure.md" and "pandoc-structure/Picture" in names, names
md = z.read("pandoc-structure.md").decode()
assert "](<pandoc-structure/Picture (2)>)" in md and "](pandoc-structure/Picture)" in md, md
' "$work/bundle/pandoc-structure.zip"

python3 - "$work" <<'PY'
import io, struct, sys, zipfile
work = sys.argv[1]
types = '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(f"{work}/{name}.docx", "w", method) as z:
        for entry, data in entries:
            z.writestr(entry, data)
write("no-types", [("_rels/.rels", rels)])
write("no-main", [("[Content_Types].xml", types), ("_rels/.rels", rels)])
write("bad-xml", [("[Content_Types].xml", types), ("_rels/.rels", rels), ("word/document.xml", "<w:document><w:body>")])
write("deep", [("[Content_Types].xml", types), ("deep.xml", "<a>" * 1001 + "</a>" * 1001)], zipfile.ZIP_STORED)
write("ratio", [("[Content_Types].xml", types), ("zeros.bin", bytes(300000))])
write("parts", [("[Content_Types].xml", types)] + [(f"p{i}", "") for i in range(8193)], zipfile.ZIP_STORED)
# An archive whose directory declares 300,000,000 bytes for a stored entry of
# 1,600,000 (a ratio under the limit).
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
    z.writestr("[Content_Types].xml", types)
    z.writestr("big.bin", b"x" * 1600000)
data = bytearray(buffer.getvalue())
central = data.rfind(b"PK\x01\x02")
struct.pack_into("<I", data, central + 24, 300000000)
open(f"{work}/total.docx", "wb").write(data)
open(f"{work}/protected.docx", "wb").write(bytes.fromhex("d0cf11e0a1b11ae1") + bytes(504))
PY
while IFS='|' read -r name message; do
  run "$work/$name.docx"
  check "docx $name" test "$status" = 1 -a "$(cat "$work/err")" = "radoz: $work/$name.docx: $message"
done <<'CASES'
no-types|OPC: missing [Content_Types].xml
no-main|docx: missing part /word/document.xml
bad-xml|docx: failed to parse document XML
deep|OPC: part deep.xml nests elements deeper than 1000
ratio|OPC: per-entry compression ratio exceeds limit
parts|OPC: too many parts in archive
total|OPC: uncompressed payload exceeds limit
protected|OPC: failed to unzip archive: invalid zip data
CASES

# Markdown to HTML: front matter left out, safe mode by default, --unsafe
# keeping raw HTML and link targets (the tag filter still escapes <script>).
cat >"$work/page.md" <<'MD'
---
title: x
---
# Hi *there*

<b>raw</b> [a](javascript:alert(1)) <script>x</script>

| a |
| - |
| b |
MD
printf -- '- [x] done\n' >"$work/second.md"
run --html "$work/page.md" "$work/second.md"
check "html" test "$status" = 0 -a "$out" = '<h1>Hi <em>there</em></h1>
<p>raw <a href="">a</a> x</p>
<table>
<thead>
<tr>
<th>a</th>
</tr>
</thead>
<tbody>
<tr>
<td>b</td>
</tr>
</tbody>
</table>
<ul>
<li><input type="checkbox" checked="" disabled="" /> done</li>
</ul>'
# A pipe has no size to ask for: it is read to its end.
out="$(cat "$work/page.md" | "$radoz" --html /dev/stdin)"
check "html from a pipe" test "$out" = "$("$radoz" --html "$work/page.md")"
run --html --unsafe "$work/page.md"
check "html unsafe" grep -qF '<p><b>raw</b> <a href="javascript:alert(1)">a</a> &lt;script>x&lt;/script></p>' "$work/out"
run --html "$work/page.md" "$work/missing.md"
check "html missing file" test "$status" = 1 -a "$(cat "$work/err")" = "radoz: $work/missing.md: cannot read file: No such file or directory"
run --unsafe "$work/page.md"
check "unsafe needs html" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: --unsafe needs --html"
run --html --json "$work/page.md"
check "html with conversion options" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: --html takes only --unsafe and Markdown files"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
