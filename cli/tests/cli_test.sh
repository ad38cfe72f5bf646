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
run --footnotes --docx-include layout --front-matter none "$fixtures/pandoc-notes.docx"
check "docx footnotes" test "$status" = 0 -a "$(grep -c '^\[^[12]\]: ' "$work/out")" = 2
run "$fixtures/pandoc-notes.docx"
check "docx notes dropped" grep -q 'code: note/dropped, detail: "footnote 20"' "$work/out"
run --html --footnotes x.md
check "footnotes not with html" test "$status" = 2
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
# PPTX: slide by slide, notes only with --notes, and a deck whose
# presentation part is missing.
run --front-matter none "$fixtures/pandoc-deck.pptx"
check "pptx converts" test "$status" = 0 -a "$(head -1 "$work/out")" = "## Team meeting"
check "pptx notes omitted" test "$(grep -c '^> ' "$work/out")" = 0
run --notes --front-matter none "$fixtures/pandoc-deck.pptx" "$fixtures/pandoc-structure.docx"
check "pptx notes kept" grep -q '^> The same picture as before.$' "$work/out"
run --notes=yes "$fixtures/pandoc-deck.pptx"
check "pptx notes takes no value" test "$status" = 2
python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
    z.writestr("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"ppt/presentation.xml\"/></Relationships>")
' "$work/hollow.pptx"
run "$work/hollow.pptx"
check "pptx missing presentation" test "$status" = 1 -a "$err" = "radoz: $work/hollow.pptx: pptx: missing presentation part"
# ODS and ODP: --sheets and --notes reach them; an ODT read as ODS is refused.
odf="$src/odf/tests/fixtures"
run --sheets csv --front-matter none "$odf/calc-values.ods"
check "ods as csv" test "$status" = 0 -a "$(sed -n 3,4p "$work/out")" = $'```csv\nItem,Count,Share,Price,Day,Time,Done,Total'
run --notes --front-matter none "$odf/impress-talk.odp"
check "odp notes" test "$status" = 0 -a "$(sed -n 1,5p "$work/out")" = $'## Quarterly talk\n\nSecond quarter, in brief\n\n> Welcome everyone and thank the hosts.'
run --front-matter compact "$odf/impress-talk.odp"
check "odp notes omitted" grep -q "slides/notes-omitted" "$work/out"
run --format ods "$odf/libreoffice-features.odt"
check "odt as ods" test "$status" = 1 -a "$err" = "radoz: $odf/libreoffice-features.odt: ods: unexpected mimetype \"application/vnd.oasis.opendocument.text\""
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

# ODT: a real document, the toc include, and refused inputs with their messages.
odt="$src/odf/tests/fixtures/libreoffice-features.odt"
run --front-matter none "$odt"
check "odt converts" test "$status" = 0 -a "$(head -1 "$work/out")" = "# 1. Introduction"
run --odt-include toc --front-matter none "$odt"
check "odt include toc" test "$(head -1 "$work/out")" = "Contents"
run --odt-include layout "$odt"
check "odt include bad" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: --odt-include takes toc"
python3 - "$work" <<'PY'
import io, struct, sys, zipfile
work = sys.argv[1]
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"')
manifest = ('<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
            '</manifest:manifest>')
def content(body):
    return f'<office:document-content {ns}><office:body><office:text>{body}</office:text></office:body></office:document-content>'
TEXT = "application/vnd.oasis.opendocument.text"
def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(f"{work}/{name}.odt", "w", method) as z:
        for entry, data in entries:
            z.writestr(entry, data)
def odt(name, body, mimetype=TEXT, manifest=manifest, more=(), method=zipfile.ZIP_DEFLATED):
    write(name, [("mimetype", mimetype), ("META-INF/manifest.xml", manifest), ("content.xml", content(body)), *more],
          method)
