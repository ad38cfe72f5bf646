// Where the page's conversions run: in a dedicated worker when one starts,
// else on the page's own thread, without a word to the user. The core's
// module is compiled once; the worker instantiates it for conversions and
// their reading views, the page for archives (and everything when it has no
// worker). One conversion runs at a time; `cancel` ends the worker in the
// middle of one and starts a fresh worker.
//
//   const host = createCoreHost({ runtime });
//   const engine = await host.engine();  // { mode, toMd, cancel, zip, safeFileName, formats }
//   await engine.toMd({ name, bytes, convertedAt, ... });  // bytes are handed over
//
// `toMd` gives the page pipeline's result with the reading view's `html`.

import { compileCore, loadCore } from './qor-core.js';
import { createPagePipeline } from './page-pipeline.js';

const defaultWorkerUrl = new URL('./core-worker.js', import.meta.url);

const startModuleWorker = (url) => new Worker(url, { type: 'module', name: 'qor-core' });

// The failure a cancelled conversion ends with.
export function cancelledError() {
  const error = new Error('cancelled');
  error.cancelled = true;
  return error;
}

function failureOf(message) {
  const error = new Error(message.message);
  if (message.code) error.code = message.code;
  return error;
}

// Starts one worker and waits until its core is ready. Resolves to the
// worker; rejects when it cannot start, load the core or lock itself down.
// `onLog` gets the records of the worker's log.
// `onMessage` gets the worker's later messages, `onCrash` (with the worker)
// its failures after the start.
function spawnWorker({ url, start, module, onSanity, onLog, onMessage, onCrash }) {
  return new Promise((resolve, reject) => {
    let worker;
    try {
      worker = start(url);
    } catch (error) {
      reject(error);
      return;
    }
    let started = false;
    const refuse = (reason) => {
      worker.terminate();
      reject(new Error(reason));
    };
    worker.addEventListener('message', (event) => {
      const message = event.data;
      if (message?.__fw) {
        if (message.__type === 'log') onLog(message.msg);
      } else if (started) {
        onMessage(message);
      } else if (message?.type === 'hello') {
        onSanity(message.sanity);
        if (!message.sanity?.applied) {
          refuse(`worker lockdown not applied: ${message.sanity?.reason}`);
          return;
        }
        try {
          worker.postMessage({ type: 'load', module });
        } catch {
          // An engine that cannot pass compiled modules: the worker compiles its own.
          worker.postMessage({ type: 'load' });
        }
      } else if (message?.type === 'ready') {
        started = true;
        resolve(worker);
      } else if (message?.type === 'unavailable') {
        refuse(message.message);
      }
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      const reason = event.message || 'the conversion worker stopped';
      if (started) onCrash(worker, reason);
      else refuse(reason);
    });
  });
}

// `runtime` carries the page's clock and digest services for conversions on
// the page; `onWorkerSanity` receives each worker's lockdown report and
// `onWorkerLog` the records of its log.
export function createCoreHost({
  runtime, wasmUrl, workerUrl = defaultWorkerUrl, startWorker = startModuleWorker,
  onWorkerSanity = () => {}, onWorkerLog = () => {},
} = {}) {
  let enginePromise = null;
  let module = null;
  let worker = null; // a promise of the running worker, or of null on the page
  let mode = 'page';
  let nextId = 0;
  let pending = null; // { id, resolve, reject, cancelled }

  const settle = (id, outcome) => {
    if (!pending || pending.id !== id) return;
    const { resolve, reject } = pending;
    pending = null;
    if (outcome.error) reject(outcome.error);
    else resolve(outcome.result);
  };

  const onMessage = (message) => {
    if (message?.type === 'done') settle(message.id, { result: message.result });
    else if (message?.type === 'failed') settle(message.id, { error: failureOf(message) });
  };

  const restart = () => {
    worker = spawnWorker({
      url: workerUrl, start: startWorker, module, onSanity: onWorkerSanity, onLog: onWorkerLog, onMessage, onCrash,
    }).then((running) => {
      mode = 'worker';
      return running;
    }, () => {
      mode = 'page';
      return null;
    });
  };

  // A worker that fails after its start takes its conversion down with it;
  // the next one gets a fresh worker.
  function onCrash(crashed, reason) {
    crashed.terminate();
    worker.then((running) => {
      if (running !== crashed) return;
      if (pending) settle(pending.id, { error: new Error(reason) });
      restart();
    });
  }

  async function start() {
    module = await compileCore(wasmUrl);
    restart();
    const core = await loadCore(module);
    const local = createPagePipeline(core, runtime);
    await worker;

    const toMd = async (request) => {
      const running = await worker;
      nextId += 1;
      const id = nextId;
      const done = new Promise((resolve, reject) => {
        pending = { id, resolve, reject, cancelled: false };
      });
      if (running) {
        running.postMessage({ type: 'convert', id, request }, [request.bytes.buffer]);
      } else {
        // On the page the core cannot be stopped midway: a cancelled
        // conversion ends as cancelled once the core returns.
        const claim = pending;
        local.toMd(request).then((result) => ({ ...result, html: core.renderHtml(result.markdown) })).then(
          (result) => settle(id, claim.cancelled ? { error: cancelledError() } : { result }),
          (error) => settle(id, { error: claim.cancelled ? cancelledError() : error }),
        );
      }
      return done;
    };

    const cancel = () => {
      const claim = pending;
      if (!claim) return;
      claim.cancelled = true;
      worker.then((running) => {
        if (!running || pending !== claim) return;
        running.terminate();
        settle(claim.id, { error: cancelledError() });
        restart();
      });
    };

    return {
      // 'worker', or 'page' when no worker could start.
      get mode() { return mode; },
      toMd,
      cancel,
      zip: (entries) => core.zip(entries),
      safeFileName: (name, fallback) => core.safeFileName(name, fallback),
      formats: core.formats,
    };
  }

  return {
    // Compiles the core and starts the worker, once; a failed start is
    // tried again on the next call.
    engine() {
      enginePromise = enginePromise || start().catch((error) => {
        enginePromise = null;
        throw error;
      });
      return enginePromise;
    },
  };
}
