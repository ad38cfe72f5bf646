// The page's WebAssembly core (build/app/, from scripts/build-app) against the
// native radoz on the same documents: the conversion time from hashing to the
// written Markdown, median of several runs after a warm-up, in one process
// each (radoz --json reports its own `ms`, without process start-up). On a
// shared machine the CPU times (user + system; radoz's with its process
// start) are the steadier figures.
//
// Then the whole page in headless Chromium on a generated 350-page DOCX (also
// among the documents above): the time from dropping the file to its done
// card, for the first file after the page settled and for later ones, beside
// the core's own time for that file.
import { spawnSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('..', import.meta.url).pathname;
const app = join(root, 'build/app/src');
const radoz = join(root, 'build/release/cli/radoz');
const runs = Number(process.env.QOR_BENCH_RUNS ?? 15);
const LARGE_PAGES = 350;
const PAGE_RUNS = 3;

const { loadCore } = await import(pathToFileURL(join(app, 'core/qor-core.js')));
const { sampleDocx } = await import(pathToFileURL(join(app, 'core/sample-docx.js')));
const { createPagePipeline } = await import(pathToFileURL(join(app, 'core/page-pipeline.js')));
const { ModuleRuntime } = await import(pathToFileURL(join(app, 'runtime/module-runtime.js')));
const { createWebcryptoDigest } = await import(pathToFileURL(join(app, 'core/webcrypto-digest.js')));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let started = performance.now();
const core = await loadCore();
const loadMs = performance.now() - started;

const work = mkdtempSync(join(tmpdir(), 'qor-page-bench-'));
const largePath = join(work, 'large.docx');
writeFileSync(largePath, sampleDocx((entries) => core.zip(entries), LARGE_PAGES));
const documents = process.argv.slice(2).length ? process.argv.slice(2) : [
  'examples/quarterly-report.docx', 'ooxml/tests/fixtures/libreoffice-structure.docx',
  'ooxml/tests/fixtures/pandoc-structure.docx', largePath,
];
const runtime = new ModuleRuntime();
runtime.register({ name: 'webcryptoDigest', version: '1.0.0', factory: () => createWebcryptoDigest(webcrypto.subtle) });
const pipeline = createPagePipeline(core, runtime);
const convertedAt = '2026-01-05T10:00:00.000Z';

const ratios = [];
const lines = [];
const coreTimes = new Map();
for (const file of documents) {
  const bytes = new Uint8Array(readFileSync(resolve(root, file)));
  const name = file.split('/').pop();
  started = performance.now();
  await pipeline.toMd({ name, bytes, convertedAt });
  const firstMs = performance.now() - started;
  const page = [];
  const pageCpu = [];
  for (let i = 0; i < runs; i++) {
    const cpu = process.cpuUsage();
    started = performance.now();
    await pipeline.toMd({ name, bytes, convertedAt });
    page.push(performance.now() - started);
    const used = process.cpuUsage(cpu);
    pageCpu.push((used.user + used.system) / 1000);
  }
  const native = [];
  const nativeCpu = [];
  for (let i = 0; i < runs; i++) {
    const command = `TIMEFORMAT='%3U %3S'; time "$0" --json --converted-at ${convertedAt} "$1" 2>/dev/null`;
    const out = spawnSync('bash', ['-c', command, radoz, resolve(root, file)], { maxBuffer: 1 << 28 });
    native.push(JSON.parse(out.stdout).ms);
    const [user, system] = out.stderr.toString().trim().split(/\s+/).slice(-2).map(Number);
    nativeCpu.push((user + system) * 1000);
  }
  coreTimes.set(file, { first: firstMs, later: median(page) });
  // The ratio stays over the given documents, comparable with earlier runs.
  if (file !== largePath) ratios.push(median(pageCpu) / median(nativeCpu));
  lines.push(`  ${name} (${bytes.length} bytes): page ${median(page).toFixed(2)} ms, CPU ${median(pageCpu).toFixed(1)} ms` +
    ` (first call ${firstMs.toFixed(1)} ms); radoz ${median(native).toFixed(2)} ms, CPU ${median(nativeCpu).toFixed(1)} ms`);
}

const wasm = readFileSync(join(app, 'core/qor-core-wasm.wasm'));
const geometric = Math.exp(ratios.reduce((sum, r) => sum + Math.log(r), 0) / ratios.length);
console.log(`page_core_vs_radoz_cpu ratio=${geometric.toFixed(2)}`);
console.log(`  module ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} gzip -9, ` +
  `glue ${statSync(join(app, 'core/qor-core-wasm.js')).size} bytes; load and compile ${loadMs.toFixed(1)} ms`);
for (const line of lines) console.log(line);
console.log(`  medians of ${runs} runs`);

// Milliseconds from dropping `file` on the page to its done card.
async function dropToCard(page, file) {
  const { dropFiles } = await import('../app/tests/e2e/browser-suite.js');
  const start = performance.now();
  await dropFiles(page, [file]);
  await page.waitForFunction((name) => [...document.querySelectorAll('.qro-card[data-state="done"] .qro-card-title')]
    .some((title) => title.textContent === name), file.name, { timeout: 120000 });
  return performance.now() - start;
}

async function pageEndToEnd() {
  const { chromium } = await import('playwright-core');
  const { serveDirectory } = await import('../app/tests/e2e/static-server.js');
  const { evaluateThroughDevTools } = await import('../app/tests/e2e/devtools-eval.js');
  const server = await serveDirectory(join(root, 'build/app'));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'],
  });
  try {
    const page = await evaluateThroughDevTools(await (await browser.newContext()).newPage());
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById('converter').dataset.core);
    await page.waitForFunction(() => Boolean(navigator.serviceWorker.controller));
    await new Promise((done) => setTimeout(done, 1000));
    const mode = await page.evaluate(() => document.getElementById('converter').dataset.core);
    const bytes = readFileSync(largePath);
    const times = [];
    for (let i = 0; i < PAGE_RUNS; i++) times.push(await dropToCard(page, { name: `large-${i}.docx`, bytes }));
    return { mode, first: times[0], later: median(times.slice(1)) };
  } finally {
    await browser.close();
    await server.close();
  }
}

if (coreTimes.has(largePath)) {
  const alone = coreTimes.get(largePath);
  const endToEnd = await pageEndToEnd();
  console.log(`  page end to end, drop to card, large.docx (${LARGE_PAGES} pages, core in a ${endToEnd.mode} thread):` +
    ` first ${endToEnd.first.toFixed(0)} ms, later ${endToEnd.later.toFixed(0)} ms;` +
    ` core alone: first call ${alone.first.toFixed(0)} ms, later ${alone.later.toFixed(0)} ms`);
}
rmSync(work, { recursive: true, force: true });