odt("spreadsheet", "", "application/vnd.oasis.opendocument.spreadsheet")
write("no-mimetype", [("META-INF/manifest.xml", manifest), ("content.xml", content(""))])
odt("empty-mimetype", "", " \n")
odt("manifest-root", "", TEXT, "<manifest:wrong/>")
odt("encrypted", "", TEXT, manifest.replace("</manifest:manifest>",
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">'
    '<manifest:encryption-data/></manifest:file-entry></manifest:manifest>'))
# Stored: deflated, such nesting would be refused for its compression ratio.
odt("deep-lists", "<text:list><text:list-item>" * 100000 + "</text:list-item></text:list>" * 100000,
    method=zipfile.ZIP_STORED)
odt("deep-sections", "<text:section>" * 100000 + "</text:section>" * 100000, method=zipfile.ZIP_STORED)
odt("repeats", '<table:table><table:table-row table:number-rows-repeated="1000000000">'
    '<table:table-cell table:number-columns-repeated="1000000000"/></table:table-row></table:table>')
odt("ratio", "", more=[("zeros.bin", bytes(300000))])
write("parts", [("mimetype", TEXT), ("META-INF/manifest.xml", manifest)] + [(f"p{i}", "") for i in range(4097)],
      zipfile.ZIP_STORED)
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
    z.writestr("mimetype", TEXT)
    z.writestr("big.bin", b"x" * 1600000)
data = bytearray(buffer.getvalue())
central = data.rfind(b"PK\x01\x02")
struct.pack_into("<I", data, central + 24, 300000000)
open(f"{work}/total.odt", "wb").write(data)
PY
while IFS='|' read -r name message; do
  run "$work/$name.odt"
  check "odt $name" test "$status" = 1 -a "$(cat "$work/err")" = "radoz: $work/$name.odt: $message"
done <<'CASES'
spreadsheet|odt: unexpected mimetype "application/vnd.oasis.opendocument.spreadsheet"
no-mimetype|pkg: missing mimetype
empty-mimetype|mimetype: empty
manifest-root|manifest: unexpected root <manifest:wrong>
encrypted|odt: the document is encrypted (password-protected); save it without a password first
deep-lists|odt: content nested deeper than 256 levels
deep-sections|odt: content nested deeper than 256 levels
ratio|pkg: per-entry compression ratio exceeds limit
parts|pkg: too many entries in archive
total|pkg: uncompressed payload exceeds limit
CASES
run --front-matter compact "$work/repeats.odt"
check "odt repeats capped" grep -q "table/repeat-capped" "$work/out"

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
check "html with conversion options" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: --html takes only --unsafe, --max-input, --max-nodes and Markdown files"

# Limits of the command: each input is read up to --max-input; the HTML
# renderer admits documents far beyond the page's node limit, refuses
# padding a wide header over many short rows, and --max-nodes bounds it.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(f"{work}/wide.md", "w") as f:
    f.write("|" + "a|" * 20000 + "\n|" + "-|" * 20000 + "\n" + "x\n" * 10000)
with open(f"{work}/many.md", "w") as f:
    f.write("- *a* b\n" * 60000)
PY
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  run $args
  check "limit: $args" test "$status" = 1 -a "$(cat "$work/err")" = "$message"
done <<CASES
--max-input 1000000 --format docx /dev/zero|radoz: /dev/zero: input larger than 1000000 bytes (--max-input)
--max-input 100 $fixtures/pandoc-structure.docx|radoz: $fixtures/pandoc-structure.docx: input larger than 100 bytes (--max-input)
--max-input 1000000 --from-ir /dev/zero|radoz: /dev/zero: input larger than 1000000 bytes (--max-input)
--html --max-input 1000000 /dev/zero|radoz: /dev/zero: input larger than 1000000 bytes (--max-input)
--html $work/wide.md|radoz: $work/wide.md: md.parse: table padding exceeded limit (1000000)
--html --max-nodes 1000 $work/many.md|radoz: $work/many.md: md.parse: node count exceeded limit (1000)
CASES
run --html "$work/many.md"
check "html beyond the page's node limit" test "$status" = 0 -a "$(grep -c '<li><em>a</em> b</li>' "$work/out")" = 60000
run --max-nodes 5 "$fixtures/pandoc-structure.docx"
check "max-nodes needs html" test "$status" = 2

