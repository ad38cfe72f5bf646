// The WebAssembly core as built into build/app/ (scripts/build-app), against
// the native `radoz` command of the release build: the same file must give
// the same Markdown, losses, anchors and pictures through the page pipeline.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('../../..', import.meta.url).pathname;
const app = join(root, 'build/app');
const radoz = join(root, 'build/release/cli/radoz');
const convertedAt = '2026-01-05T10:00:00.000Z';
const documents = [
  'examples/quarterly-report.docx',
  'fw/tests/data/sample.docx',
  'ooxml/tests/fixtures/pandoc-toc.docx',
  'ooxml/tests/fixtures/pandoc-changes.docx',
  'ooxml/tests/fixtures/pandoc-structure.docx',
  'ooxml/tests/fixtures/libreoffice-structure.docx',
  'ooxml/tests/fixtures/libreoffice-textbox.docx',
  'ooxml/tests/fixtures/pandoc-notes.docx',
  'ooxml/tests/fixtures/libreoffice-notes.docx',
  'ooxml/tests/fixtures/python-docx-styles.docx',
  'examples/quarterly-report.odt',
  'odf/tests/fixtures/libreoffice-features.odt',
  'odf/tests/fixtures/libreoffice-structure.odt',
  'odf/tests/fixtures/pandoc-structure.odt',
  'odf/tests/fixtures/pandoc-toc.odt',
  'examples/quarterly-report.xlsx',
  'ooxml/tests/fixtures/libreoffice-shared.xlsx',
  'ooxml/tests/fixtures/xlsxwriter-features.xlsx',
  'ooxml/tests/fixtures/xlsxwriter-inline.xlsx',
  // Decks without groups of shapes: the page reads groups differently (see
  // the pptx format record), so libreoffice-shapes.pptx stays out.
  'examples/team-meeting.pptx',
  'ooxml/tests/fixtures/libreoffice-resaved.pptx',
  'fw/tests/data/sample.pptx',
  'examples/quarterly-report.ods',
  'odf/tests/fixtures/calc-values.ods',
  'odf/tests/fixtures/from-xlsx-xlsxwriter-features.ods',
  'examples/quarterly-talk.odp',
  'odf/tests/fixtures/impress-talk.odp',
  'examples/quarterly-report.pdf',
  'pdf/tests/conversion_fixtures/lo-report-untagged.pdf',
  'pdf/tests/conversion_fixtures/cairo-report.pdf',
  'pdf/tests/conversion_fixtures/gs-type3.pdf',
];

let core;
let pipeline;

before(async () => {
  for (const needed of [join(app, 'src/core/qor-core-wasm.wasm'), radoz]) {
    assert.ok(existsSync(needed), `${needed} is missing: run scripts/build-app and the release build first`);
  }
  const { loadCore } = await import(pathToFileURL(join(app, 'src/core/qor-core.js')));
  const { createPagePipeline } = await import(pathToFileURL(join(app, 'src/core/page-pipeline.js')));
  const { ModuleRuntime } = await import(pathToFileURL(join(app, 'src/runtime/module-runtime.js')));
  const { createWebcryptoDigest } = await import(pathToFileURL(join(app, 'src/core/webcrypto-digest.js')));
  core = await loadCore();
  // Node before 19 has no global crypto: hand the pipeline Node's own.
  const runtime = new ModuleRuntime();
  runtime.register({ name: 'webcryptoDigest', version: '1.0.0', factory: () => createWebcryptoDigest(webcrypto.subtle) });
  pipeline = createPagePipeline(core, runtime);
});

const native = (file, ...options) =>
  execFileSync(radoz, ['--converted-at', convertedAt, ...options, join(root, file)], { maxBuffer: 1 << 28 });

test('every document gives the same result in the page as with radoz', async () => {
  for (const file of documents) {
    const bytes = new Uint8Array(readFileSync(join(root, file)));
    const name = file.split('/').pop();
    const page = await pipeline.toMd({ name, bytes, convertedAt });
    const expected = JSON.parse(native(file, '--json').toString('utf8'));
    assert.equal(page.markdown, native(file).toString('utf8'), file);
    assert.equal(page.markdown, expected.markdown, file);
    assert.deepEqual(page.anchors, expected.anchors, file);
    assert.equal(page.lossy, expected.lossy, file);
    assert.deepEqual(page.losses, expected.losses, file);
    assert.deepEqual(page.assets.map((a) => [a.kind, a.name, a.bytes?.length]),
      expected.assets.map((a) => [a.kind, a.name, a.size]), file);
    assert.equal(page.format, file.split('.').pop(), file);
    assert.equal(typeof page.ms, 'number');
  }
});

