// The page pipeline with a fake core: its checks, format choice, hashing,
// timing and result wrapper; and the small services it relies on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';

import { createPagePipeline, formatOf } from '../../src/core/page-pipeline.js';
import { CORE_FORMATS } from './core-formats.js';
import { fromBytes } from '../../src/core/hex.js';
import { createWebcryptoDigest } from '../../src/core/webcrypto-digest.js';
import { createClock, formatDuration } from '../../src/services/clock.js';
import { ModuleRuntime } from '../../src/runtime/module-runtime.js';

const EMPTY_SHA256 = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

// A core that records what it was asked and answers with a fixed result.
function fakeCore(result = { markdown: '# x\n', anchors: [], lossy: false, losses: [] }) {
  const calls = [];
  return {
    calls,
    formats: CORE_FORMATS,
    convert(request, bytes) { calls.push({ request, bytes }); return structuredClone(result); },
  };
}

// A runtime whose clock advances 5 ms a reading and whose digest counts calls.
function runtimeWith({ subtle = webcrypto.subtle } = {}) {
  const runtime = new ModuleRuntime();
  let time = 1000;
  const warnings = [];
  const digest = createWebcryptoDigest(subtle, { warn: (m) => warnings.push(m) });
  let hashed = 0;
  runtime.register({ name: 'clock', version: '1.0.0', factory: () => createClock(() => (time += 5)) });
  runtime.register({ name: 'webcryptoDigest', version: '1.0.0', factory: () => ({
    ...digest, sha256: (bytes) => { hashed += 1; return digest.sha256(bytes); } }) });
  return { runtime, warnings, hashed: () => hashed };
}

const request = (extra = {}) => ({
  name: 'Report.docx', bytes: new TextEncoder().encode('abc'), convertedAt: '2026-01-05T10:00:00.000Z', ...extra });

async function failureOf(promise) {
  try {
    await promise;
  } catch (error) {
    return error.message;
  }
  return '';
}

test('format is the lower-cased text after the last point', () => {
  const cases = [['Report.DOCX', 'docx'], ['a.b.Pdf', 'pdf'], ['noextension', ''], ['trailing.', ''],
    ['.odt', 'odt'], ['archive.tar.gz', 'gz'], [42, '']];
  for (const [name, format] of cases) assert.equal(formatOf(name), format, String(name));
});

test('checks run in order with their messages, before any hashing', async () => {
  const cases = [
    [{ convertedAt: undefined, name: 'x.doc' }, 'radoz: convertedAt is required'],
    [{ convertedAt: '' }, 'radoz: convertedAt is required'],
    [{ convertedAt: 5 }, 'radoz: convertedAt is required'],
    [{ name: 'old.doc', sheets: 'csv' }, 'radoz: unsupported format'],
    [{ name: 'report' }, 'radoz: unsupported format'],
    [{ name: undefined }, 'radoz: unsupported format'],
    [{ name: 'docx' }, 'radoz: unsupported format'],
    [{ pdfInfer: ['headings'], pdfInclude: ['images'], sheets: 'csv' }, 'radoz: pdf infer needs format pdf'],
    [{ pdfInclude: ['images'], sheets: 'csv' }, 'radoz: pdf include needs format pdf'],
    [{ sheets: 'csv' }, 'radoz: sheets needs format xlsx or ods'],
    [{ name: 'a.pdf', sheets: 'csv' }, 'radoz: sheets needs format xlsx or ods'],
  ];
  for (const [extra, message] of cases) {
    const { runtime, hashed } = runtimeWith();
    const core = fakeCore();
    const pipeline = createPagePipeline(core, runtime);
    assert.equal(await failureOf(pipeline.toMd(request(extra))), message, JSON.stringify(extra));
    assert.equal(hashed(), 0);
    assert.equal(core.calls.length, 0);
  }
});

test('members the page may leave out pass when null; checks of the library alone are not made', async () => {
  const pipeline = createPagePipeline(fakeCore(), runtimeWith().runtime);
  for (const extra of [{ pdfInfer: null, sheets: null }, { formOpBudget: 5, docxInclude: ['toc'] },
    { name: 'deck.pptx', includeNotes: true }, { name: 'sheet.ODS', sheets: 'csv' },
    { name: 'scan.pdf', pdfInfer: ['headings', 'tables', 'running'], pdfInclude: ['images'] }]) {
    await pipeline.toMd(request(extra));
  }
});

