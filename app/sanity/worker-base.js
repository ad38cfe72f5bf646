// A worker's foundation, imported before anything else the worker loads:
// locks the worker's scripting environment down as the page's own is.

import { applyWorkerLockdown } from './lockdown.js';

export const sanity = applyWorkerLockdown(globalThis);