test('speaker notes reach the converter as in radoz --notes', async () => {
  const file = 'ooxml/tests/fixtures/libreoffice-resaved.pptx';
  const bytes = new Uint8Array(readFileSync(join(root, file)));
  const page = await pipeline.toMd({ name: 'deck.pptx', bytes, convertedAt, includeNotes: true });
  const expected = JSON.parse(native(file, '--json', '--notes').toString('utf8'));
  assert.match(page.markdown, /^> Greet everyone first\.\\$/m);
  assert.equal(page.markdown.replace('deck.pptx', 'libreoffice-resaved.pptx'), expected.markdown);
  assert.deepEqual(page.losses, expected.losses);
});

test('the CSV and speaker notes options reach spreadsheets and presentations', async () => {
  const cases = [
    ['examples/quarterly-report.ods', { sheets: 'csv' }, ['--sheets', 'csv']],
    ['odf/tests/fixtures/calc-values.ods', { sheets: 'csv' }, ['--sheets', 'csv']],
    ['examples/quarterly-report.xlsx', { sheets: 'csv' }, ['--sheets', 'csv']],
    ['examples/quarterly-talk.odp', { includeNotes: true }, ['--notes']],
    ['odf/tests/fixtures/impress-talk.odp', { includeNotes: true }, ['--notes']],
  ];
  for (const [file, request, options] of cases) {
    const bytes = new Uint8Array(readFileSync(join(root, file)));
    const page = await pipeline.toMd({ name: file.split('/').pop(), bytes, convertedAt, ...request });
    assert.equal(page.markdown, native(file, ...options).toString('utf8'), file);
    assert.notEqual(page.markdown, native(file).toString('utf8'), file);
  }
});

test('the structure option reaches the PDF converter as radoz --pdf-infer', async () => {
  const { optionsToRequest } = await import(pathToFileURL(join(app, 'src/converter/options.js')));
  for (const file of ['pdf/tests/conversion_fixtures/lo-report-untagged.pdf', 'examples/quarterly-report.pdf']) {
    const name = file.split('/').pop();
    const { request } = optionsToRequest('pdf', { pdfStructure: true }, core.formats);
    const bytes = new Uint8Array(readFileSync(join(root, file)));
    const page = await pipeline.toMd({ name, bytes, convertedAt, ...request });
    assert.equal(page.markdown, native(file, '--pdf-infer', 'headings,tables,running').toString('utf8'), file);
  }
});

test('front matter options reach the writer', async () => {
  const file = 'examples/quarterly-report.docx';
  const bytes = new Uint8Array(readFileSync(join(root, file)));
  for (const frontMatter of ['compact', 'none']) {
    const page = await pipeline.toMd({ name: 'quarterly-report.docx', bytes, convertedAt, opts: { frontMatter } });
    assert.equal(page.markdown, native(file, '--front-matter', frontMatter).toString('utf8'), frontMatter);
  }
});

test('"Keep footnotes" reaches the writer, and for DOCX the layout that reads the notes', async () => {
  const { optionsToRequest } = await import(pathToFileURL(join(app, 'src/converter/options.js')));
  for (const [file, flags] of [
    ['ooxml/tests/fixtures/pandoc-notes.docx', ['--footnotes', '--docx-include', 'layout']],
    ['odf/tests/fixtures/libreoffice-features.odt', ['--footnotes']],
  ]) {
    const name = file.split('/').pop();
    const { request, used } = optionsToRequest(name.split('.').pop(), { footnotes: true }, core.formats);
    assert.equal(used.footnotes, true, file);
    const bytes = new Uint8Array(readFileSync(join(root, file)));
    const page = await pipeline.toMd({ name, bytes, convertedAt, ...request });
    assert.equal(page.markdown, native(file, ...flags).toString('utf8'), file);
    assert.match(page.markdown, /\n\[\^1\]: /, file);
  }
});

test("the core's failures arrive as Errors with its messages and codes", async () => {
  const damaged = new Uint8Array(readFileSync(join(root, 'examples/quarterly-report.docx'))).slice(0, 4000);
  await assert.rejects(pipeline.toMd({ name: 'broken.docx', bytes: damaged, convertedAt }),
    (error) => error instanceof Error && /^OPC: /.test(error.message) && error.code === 'opc/invalid-zip');
  await assert.rejects(pipeline.toMd({ name: 'notes.txt', bytes: damaged, convertedAt }),
    { message: 'radoz: unsupported format' });
  assert.throws(() => core.convert({ name: 'a.doc', convertedAt, format: 'doc', sourceSha256: '0' }, damaged),
    { message: 'radoz: unsupported format' });
  assert.throws(() => core.renderHtml('x', { maxNodes: 2 }), /^Error: md\.parse: node count exceeded limit \(2\)$/);
  // The module stays usable after a failure.
  assert.equal(core.renderHtml('*fine*'), '<p><em>fine</em></p>\n');
});