test('the core gets the page members, the format and the SHA-256; the wrapper adds ms, format and assets', async () => {
  const { runtime } = runtimeWith();
  const core = fakeCore();
  const pipeline = createPagePipeline(core, runtime);
  const bytes = new TextEncoder().encode('abc');
  const result = await pipeline.toMd(request({
    name: 'Q.XLSX', bytes, sheets: 'csv', opts: { frontMatter: 'compact' }, formOpBudget: 3, pdfInfer: null }));
  assert.deepEqual(core.calls[0].request, {
    name: 'Q.XLSX', convertedAt: '2026-01-05T10:00:00.000Z', opts: { frontMatter: 'compact' }, sheets: 'csv',
    format: 'xlsx', sourceSha256: ABC_SHA256 });
  assert.equal(core.calls[0].bytes, bytes);
  assert.deepEqual(result, { markdown: '# x\n', anchors: [], lossy: false, losses: [], ms: 5, assets: [],
    format: 'xlsx' });

  const assets = [{ kind: 'image', name: 'media/a.png', bytes: new Uint8Array([1]) }];
  const withAssets = await createPagePipeline(fakeCore({ markdown: '', assets }), runtimeWith().runtime)
    .toMd(request({ bytes: new Uint8Array() }));
  assert.deepEqual(withAssets.assets, assets);
});

test('the empty file hashes to the SHA-256 of no bytes', async () => {
  const core = fakeCore();
  await createPagePipeline(core, runtimeWith().runtime).toMd(request({ bytes: new Uint8Array() }));
  assert.equal(core.calls[0].request.sourceSha256, EMPTY_SHA256);
});

test('without a working digest service the conversion fails with its message', async () => {
  const broken = { digest: async () => { throw new Error('operation not supported'); } };
  const cases = [
    [undefined, request(), '[crypto] NOT READY: crypto.subtle unavailable'],
    [webcrypto.subtle, request({ bytes: 'abc' }), '[crypto] INVALID: webcryptoDigest: data must be a Uint8Array'],
    [broken, request(), '[crypto] FAIL: webcryptoDigest.digest: operation not supported'],
  ];
  for (const [subtle, input, warning] of cases) {
    const { runtime, warnings } = runtimeWith({ subtle: subtle ?? {} });
    const core = fakeCore();
    assert.equal(await failureOf(createPagePipeline(core, runtime).toMd(input)), 'revivi-ra-zo: SHA-256 is not available');
    assert.deepEqual(warnings, [warning]);
    assert.equal(core.calls.length, 0);
  }
});

test('a failure of the core reaches the caller unchanged', async () => {
  const core = { formats: CORE_FORMATS, convert() { throw new Error('OPC: failed to unzip archive: invalid zip data'); } };
  const pipeline = createPagePipeline(Promise.resolve(core), runtimeWith().runtime);
  assert.equal(await failureOf(pipeline.toMd(request())), 'OPC: failed to unzip archive: invalid zip data');
});

test('the pipeline registers its services on a runtime that lacks them', () => {
  const runtime = new ModuleRuntime();
  createPagePipeline(fakeCore(), runtime);
  assert.deepEqual(runtime.snapshot().map((s) => `${s.name}@${s.version} ${s.type}`),
    ['clock@1.0.0 fw.io.timing', 'webcryptoDigest@1.0.0 fw.crypto.webcrypto', 'hex@1.0.0 fw.io.encoding']);
});

test('webcryptoDigest digests the FIPS examples and refuses unknown algorithms', async () => {
  const warnings = [];
  const digest = createWebcryptoDigest(webcrypto.subtle, { warn: (m) => warnings.push(m) });
  const abc = new TextEncoder().encode('abc');
  assert.equal(digest.isAvailable(), true);
  assert.equal(fromBytes(await digest.sha256(abc)), ABC_SHA256);
  assert.equal(fromBytes(await digest.digest('sha-1', abc)), 'a9993e364706816aba3e25717850c26c9cd0d89d');
  assert.equal((await digest.sha384(abc)).length, 48);
  assert.equal((await digest.sha512(abc)).length, 64);
  assert.equal(await digest.digest('MD5', abc), null);
  assert.deepEqual(warnings, ["[crypto] INVALID: webcryptoDigest: unsupported algorithm 'MD5'"]);
  assert.equal(createWebcryptoDigest(null, { warn() {} }).isAvailable(), false);
});

test('hex writes two lower-case digits a byte', () => {
  assert.equal(fromBytes(new Uint8Array([0, 1, 0x7f, 0xab, 0xff])), '00017fabff');
  assert.equal(fromBytes(new Uint8Array()), '');
});

test('clock: monotonic never runs backwards, since is at least 0, iso has milliseconds and Z', () => {
  const readings = [1000, 900, 1200, 1100];
  const clock = createClock(() => readings.shift());
  assert.deepEqual([clock.monotonic(), clock.monotonic(), clock.monotonic()], [1000, 1000, 1200]);
  assert.equal(clock.since(5000), 0);
  assert.match(createClock().iso(), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
});

test('clock: durations in the unit of their magnitude', () => {
  const cases = [[0.25, '0.250 ms'], [999.94, '999.9 ms'], [59999, '59.999 s'], [60000, '1.00 min'],
    [-1500, '-1.500 s'], [3600000, '1.00 h'], [NaN, 'NaN'], [Infinity, 'Infinity'], ['7', '7']];
  for (const [ms, text] of cases) assert.equal(formatDuration(ms), text, String(ms));
});
