// The page's log: every console call becomes a record { ts, lvl, data, stack }
// in a ring buffer. The global console is replaced by a locked wrapper that
// records first and reaches the engine's console only in native mode, so the
// shipped page writes to the buffer alone.

const DEFAULT_CAPACITY = 1024;
const MAX_CAPACITY = 65536;
const SINKS = Symbol.for('qor.fw.console.sinks');
const LEVELS = ['log', 'info', 'warn', 'error', 'debug', 'trace', 'table', 'dir', 'dirxml', 'group',
  'groupCollapsed', 'groupEnd', 'assert', 'count', 'countReset', 'time', 'timeLog', 'timeEnd'];

function stackLines(stack) {
  return String(stack || '').split('\n').slice(1).join('\n');
}

// Wraps `original` in a console whose members cannot be changed. Each call
// hands its record to every sink, then goes on to `original` when `passOn()`.
function wrapConsole(original, sinks, passOn, dev) {
  const target = {};
  const levels = new Set(LEVELS);
  for (const key in original) if (typeof original[key] === 'function') levels.add(key);
  for (const lvl of levels) {
    target[lvl] = function record(...data) {
      const entry = { ts: Date.now(), lvl, data, stack: new Error().stack || '' };
      for (const sink of sinks) sink(entry);
      if (!passOn() || typeof original[lvl] !== 'function') return undefined;
      return dev ? original[lvl](...data, stackLines(entry.stack)) : original[lvl](...data);
    };
  }
  Object.defineProperty(target, SINKS, { value: sinks, enumerable: false, writable: false, configurable: false });
  return new Proxy(target, {
    set(_, key) {
      target.warn('Attempt to modify console', String(key));
      return true;
    },
    defineProperty(_, key) {
      target.warn('Attempt to modify console', String(key));
      return true;
    },
    deleteProperty(_, key) {
      target.warn('Attempt to modify console', String(key));
      return true;
    },
  });
}

// A worker's record as the page can receive it: large integers, symbols and
// functions become texts, errors, tables and sets plain records, and a value
// met a second time "[Circular]".
export function transferableRecord(record) {
  const seen = new Set();
  const convert = (value) => {
    if (typeof value === 'bigint') return `${value}n`;
    if (typeof value === 'symbol') return value.toString();
    if (typeof value === 'function') return `[Function ${value.name || 'anonymous'}]`;
    if (value === null || typeof value !== 'object') return value;
    if (seen.has(value)) return '[Circular]';
    seen.add(value);
    if (value instanceof Error) return { name: value.name, message: value.message, stack: value.stack };
    if (value instanceof Map) return { __type: 'Map', value: [...value].map(([k, v]) => [convert(k), convert(v)]) };
    if (value instanceof Set) return { __type: 'Set', value: [...value].map(convert) };
    if (Array.isArray(value)) return value.map(convert);
    return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, convert(member)]));
  };
  return { ...record, data: convert(record.data) };
}

// Installs the log on `realm` (the global object). `dev` passes calls on to
// the engine's console with their stack lines added.
export function installLog(realm = globalThis, { dev = false } = {}) {
  let capacity = DEFAULT_CAPACITY;
  let records = [];
  let subscriber = null;
  let native = false;
  let wrapped = false;

  const recorder = (entry) => {
    records.push(entry);
    if (records.length > capacity) records.splice(0, records.length - capacity);
    if (subscriber) {
      try { subscriber(entry); } catch { /* a failing subscriber never stops logging */ }
    }
  };

  const current = realm.console;
  const slot = Object.getOwnPropertyDescriptor(realm, 'console');
  if (current && Array.isArray(current[SINKS])) {
    current[SINKS].push(recorder);
  } else if (current && !(slot && !slot.writable && !slot.configurable && 'value' in slot)) {
    const wrapper = wrapConsole(current, [recorder], () => native || dev, dev);
    Object.defineProperty(realm, 'console', { value: wrapper, writable: false, enumerable: false, configurable: false });
    wrapped = true;
  }

  return {
    get: () => records.slice(),
    setLen(length) {
      if (!Number.isInteger(length) || length < 1 || length > MAX_CAPACITY) return;
      capacity = length;
      if (records.length > capacity) records = records.slice(records.length - capacity);
    },
    clear() { records = []; },
    subscribe(fn) {
      if (typeof fn !== 'function') throw new TypeError('logger: fn must be a function');
      if (subscriber) throw new Error('logger: subscriber already registered');
      subscriber = fn;
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        if (subscriber === fn) subscriber = null;
      };
    },
    // Takes a record logged elsewhere (a worker's) into the buffer.
    append: recorder,
    native(on) {
      if (!wrapped) return false;
      native = Boolean(on);
      return true;
    },
  };
}