test("the core's format description is the one the unit tests use", async () => {
  const { CORE_FORMATS } = await import(pathToFileURL(join(root, 'app/tests/unit/core-formats.js')));
  assert.deepEqual(core.formats, CORE_FORMATS);
});

test('a module that cannot be loaded fails the load', async () => {
  const { loadCore } = await import(pathToFileURL(join(app, 'src/core/qor-core.js')));
  await assert.rejects(loadCore(pathToFileURL(join(app, 'missing.wasm'))), { code: 'ENOENT' });
  await assert.rejects(loadCore(pathToFileURL(join(root, 'README.md'))), WebAssembly.CompileError);
});

test('renderHtml uses safe defaults and leaves out the front matter', () => {
  const markdown = '---\ntitle: x\n---\n# Title\n\n<script>alert(1)</script>\n\n[a](VBScript:x) ![p](media/a.png)\n';
  assert.equal(core.renderHtml(markdown),
    '<h1>Title</h1>\n<p><a href="">a</a> <img src="media/a.png" alt="p" /></p>\n');
  assert.equal(core.renderHtml('\u00e9t\u00e9 \u{1F600}'), '<p>\u00e9t\u00e9 \u{1F600}</p>\n');
});

test('saved names and archive folders are made safe as radoz names its files', async () => {
  const { allDocumentsEntries, baseName } = await import(pathToFileURL(join(app, 'src/converter/bundle.js')));
  const safeName = (name) => core.safeFileName(name, 'document');
  const hostile = ['...docx', '../../evil.docx', 'sub/../../../x.docx', '..\\..\\x.docx', 'C:\\x.docx',
    'a\u0000b\u001b[2J.docx', `${'long'.repeat(100)}.docx`, ' .. .docx'];
  const result = { markdown: '![p](image1.png)', assets: [{ kind: 'image', name: 'image1.png', bytes: new Uint8Array([1]) }] };
  const entries = allDocumentsEntries(hostile.map((name) => ({ name, result })), safeName);
  for (const { name } of entries) {
    const segments = name.split('/');
    assert.ok(segments.length <= 2, name);
    for (const segment of segments) {
      assert.ok(segment !== '' && !segment.startsWith('.') && !/[\\:\u0000-\u001f]/.test(segment), JSON.stringify(name));
      assert.ok(new TextEncoder().encode(segment).length <= 130, name);
    }
  }
  assert.equal(new Set(entries.map((e) => e.name)).size, entries.length);
  // The same names as the command gives its output files.
  const dir = execFileSync('mktemp', ['-d']).toString().trim();
  for (const name of ['we?ird:na*me.docx', ' ..dots..docx']) {
    const input = join(dir, name);
    execFileSync('cp', [join(root, 'examples/quarterly-report.docx'), input]);
    execFileSync(radoz, ['-o', join(dir, 'out'), input]);
    assert.ok(existsSync(join(dir, 'out', `${safeName(baseName(name))}.md`)), name);
  }
  execFileSync('rm', ['-rf', dir]);
});

test('zip writes an archive that Python reads back entry for entry', () => {
  const text = new TextEncoder().encode('# R\u00e9sum\u00e9\n'.repeat(1000));
  const picture = webcrypto.getRandomValues(new Uint8Array(5000));
  const archive = core.zip([{ name: 'r\u00e9sum\u00e9.md', bytes: text }, { name: 'r\u00e9sum\u00e9/p.png', bytes: picture },
    { name: 'empty.txt', bytes: new Uint8Array() }]);
  const script = [
    'import io, sys, zipfile, hashlib',
    'z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))',
    'assert z.testzip() is None',
    'for i in z.infolist(): print(i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest())',
  ].join('\n');
  const listing = execFileSync('python3', ['-c', script], { input: archive }).toString('utf8');
  const digest = (bytes) => execFileSync('sha256sum', { input: bytes }).toString().split(' ')[0];
  assert.equal(listing, [
    `r\u00e9sum\u00e9.md 8 ${digest(text)}`,
    `r\u00e9sum\u00e9/p.png 8 ${digest(picture)}`,
    `empty.txt 8 ${digest(new Uint8Array())}`,
    '',
  ].join('\n'));
  assert.ok(archive.length < text.length / 4 + picture.length + 1000, 'text is deflated');
});

test('inputs larger than the initial memory make it grow', () => {
  const big = new Uint8Array(40 << 20).fill(0x61);
  const archive = core.zip([{ name: 'big.txt', bytes: big }]);
  const listing = execFileSync('python3', ['-c',
    'import io, sys, zipfile; z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())); print(len(z.read("big.txt")), set(z.read("big.txt")))'],
  { input: archive }).toString('utf8');
  assert.equal(listing, '41943040 {97}\n');
  assert.equal(core.renderHtml('a'.repeat(1 << 20)).length, (1 << 20) + 8);
});
