// A worker's foundation, imported before anything else the worker loads:
// locks the worker's scripting environment down as the page's own is, then
// installs the same log, whose records go to the page as foundation messages
// { __fw: true, __type: 'log', msg } for the page's own buffer.

import { applyWorkerLockdown } from './lockdown.js';
import { installLog, transferableRecord } from '../src/runtime/log.js';

export const sanity = applyWorkerLockdown(globalThis);

function post(msg) {
  globalThis.postMessage({ __fw: true, __type: 'log', msg });
}

installLog(globalThis).subscribe((record) => {
  try {
    post(transferableRecord(record));
  } catch (error) {
    post({ __type: 'Unserializable', message: String(error?.message ?? error) });
  }
});
