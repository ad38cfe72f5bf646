// The page's foundation, loaded before any other page script: locks the
// scripting environment down, then installs the page's log. Later modules
// read the lockdown report and the log from `fw`.

import { applyLockdown } from './lockdown.js';
import { installLog } from '../src/runtime/log.js';

const ENV = Object.freeze({ DEV: false, LOG: true });
const sanity = applyLockdown(globalThis);

export const fw = Object.freeze({
  ENV,
  sanity,
  log: ENV.LOG ? installLog(globalThis, { dev: ENV.DEV }) : null,
});