# Output that cannot be written is a failure, whatever the mode; a file
# that cannot be written is not printed instead.
while IFS='|' read -r label args; do
  # shellcheck disable=SC2086
  "$radoz" $args >/dev/full 2>"$work/err"
  status=$?
  check "full stdout: $label" test "$status" = 1 -a "$(cat "$work/err")" = "radoz: cannot write standard output: No space left on device"
done <<CASES
markdown|$fixtures/pandoc-structure.docx
json|--json $fixtures/pandoc-structure.docx
ir|--ir $fixtures/pandoc-structure.docx
from-ir|--from-ir $src/examples/quarterly-report.ir.json
html|--html $work/page.md
CASES
: >"$work/plain"
run -o "$work/plain/out.md" "$fixtures/pandoc-structure.docx"
check "unwritable -o" test "$status" = 1 -a -z "$out" -a -n "$(grep "^radoz: .*: cannot write $work/plain/out.md: Not a directory$" "$work/err")"

# A link already standing at the destination is replaced, not followed.
mkdir -p "$work/linked"
echo precious >"$work/precious"
ln -s "$work/precious" "$work/linked/pandoc-structure.md"
ln -s "$work/precious" "$work/linked/pandoc-structure.zip"
run -o "$work/linked" "$fixtures/pandoc-structure.docx"
run --zip -o "$work/linked" "$fixtures/pandoc-structure.docx"
check "symlink not followed" test "$(cat "$work/precious")" = precious -a ! -L "$work/linked/pandoc-structure.md" -a ! -L "$work/linked/pandoc-structure.zip"
check "no temporary left" test "$(ls -A "$work/linked" | wc -l)" = 2

# A file name in another encoding still gives valid JSON.
latin1="$work/caf$(printf '\351').docx"
cp "$fixtures/pandoc-structure.docx" "$latin1"
run --json "$latin1"
check "json with a Latin-1 name" python3 -c 'import json, sys; json.loads(open(sys.argv[1], encoding="utf-8").read())' "$work/out"

# One picture shown under hostile names: every name is one safe segment and
# the bundle holds the picture once, every link pointing to it.
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
def picture(name):
    return ('<w:r><w:drawing><wp:inline xmlns:wp="wp"><wp:extent cx="10" cy="10"/><wp:docPr id="1" name="%s"/>'
            '<a:graphic xmlns:a="a"><a:graphicData uri="pic"><pic:pic xmlns:pic="p"><pic:blipFill><a:blip r:embed="img"/>'
            '</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>' % name)
