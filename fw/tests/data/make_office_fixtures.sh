#!/bin/sh
# Regenerates the small office documents the XML and ZIP tests read: pandoc
# writes DOCX, ODT and PPTX from a Markdown sample; LibreOffice writes XLSX and
# ODS from a CSV sample and ODP from the PPTX. Run from this folder.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/sample.md" <<'MD'
# Quarterly report

Plain text with **bold**, *italic*, `code`, a [link](https://example.com) and
characters that need escaping: < > & " ' and non-ASCII: café, Ελληνικά, 日本語.

## Figures

| Region | Q1 | Q2 |
|--------|---:|---:|
| North  | 10 | 12 |
| South  |  7 |  9 |

1. first item
2. second item
   - nested bullet

> A quoted paragraph.
MD
printf 'Region,Q1,Q2,Note\nNorth,10,12,"a, b"\nSouth,7,9,café & co\nTotal,=B2+B3,=C2+C3,<tag>\n' > "$work/sheet.csv"

pandoc "$work/sample.md" -o sample.docx
pandoc "$work/sample.md" -o sample.odt
pandoc "$work/sample.md" -o "$work/sample.pptx"
cp "$work/sample.pptx" sample.pptx
soffice --headless --convert-to xlsx --outdir "$work" "$work/sheet.csv" >/dev/null
soffice --headless --convert-to ods --outdir "$work" "$work/sheet.csv" >/dev/null
soffice --headless --convert-to odp --outdir "$work" "$work/sample.pptx" >/dev/null
cp "$work/sheet.xlsx" sample.xlsx
cp "$work/sheet.ods" sample.ods
cp "$work/sample.odp" sample.odp
