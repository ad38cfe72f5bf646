#!/usr/bin/env bash
# Makes the real-producer PDFs of the font tests and, next to each, the text
# pdftotext (poppler-utils) reads from it and the advance of every glyph
# mutool trace (mupdf-tools) reports, which the tests compare with. Needs
# texlive-latex-base, python3-reportlab, libreoffice-writer with fonts-dejavu and
# fonts-noto-cjk, ghostscript, poppler-utils and mupdf-tools; the tests
# need none of them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pdflatex: embedded Type 1 Computer Modern fonts, ligatures, math, no ToUnicode.
cat > "$work/latex.tex" <<'TEX'
\documentclass{article}
\pdfgentounicode=0
\begin{document}
\section{Official effects}
The office staff affirmed the fluffy waffles in the first flight.
Math: $\alpha + \beta \leq \sum_i x_i$ and $f(x) = y^2$.
\textbf{Bold words} and \textit{italic words}.
\end{document}
TEX
(cd "$work" && pdflatex -interaction=batchmode latex.tex >/dev/null)
cp "$work/latex.pdf" latex-cm.pdf

# LibreOffice: TrueType subsets with ToUnicode, Greek, Cyrillic and CJK.
cat > "$work/office.fodt" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
  <style:font-face style:name="Noto Sans CJK JP" svg:font-family="'Noto Sans CJK JP'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
 </office:font-face-decls>
 <office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph"><style:text-properties style:font-name="DejaVu Sans" fo:font-size="12pt"/></style:style>
  <style:style style:name="P2" style:family="paragraph"><style:text-properties style:font-name="DejaVu Sans" fo:font-weight="bold"/></style:style>
  <style:style style:name="P3" style:family="paragraph"><style:text-properties style:font-name="Noto Sans CJK JP" style:font-name-asian="Noto Sans CJK JP"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p text:style-name="P1">Plain Latin text with café, naïve and “quotes”.</text:p>
  <text:p text:style-name="P1">Ελληνικά γράμματα και Кириллица тоже.</text:p>
  <text:p text:style-name="P2">Bold heading line</text:p>
  <text:p text:style-name="P3">日本語のテキストです。</text:p>
 </office:text></office:body>
</office:document>
XML
soffice --headless --convert-to pdf --outdir "$work" "$work/office.fodt" >/dev/null 2>&1
cp "$work/office.pdf" office-truetype.pdf

# Ghostscript: a Type 3 font defined in PostScript stays a Type 3 font.
cat > "$work/type3.ps" <<'PS'
%!PS
8 dict begin
/FontType 3 def
/FontMatrix [0.001 0 0 0.001 0 0] def
/FontBBox [0 0 1000 1000] def
/Encoding 256 array def
0 1 255 { Encoding exch /.notdef put } for
Encoding 65 /A put Encoding 66 /B put Encoding 67 /C put Encoding 32 /space put
/BuildChar { 1000 0 0 0 750 750 setcachedevice pop 0 0 moveto 700 0 rlineto 0 700 rlineto closepath fill } def
currentdict end
/BoxFont exch definefont pop
/BoxFont findfont 24 scalefont setfont
72 700 moveto (ABC CAB BAC) show
showpage
PS
ps2pdf "$work/type3.ps" "$work/type3.pdf"
cp "$work/type3.pdf" gs-type3.pdf

# reportlab: the standard 14 fonts unembedded, one with a /Differences encoding.
cat > "$work/standard14.py" <<'PY'
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
differences = pdfmetrics.Encoding('TestDifferences', 'WinAnsiEncoding')
differences[0x41] = 'Aring'
pdfmetrics.registerEncoding(differences)
pdfmetrics.registerFont(pdfmetrics.Font('Times-Differences', 'Times-Roman', 'TestDifferences'))
c = canvas.Canvas(sys.argv[1], pageCompression=0, invariant=1)
c.setFont('Helvetica', 12); c.drawString(72, 720, 'Helvetica: Quick brown fox, \u20ac100 and \u201cquotes\u201d.')
c.setFont('Times-Bold', 12); c.drawString(72, 700, 'Times-Bold: WAVE wave')
c.setFont('Courier-Oblique', 12); c.drawString(72, 680, 'Courier-Oblique: fixed pitch')
text = c.beginText(72, 660); text.setFont('Times-Differences', 12)
text._code.append("(A it's `x`) Tj")  # reportlab cannot encode text into a custom encoding itself
c.drawText(text)
c.setFont('Symbol', 12); c.drawString(72, 640, '\u03b1\u03b2\u03b3 \u2211')
c.setFont('ZapfDingbats', 12); c.drawString(72, 620, '\u2713\u2714\u2717')
c.save()
PY
/usr/bin/python3 "$work/standard14.py" reportlab-standard14.pdf

for pdf in latex-cm.pdf office-truetype.pdf gs-type3.pdf reportlab-standard14.pdf; do
  pdftotext -enc UTF-8 "$pdf" "${pdf%.pdf}.pdftotext.txt"
  mutool trace "$pdf" 2>/dev/null | sed -n 's/.*<g .* adv="\([^"]*\)".*/\1/p' > "${pdf%.pdf}.mutool-advances.txt"
done