names = ["../../evil.png", "sub/../../../x.png", "..\\..\\x", "C:\\x", "a&#1;b", ".."]
body = "".join("<w:p>%s</w:p>" % picture(n) for n in names)
ns = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
with zipfile.ZipFile(f"{work}/pictures.docx", "w") as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="png" ContentType="image/png"/></Types>')
    z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", f"<w:document {ns}><w:body>{body}</w:body></w:document>")
    z.writestr("word/_rels/document.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="img" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/p.png"/></Relationships>')
    z.writestr("word/media/p.png", b"\x89PNG\r\n\x1a\n" + bytes(1000))
PY
run --zip -o "$work/pictures" "$work/pictures.docx"
check "safe picture names, one file" python3 -c '
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
assert len(names) == 2 and names[1] == "pictures.md", names
assert all(".." not in n.split("/") and "\\" not in n and ":" not in n and len(n.split("/")) <= 2 for n in names), names
links = re.findall(r"!\[[^]]*\]\((<[^>]*>|[^)]*)\)", z.read("pictures.md").decode())
assert len(links) == 6 and all(l.strip("<>") == names[0] for l in links), (links, names)
' "$work/pictures/pictures.zip"

# Parallel batches give what serial ones give, one whole line per error.
cp "$fixtures/pandoc-toc.docx" "$work/...docx"
batch=("$fixtures/pandoc-structure.docx" "$work/missing.docx" "$src/examples/quarterly-report.odt"
       "$fixtures/libreoffice-structure.docx" "$work/empty.docx" "$src/examples/quarterly-report.xlsx"
       "$fixtures/pandoc-toc.docx")
"$radoz" --converted-at 2026-01-01T00:00:00.000Z "${batch[@]}" >"$work/serial.out" 2>"$work/serial.err"
"$radoz" -j 3 --converted-at 2026-01-01T00:00:00.000Z "${batch[@]}" >"$work/parallel.out" 2>"$work/parallel.err"
check "parallel output equals serial" cmp -s "$work/serial.out" "$work/parallel.out"
check "parallel errors equal serial" cmp -s <(sort "$work/serial.err") <(sort "$work/parallel.err")
check "parallel converts" test "$(grep -c '^# ' "$work/parallel.out")" -gt 2
check "parallel converts every format" test "$(grep -c '^sourceFormat: \(docx\|odt\|xlsx\)$' "$work/parallel.out" | tr -d ' ')" = 5

# --from-ir goes where the other inputs go: -o FOLDER and --zip, named after
# the source document.
run --from-ir "$src/examples/quarterly-report.ir.json" -o "$work/from-ir"
check "from-ir into a folder" test "$status" = 0 -a -f "$work/from-ir/Quarterly report.md"
run --from-ir "$src/examples/quarterly-report.ir.json" --zip -o "$work/from-ir"
check "from-ir zip" python3 -c 'import sys, zipfile; assert zipfile.ZipFile(sys.argv[1]).namelist()[-1] == "Quarterly report.md"' "$work/from-ir/Quarterly report.zip"
# An input named only by dots gives no folder-climbing entry.
run --zip -o "$work/dots" "$work/...docx"
check "dotted name zip" python3 -c 'import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); assert n[-1] == "document.md" and not any(".." in x for x in n), n' "$work/dots/document.zip"

# --info: one JSON summary per input; PDF passwords and repair. A password
# never shows in a message.
pdfs="$src/pdf/tests/fixtures"
run --info "$pdfs/reportlab-basic.pdf" "$fixtures/pandoc-structure.docx"
check "info summaries" python3 -c '
import json, sys
text = open(sys.argv[1]).read()
decoder, at, found = json.JSONDecoder(), 0, []
while at < len(text.rstrip()):
    value, at = decoder.raw_decode(text, at)
    found.append(value)
    while at < len(text) and text[at].isspace(): at += 1
pdf, docx = found
assert list(pdf) == ["file", "format", "title", "version", "pages", "tagged", "encryption", "xrefRepaired", "producer", "losses"], list(pdf)
assert pdf["format"] == "pdf" and pdf["pages"] == 3 and pdf["encryption"] is None and pdf["losses"] == []
assert docx == {"file": sys.argv[2], "format": "docx", "title": "Fixture Title"}, docx
' "$work/out" "$fixtures/pandoc-structure.docx"
run --info "$pdfs/enc-aes-128.pdf"
check "info needs the password" test "$status" = 1 -a "${err%% (trailer*}" = "radoz: $pdfs/enc-aes-128.pdf: pdf/document/encrypted: document is encrypted"
run --info --password s3cret-guess "$pdfs/enc-aes-128.pdf"
check "info wrong password" test "$status" = 1 -a "$err" = "radoz: $pdfs/enc-aes-128.pdf: pdf/document/bad-password: the password opens the document neither as its user nor as its owner password"
run --info --password user "$pdfs/enc-rc4-40.pdf"
check "info right password" python3 -c 'import json, sys; e = json.load(open(sys.argv[1]))["encryption"]; assert e == {"method": "V2", "revision": 2, "openedAs": "user"}, e' "$work/out"
printf 'owner\r\nsecond line\n' >"$work/password"
run --info --password-file "$work/password" "$pdfs/enc-aes-256.pdf"
check "info password file" python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["encryption"]["openedAs"] == "owner"' "$work/out"
run --info --password-file "$work/password" --password user "$pdfs/enc-aes-256.pdf"
check "both passwords" test "$status" = 2 -a "$(head -1 "$work/err")" = "radoz: --password and --password-file cannot be combined"
run --info --password-file "$work/no-such-file" "$pdfs/enc-aes-256.pdf"
check "missing password file" test "$status" = 1 -a "$err" = "radoz: cannot read password file: No such file or directory"
run --info "$pdfs/enc-aes-128-empty.pdf"
check "info empty password" grep -q '"code": "pdf/document/opened-with-empty-password"' "$work/out"
run --info --no-empty-password "$pdfs/enc-aes-128-empty.pdf"
check "empty password refused" test "$status" = 1 -a -n "$(grep -F "pdf/document/encrypted" "$work/err")"
run --info --no-recover-xref "$pdfs/damaged-wrong-startxref.pdf"
check "damaged without repair" test "$status" = 1 -a "$err" = "radoz: $pdfs/damaged-wrong-startxref.pdf: pdf/document/bad-xref-section: neither an xref table nor a cross-reference stream at startxref"
run --info "$pdfs/damaged-wrong-startxref.pdf"
check "damaged repaired by default" python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); assert r["xrefRepaired"] and r["losses"][0]["code"] == "pdf/document/xref-rebuilt", r' "$work/out"
run --info --password s3cret-guess --recover-xref "$pdfs/damaged-truncated.pdf" "$pdfs/enc-aes-128.pdf" "$work/missing.pdf"
check "info batch status" test "$status" = 1 -a "$(wc -l <"$work/err")" = 2
check "password never shown" test -z "$(grep -F s3cret "$work/out" "$work/err")"
run --info --json "$pdfs/reportlab-basic.pdf"
check "info takes no output options" test "$status" = 2

