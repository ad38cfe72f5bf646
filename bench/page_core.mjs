// The page's WebAssembly core (build/app/, from scripts/build-app) against the
// native radoz on the same documents: the conversion time from hashing to the
// written Markdown, median of several runs after a warm-up, in one process
// each (radoz --json reports its own `ms`, without process start-up). On a
// shared machine the CPU times (user + system; radoz's with its process
// start) are the steadier figures.
import { spawnSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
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
  ratios.push(median(pageCpu) / median(nativeCpu));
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
