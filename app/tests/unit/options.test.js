import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultOptions, normaliseOptions, optionsToRequest, tierNotice } from '../../src/converter/options.js';
import { createI18n } from '../../src/services/i18n.js';
import { catalogs } from '../../src/i18n/catalogs.js';
import { CORE_FORMATS } from './core-formats.js';

test('normalisation keeps only well-typed known fields', () => {
  const cases = [
    [undefined, defaultOptions()],
    ['full', defaultOptions()],
    [[true], defaultOptions()],
    [{ frontMatter: 'compact', notes: true, extra: 1 }, { ...defaultOptions(), frontMatter: 'compact', notes: true }],
    [{ frontMatter: 'FULL', notes: 'yes', pdfPictures: 1, sheetsCsv: true }, { ...defaultOptions(), sheetsCsv: true }],
    [{ frontMatter: 'none', pdfStructure: false, pdfPictures: true }, { ...defaultOptions(), frontMatter: 'none', pdfPictures: true }],
  ];
  for (const [given, expected] of cases) assert.deepEqual(normaliseOptions(given), expected, JSON.stringify(given));
});

test('options become request fields only for the formats they apply to', () => {
  const all = { frontMatter: 'compact', notes: true, pdfPictures: true, pdfStructure: true, sheetsCsv: true };
  const none = { notes: false, footnotes: false, pdfPictures: false, pdfStructure: false, sheetsCsv: false };
  const cases = [
    ['docx', all, { opts: { frontMatter: 'compact' } }, none],
    ['docx', { ...all, footnotes: true }, { opts: { frontMatter: 'compact', footnotes: true }, docxInclude: ['layout'] },
      { ...none, footnotes: true }],
    ['odt', { footnotes: true }, { opts: { footnotes: true } }, { ...none, footnotes: true }],
    ['pdf', { footnotes: true }, {}, none],
    ['pptx', all, { opts: { frontMatter: 'compact' }, includeNotes: true }, { ...none, notes: true }],
    ['odp', { notes: true }, { includeNotes: true }, { ...none, notes: true }],
    ['pdf', all, { opts: { frontMatter: 'compact' }, pdfInclude: ['images'], pdfInfer: ['headings', 'tables', 'running'] },
      { ...none, pdfPictures: true, pdfStructure: true }],
    ['xlsx', { sheetsCsv: true }, { sheets: 'csv' }, { ...none, sheetsCsv: true }],
    ['ods', { sheetsCsv: true, frontMatter: 'full' }, { sheets: 'csv' }, { ...none, sheetsCsv: true }],
    ['txt', all, { opts: { frontMatter: 'compact' } }, none],
  ];
  for (const [format, options, request, used] of cases) {
    assert.deepEqual(optionsToRequest(format, options, CORE_FORMATS), { request, used }, format);
  }
});

test('tier notice picks status and limits texts from the used options', () => {
  const i18n = createI18n({ catalogs });
  const t = (k, v) => i18n.t(k, v);
  const docxUsed = optionsToRequest('docx', { notes: true }, CORE_FORMATS).used;
  assert.equal(tierNotice('docx', docxUsed, t),
    'tier 2 (text, headings, lists, tables, emphasis, links, image refs). Limits: nested lists kept; footnotes and endnotes dropped unless “Keep footnotes” is on (each one in the ledger); headers/footers, comments, tracked changes dropped');
  const kept = optionsToRequest('docx', { footnotes: true }, CORE_FORMATS).used;
  assert.match(tierNotice('docx', kept, t), /nested lists kept; footnotes and endnotes kept as Markdown footnotes at the end;/);
  assert.match(tierNotice('odt', { footnotes: true }, t), /footnotes and endnotes kept as Markdown footnotes/);
  assert.equal(tierNotice('xlsx', { sheetsCsv: true }, t),
    'tier 2 — one CSV block per sheet. Limits: formulas → cached values; formatting, merged cells, charts dropped');
  assert.match(tierNotice('pptx', { notes: true }, t), /speaker notes kept as a quote after each slide$/);
  assert.match(tierNotice('odp', {}, t), /speaker notes omitted$/);
  const pdf = (used) => tierNotice('pdf', used, t);
  assert.ok(pdf({}).startsWith('Best on tagged PDFs. tier 1. Limits: headings/paragraphs'));
  assert.match(pdf({}), /pictures dropped/);
  assert.match(pdf({ pdfPictures: true }), /untagged = position heuristics.*pictures kept as image refs/);
  assert.match(pdf({ pdfStructure: true }), /inferred from the layout.*pictures dropped/);
  assert.match(pdf({ pdfPictures: true, pdfStructure: true }), /inferred from the layout.*pictures kept/);
  i18n.setLocale('fr');
  assert.ok(tierNotice('pdf', {}, t).startsWith('Meilleur résultat sur les PDF balisés. niveau 1. Limites\u202f: '));
  assert.throws(() => tierNotice('txt', {}, t), { message: 'revivi-ra-zo: unknown tier format "txt"' });
});
