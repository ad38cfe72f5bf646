// A DOCX made on the spot: `pages` pages of headings, paragraphs with bold
// runs and small tables, a few hundred words a page, zipped by the core.
// The conversion worker converts a short one before the first file, since
// the engine compiles each WebAssembly function only when it first runs; the
// tests and benchmarks time the page on a long one.

const WORDS = ('the quarterly figures show steady growth across every region while costs stayed within the plan '
  + 'and the team delivered new features ahead of schedule').split(' ');

const CONTENT_TYPES = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  + '<Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
  + '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
  + '</Types>';

const PACKAGE_RELS = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
  + '</Relationships>';

const DOCUMENT_RELS = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
  + '</Relationships>';

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

const STYLES = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="${W}">`
  + '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
  + '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
  + '<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>'
  + '</w:styles>';

function sentence(seed, length) {
  const words = [];
  for (let i = 0; i < length; i += 1) words.push(WORDS[(seed * 7 + i * 13) % WORDS.length]);
  return words.join(' ');
}

const run = (text, bold) => `<w:r>${bold ? '<w:rPr><w:b/></w:rPr>' : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
const paragraph = (runs, style) => `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ''}${runs}</w:p>`;
const cell = (text) => `<w:tc><w:p>${run(text)}</w:p></w:tc>`;

function page(number) {
  const parts = [paragraph(run(`Section ${number}`), 'Heading1')];
  for (let p = 0; p < 8; p += 1) {
    const seed = number * 8 + p;
    parts.push(paragraph(run(`${sentence(seed, 25)} `) + run(sentence(seed + 1, 5), true) + run(` ${sentence(seed + 2, 25)}.`)));
  }
  const rows = [0, 1, 2].map((r) => `<w:tr>${cell(`Row ${r}`) + cell(String(number * r)) + cell(sentence(number + r, 4))}</w:tr>`);
  parts.push(`<w:tbl>${rows.join('')}</w:tbl>`);
  return parts.join('');
}

// The DOCX's bytes; `zip` is the core's zip ([{ name, bytes }] to bytes).
export function sampleDocx(zip, pages) {
  const encoder = new TextEncoder();
  const body = Array.from({ length: pages }, (_, i) => page(i + 1)).join('');
  const document = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="${W}"><w:body>${body}</w:body></w:document>`;
  return zip([
    { name: '[Content_Types].xml', bytes: encoder.encode(CONTENT_TYPES) },
    { name: '_rels/.rels', bytes: encoder.encode(PACKAGE_RELS) },
    { name: 'word/_rels/document.xml.rels', bytes: encoder.encode(DOCUMENT_RELS) },
    { name: 'word/document.xml', bytes: encoder.encode(document) },
    { name: 'word/styles.xml', bytes: encoder.encode(STYLES) },
  ]);
}
