// The page's WebAssembly core (build/app/, from scripts/build-app) against the
// native radoz on the same documents: the conversion time from hashing to the
// written Markdown, median of several runs after a warm-up, in one process
// each (radoz --json reports its own `ms`, without process start-up).
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('..', import.meta.url).pathname;
const app = join(root, 'build/app/src');
const radoz = join(root, 'build/release/cli/radoz');
const runs = Number(process.env.QOR_BENCH_RUNS ?? 15);
const documents = process.argv.slice(2).length ? process.argv.slice(2) : [
  'examples/quarterly-report.docx', 'ooxml/tests/fixtures/libreoffice-structure.docx',
  'ooxml/tests/fixtures/pandoc-structure.docx',
];

const { loadCore } = await import(pathToFileURL(join(app, 'core/qor-core.js')));
const { createPagePipeline } = await import(pathToFileURL(join(app, 'core/page-pipeline.js')));
const { ModuleRuntime } = await import(pathToFileURL(join(app, 'runtime/module-runtime.js')));
const { createWebcryptoDigest } = await import(pathToFileURL(join(app, 'core/webcrypto-digest.js')));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let started = performance.now();
const core = await loadCore();
const loadMs = performance.now() - started;
const runtime = new ModuleRuntime();
runtime.register({ name: 'webcryptoDigest', version: '1.0.0', factory: () => createWebcryptoDigest(webcrypto.subtle) });
const pipeline = createPagePipeline(core, runtime);
const convertedAt = '2026-01-05T10:00:00.000Z';

const ratios = [];
const lines = [];
for (const file of documents) {
  const bytes = new Uint8Array(readFileSync(join(root, file)));
  const name = file.split('/').pop();
  started = performance.now();
  await pipeline.toMd({ name, bytes, convertedAt });
  const firstMs = performance.now() - started;
  const page = [];
  for (let i = 0; i < runs; i++) {
    started = performance.now();
    await pipeline.toMd({ name, bytes, convertedAt });
    page.push(performance.now() - started);
  }
  const native = [];
  const wall = [];
  for (let i = 0; i < runs; i++) {
    started = performance.now();
    const out = execFileSync(radoz, ['--json', '--converted-at', convertedAt, join(root, file)]);
    wall.push(performance.now() - started);
    native.push(JSON.parse(out).ms);
  }
  ratios.push(median(page) / median(native));
  lines.push(`  ${name} (${bytes.length} bytes): page ${median(page).toFixed(2)} ms (first call ${firstMs.toFixed(1)} ms),` +
    ` radoz ${median(native).toFixed(2)} ms (${median(wall).toFixed(1)} ms with process start)`);
}

const wasm = readFileSync(join(app, 'core/qor-core-wasm.wasm'));
const geometric = Math.exp(ratios.reduce((sum, r) => sum + Math.log(r), 0) / ratios.length);
console.log(`page_core_vs_radoz ratio=${geometric.toFixed(2)}`);
console.log(`  module ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} gzip -9, ` +
  `glue ${statSync(join(app, 'core/qor-core-wasm.js')).size} bytes; load and compile ${loadMs.toFixed(1)} ms`);
for (const line of lines) console.log(line);
console.log(`  medians of ${runs} runs`);