# PDF conversion: layout guessing, hyphen joining, the positional loss and
# the coverage record reach the converter.
texts="$src/pdf/tests/conversion_fixtures"
run --front-matter none "$texts/lo-report-untagged.pdf"
check "pdf tables guessed" grep -q '^| Region | Revenue | Costs |$' "$work/out"
run --pdf-infer none --front-matter none "$texts/lo-report-untagged.pdf"
check "pdf infer none" test "$status" = 0 -a -z "$(grep -e '^|' -e '^#' "$work/out")"
run --pdf-line-hyphens drop --front-matter none "$texts/latex-ligatures.pdf"
check "pdf hyphens dropped" grep -q 'efficient workflows' "$work/out"
run --pdf-line-hyphens keep --front-matter none "$texts/latex-ligatures.pdf"
check "pdf hyphens kept" grep -q 'efficient work-flows' "$work/out"
run --pdf-declare positional --pdf-infer headings,running "$texts/lo-report-untagged.pdf"
check "pdf positional" grep -q 'code: struct/positional, detail: "paragraphs, headings"' "$work/out"
run --json --form-op-budget 5 "$texts/lo-report-tagged.pdf"
check "pdf coverage" python3 -c '
import json, sys
c = json.load(open(sys.argv[1]))["coverage"]
assert c["tagged"] is True and len(c["pages"]) == 1 and c["total"]["decoded"] > 0, c
' "$work/out"
for bad in "--pdf-infer columns" "--pdf-infer tables,tables" "--pdf-declare all" "--pdf-line-hyphens join" "--form-op-budget 0"; do
  run $bad "$texts/lo-report-tagged.pdf"
  check "pdf bad option $bad" test "$status" = 2
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
