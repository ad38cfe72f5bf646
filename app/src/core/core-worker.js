// The conversion core in a dedicated worker, so that the page stays free
// while a document converts. The worker locks itself down first, reports
// that lockdown, then loads the core from the compiled module the page sends
// (or from its URL) and converts the requests it receives, one at a time,
// with its own clock and digest services.
//
// Page to worker: { type: 'load', module? }, then { type: 'convert', id,
//   request } with the file's bytes in `request.bytes` (transferred).
// Worker to page: { type: 'hello', sanity } once started, { type: 'ready' }
//   or { type: 'unavailable', message } after 'load', and for each request
//   { type: 'done', id, result } (the pipeline's result with the reading
//   view's `html`; picture bytes transferred) or
//   { type: 'failed', id, message, code }. A module that cannot reach the
//   worker leaves it to compile the core from its URL.

import { sanity } from '../../sanity/worker-base.js';
import { loadCore } from './qor-core.js';
import { createPagePipeline } from './page-pipeline.js';
import { ModuleRuntime } from '../runtime/module-runtime.js';
import { sampleDocx } from './sample-docx.js';

// The engine compiles each function of the core when it first runs, and
// optimises it once it runs often: two short conversions before the first
// file do both for the common path (archive, XML, document model, Markdown,
// reading view).
const WARM_UP_PAGES = 20;
const WARM_UP_RUNS = 2;

let core = null;
let pipeline = null;

function warmUp() {
  const request = { name: 'warm-up.docx', convertedAt: '1970-01-01T00:00:00.000Z', format: 'docx', sourceSha256: '0'.repeat(64) };
  try {
    const bytes = sampleDocx((entries) => core.zip(entries), WARM_UP_PAGES);
    for (let run = 0; run < WARM_UP_RUNS; run += 1) core.renderHtml(core.convert(request, bytes).markdown);
  } catch {
    // A failed warm-up only leaves the first file slower.
  }
}

async function load(module) {
  try {
    core = await loadCore(module ?? undefined);
    warmUp();
    pipeline = createPagePipeline(core, new ModuleRuntime());
    self.postMessage({ type: 'ready' });
  } catch (error) {
    self.postMessage({ type: 'unavailable', message: String(error?.message ?? error) });
  }
}

async function convert(id, request) {
  try {
    const result = await pipeline.toMd(request);
    result.html = core.renderHtml(result.markdown);
    const transfer = [...new Set(result.assets.flatMap((asset) => (asset.bytes ? [asset.bytes.buffer] : [])))];
    self.postMessage({ type: 'done', id, result }, transfer);
  } catch (error) {
    self.postMessage({ type: 'failed', id, message: String(error?.message ?? error), code: error?.code });
  }
}

// Requests run in the order they arrive, each after the previous one ended.
let queue = Promise.resolve();
self.addEventListener('message', (event) => {
  const message = event.data;
  if (message?.type === 'load') queue = queue.then(() => load(message.module));
  else if (message?.type === 'convert') queue = queue.then(() => convert(message.id, message.request));
});
self.addEventListener('messageerror', () => {
  if (!pipeline) queue = queue.then(() => load());
});

self.postMessage({ type: 'hello', sanity });
