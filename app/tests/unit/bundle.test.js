import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  allDocumentsEntries, baseName, documentEntries, rewriteImageLinks, uniqueMarkdownNames,
} from '../../src/converter/bundle.js';

const text = (bytes) => new TextDecoder().decode(bytes);
const png = (n) => new Uint8Array([0x89, 0x50, n]);
// The page passes the core's safe naming; these cases need none.
const asIs = (name) => name;

test('base names cut at the last point unless it is the first character', () => {
  const cases = [['report.docx', 'report'], ['a.b.pdf', 'a.b'], ['README', 'README'], ['.hidden', '.hidden'], ['x.', 'x']];
  for (const [name, base] of cases) assert.equal(baseName(name), base, name);
});

test('Markdown names are made distinct with numbers from 2', () => {
  assert.deepEqual(uniqueMarkdownNames(['report.docx', 'report.odt', 'other.pdf', 'report.docx'], asIs),
    ['report.md', 'report (2).md', 'other.md', 'report (3).md']);
});

test('only images whose target is exactly an asset name are rewritten', () => {
  const names = new Set(['image1.png', 'a b.png']);
  const md = [
    '![chart](image1.png)', '![x](<a b.png>)', '![y](image2.png)', '[link](image1.png)',
    '![t](image1.png "title")', '![z](<image1.png>)', '![]( image1.png)',
  ].join('\n');
  assert.equal(rewriteImageLinks(md, names, 'report'), [
    '![chart](report/image1.png)', '![x](<report/a b.png>)', '![y](image2.png)', '[link](image1.png)',
    '![t](image1.png "title")', '![z](report/image1.png)', '![]( image1.png)',
  ].join('\n'));
  assert.equal(rewriteImageLinks('![a](p<1>.png)', new Set(['p<1>.png']), 'f'), '![a](<f/p\\<1\\>.png>)');
});

test('one document bundle: pictures first of each name, then the rewritten Markdown', () => {
  const result = {
    markdown: '# R\n\n![one](image1.png)\n',
    assets: [
      { kind: 'image', name: 'image1.png', bytes: png(1) },
      { kind: 'image', name: 'image1.png', bytes: png(2) },
      { kind: 'image', name: 'nobytes.png' },
      { kind: 'other', name: 'x.bin', bytes: png(3) },
    ],
  };
  const entries = documentEntries('report.md', result);
  assert.deepEqual(entries.map((e) => e.name), ['report/image1.png', 'report.md']);
  assert.deepEqual(entries[0].bytes, png(1));
  assert.equal(text(entries[1].bytes), '# R\n\n![one](report/image1.png)\n');
});

test('save all: same names get numbered folders with links in angle brackets', () => {
  const result = { markdown: '![p](image1.png)', assets: [{ kind: 'image', name: 'image1.png', bytes: png(1) }] };
  const entries = allDocumentsEntries([{ name: 'report.docx', result }, { name: 'report.docx', result }], asIs);
  assert.deepEqual(entries.map((e) => e.name),
    ['report/image1.png', 'report.md', 'report (2)/image1.png', 'report (2).md']);
  assert.equal(text(entries[1].bytes), '![p](report/image1.png)');
  assert.equal(text(entries[3].bytes), '![p](<report (2)/image1.png>)');
  assert.throws(() => allDocumentsEntries([], asIs), { message: 'revivi-ra-zo: nothing to bundle' });
});
