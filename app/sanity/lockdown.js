// Locks down the page's scripting environment before any other page code
// runs: every facility that turns text into code, markup or navigation, that
// leaks precise timing or that gives non-cryptographic randomness is blocked,
// and the built-in object types are frozen. The lockdown runs once per realm
// and reports which steps it took and which blocks failed to install. A
// worker takes the steps that apply without a document, before it loads
// anything else.

const DENY = {
  window: ['eval', 'alert', 'confirm', 'prompt', 'Function', 'open', 'import', 'importScripts', 'Reflect'],
  document: ['write', 'writeln', 'open', 'close', 'execCommand', 'execScript', 'evaluate', 'implementation',
    'createContextualFragment'],
  element: ['setHTML', 'evaluate'],
  range: ['createContextualFragment'],
  history: ['pushState', 'replaceState', 'go', 'back', 'forward'],
  performance: ['now', 'mark', 'measure', 'getEntries'],
  crypto: ['randomUUID'],
};
const MARKUP_TO_TEXT = [['innerHTML', 'innerText'], ['outerHTML', 'outerText'], ['insertAdjacentHTML', 'insertAdjacentText']];
const EMBEDDING_MEMBERS = ['src', 'srcdoc', 'data', 'href', 'innerHTML', 'codebase', 'archive'];
const EMBEDDING_TYPES = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'];
const FROZEN_TYPES = ['Object', 'Array', 'Function', 'String', 'Number', 'Boolean', 'Date', 'RegExp', 'Error'];
const TIME_STEP_MS = 100;
const STACK_FRAMES = 10;
const OPTION_NAME = '__fwSanity';
const APPLIED = Symbol.for('qor.sanity.applied');

// The console as it was before anything replaced it: warnings of the lockdown
// go through whatever console is current when they are written.
function warn(realm, ...args) {
  try { realm.console.warn(...args); } catch { /* a missing console drops the line */ }
}

function attempt(realm, operation, target) {
  warn(realm, `[SECURITY] Blocked ${operation} on ${target}`, new Error().stack);
}

function notAllowed(message = 'not allowed') {
  return new Error(message);
}

// The first reason the host option is not honoured, or '' when it is.
function optionRejection(realm) {
  const own = Object.getOwnPropertyDescriptor(realm, OPTION_NAME);
  if (!own) return null;
  if (!('value' in own)) return 'accessor property';
  if (own.writable) return 'writable';
  if (own.configurable) return 'configurable';
  const value = own.value;
  if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return 'value is not an object';
  if (!Object.isFrozen(value)) return 'value is not frozen';
  const flag = Object.getOwnPropertyDescriptor(value, 'allowJsonReplacer');
  if (!flag || !('value' in flag) || flag.value !== true) return 'allowJsonReplacer is not true';
  return '';
}

const refusal = (reason) => ({ applied: false, reason, steps: [], failures: [] });

export function applyLockdown(realm = globalThis) {
  const doc = realm && realm.document;
  if (!realm || !realm.window || !doc) return refusal('non-browser-realm');
  return lockDown(realm, doc);
}

// The lockdown of a dedicated worker's global scope: the page's steps less
// those about the document, its elements and the history.
export function applyWorkerLockdown(realm = globalThis) {
  const isWorker = typeof realm?.WorkerGlobalScope === 'function' && realm instanceof realm.WorkerGlobalScope;
  if (!isWorker || realm.document) return refusal('non-worker-realm');
  return lockDown(realm, null);
}

// `doc` is the page's document, or null in a worker.
function lockDown(realm, doc) {
  if (realm[APPLIED]) return refusal('already-applied');
  Object.defineProperty(realm, APPLIED, { value: true, writable: false, configurable: false, enumerable: false });

  const steps = [];
  const failures = [];
  const rejection = optionRejection(realm);
  if (rejection) warn(realm, `[SECURITY] sanity option global ${OPTION_NAME} ignored: ${rejection}`);
  const allowJsonReplacer = rejection === '';

  const failed = (step, target, error) => {
    const message = error && error.message ? error.message : String(error);
    warn(realm, `Cannot block ${target}: ${message}`);
    failures.push({ step, target, message });
  };

  // Replaces `member` of `holder` by an accessor that refuses use.
  const block = (step, holder, holderName, member) => {
    const target = `${holderName}.${member}`;
    try {
      const refused = function blocked() {
        attempt(realm, 'call', target);
        throw notAllowed();
      };
      Object.defineProperty(holder, member, {
        configurable: false,
        enumerable: false,
        get() {
          attempt(realm, 'get', target);
          return refused;
        },
        set() {
          attempt(realm, 'set', target);
          throw notAllowed();
        },
      });
    } catch (error) {
      failed(step, target, error);
    }
  };

  // Step 1: the built-in types' shared definitions can no longer change. The
  // base object's parent link is guarded first, while it can still be redefined.
  try {
    const protoLink = Object.getOwnPropertyDescriptor(realm.Object.prototype, '__proto__');
    const setPrototype = realm.Object.setPrototypeOf;
    realm.Object.setPrototypeOf = function setPrototypeOf(object, proto) {
      if (object === realm.Object.prototype) throw notAllowed();
      return setPrototype(object, proto);
    };
    if (protoLink && protoLink.configurable) {
      Object.defineProperty(realm.Object.prototype, '__proto__', {
        configurable: false,
        enumerable: false,
        get: protoLink.get,
        set(proto) {
          if (this === realm.Object.prototype) throw notAllowed();
          protoLink.set.call(this, proto);
        },
      });
    }
  } catch (error) {
    failed('freezePrototypes', 'Object.prototype.__proto__', error);
  }
  for (const name of FROZEN_TYPES) {
    const type = realm[name];
    try {
      Object.defineProperty(type.prototype, 'constructor', { writable: false, configurable: false });
      Object.freeze(type.prototype);
    } catch (error) {
      failed('freezePrototypes', `${name}.prototype`, error);
    }
  }
  steps.push('freezePrototypes');

  // Step 2: the denylists.
  const globalStep = doc ? 'window' : 'workerGlobal';
  for (const member of DENY.window) block(globalStep, realm, globalStep, member);
  steps.push(globalStep);
  if (doc) {
    for (const member of DENY.document) block('document', doc, 'document', member);
    steps.push('document');
    for (const member of DENY.element) block('Element.prototype', realm.Element.prototype, 'Element.prototype', member);
    if (realm.Range) for (const member of DENY.range) block('Element.prototype', realm.Range.prototype, 'Range.prototype', member);
    steps.push('Element.prototype');
    for (const member of DENY.history) block('history', realm.history, 'history', member);
    steps.push('history');
  }
  if (realm.performance) {
    for (const member of DENY.performance) block('performance', realm.performance, 'performance', member);
    steps.push('performance');
  }
  if (realm.crypto) {
    for (const member of DENY.crypto) block('crypto', realm.crypto, 'crypto', member);
    steps.push('crypto');
  }

  if (doc) {
    // Step 3: markup members write plain text.
    for (const [markup, text] of MARKUP_TO_TEXT) {
      const holder = [realm.HTMLElement && realm.HTMLElement.prototype, realm.Element.prototype]
        .find((proto) => proto && Object.getOwnPropertyDescriptor(proto, markup)) || realm.Element.prototype;
      try {
        const current = Object.getOwnPropertyDescriptor(holder, markup);
        if (current && typeof current.value === 'function') {
          Object.defineProperty(holder, markup, {
            configurable: false,
            writable: false,
            enumerable: current.enumerable,
            value: function redirected(...args) { return this[text](...args); },
          });
        } else {
          Object.defineProperty(holder, markup, {
            configurable: false,
            enumerable: current ? current.enumerable : false,
            get: current && current.get ? current.get : undefined,
            set(value) { this[text] = value; },
          });
        }
      } catch (error) {
        failed('htmlRedirect', `Element.prototype.${markup}`, error);
      }
    }
    steps.push('htmlRedirect');

    // Step 4: the document's domain stays as it is.
    try {
      const holder = realm.Document.prototype;
      const current = Object.getOwnPropertyDescriptor(holder, 'domain');
      Object.defineProperty(holder, 'domain', {
        configurable: false,
        enumerable: current ? current.enumerable : true,
        get: current && current.get ? current.get : () => doc.location && doc.location.hostname,
        set() {
          attempt(realm, 'set', 'document.domain');
          throw notAllowed();
        },
      });
    } catch (error) {
      failed('document.domain', 'document.domain', error);
    }
    steps.push('document.domain');
  }

  // Step 5: timers take functions only.
  for (const name of ['setTimeout', 'setInterval']) {
    const original = realm[name];
    try {
      Object.defineProperty(realm, name, {
        configurable: false,
        writable: false,
        enumerable: true,
        value: function timer(handler, ...rest) {
          if (typeof handler !== 'function') {
            attempt(realm, 'string execution', name);
            throw notAllowed();
          }
          return original.call(realm, handler, ...rest);
        },
      });
    } catch (error) {
      failed('wrapTimingFunctions', `window.${name}`, error);
    }
  }
  if (typeof realm.requestAnimationFrame === 'function') {
    const original = realm.requestAnimationFrame;
    try {
      Object.defineProperty(realm, 'requestAnimationFrame', {
        configurable: false,
        writable: false,
        enumerable: true,
        value: function requestAnimationFrame(handler) {
          if (typeof handler !== 'function') {
            attempt(realm, 'string execution', 'requestAnimationFrame');
            return 0;
          }
          return original.call(realm, handler);
        },
      });
    } catch (error) {
      failed('wrapTimingFunctions', 'window.requestAnimationFrame', error);
    }
  }
  steps.push('wrapTimingFunctions');

  // Step 6: JSON without revivers and, unless the host needs them, replacer functions.
  try {
    const json = realm.JSON;
    const parse = json.parse;
    const stringify = json.stringify;
    Object.defineProperty(json, 'parse', {
      configurable: false,
      writable: false,
      value: function jsonParse(text, reviver) {
        if (reviver !== undefined) {
          attempt(realm, 'with reviver', 'JSON.parse');
          throw notAllowed();
        }
        return parse(text);
      },
    });
    Object.defineProperty(json, 'stringify', {
      configurable: false,
      writable: false,
      value: function jsonStringify(value, replacer, space) {
        if (typeof replacer === 'function' && !allowJsonReplacer) {
          attempt(realm, 'with replacer function', 'JSON.stringify');
          throw notAllowed();
        }
        return stringify(value, replacer, space);
      },
    });
    Object.freeze(json);
  } catch (error) {
    failed('blockJSONParsing', 'JSON', error);
  }
  steps.push('blockJSONParsing');
  if (allowJsonReplacer) steps.push('relax:allowJsonReplacer');

  if (doc) {
    // Step 7: frames, objects and embeds cannot be pointed anywhere.
    for (const typeName of EMBEDDING_TYPES) {
      const type = realm[typeName];
      if (!type) continue;
      for (const member of EMBEDDING_MEMBERS) {
        const target = `${typeName}.prototype.${member}`;
        try {
          let proto = type.prototype;
          let current;
          while (proto && !(current = Object.getOwnPropertyDescriptor(proto, member))) proto = Object.getPrototypeOf(proto);
          Object.defineProperty(type.prototype, member, {
            configurable: false,
            enumerable: current ? current.enumerable : false,
            get: current && current.get ? current.get : undefined,
            set() {
              attempt(realm, 'set', target);
              throw notAllowed();
            },
          });
        } catch (error) {
          failed('blockDangerousElements', target, error);
        }
      }
    }
    steps.push('blockDangerousElements');
  }

  // Step 8: a harmless "debugger" global and short call stacks.
  try {
    Object.defineProperty(realm, 'debugger', {
      configurable: false,
      writable: false,
      enumerable: false,
      value: function debuggerStatement() { attempt(realm, 'statement', 'debugger'); },
    });
    if ('stackTraceLimit' in realm.Error || typeof realm.Error.captureStackTrace === 'function') {
      realm.Error.stackTraceLimit = STACK_FRAMES;
    }
  } catch (error) {
    failed('disableDebugger', 'window.debugger', error);
  }
  steps.push('disableDebugger');

  // Step 9: millisecond readings of the clock in steps of 100 ms.
  try {
    const now = realm.Date.now;
    Object.defineProperty(realm.Date, 'now', {
      configurable: false,
      writable: false,
      value: function coarseNow() { return Math.floor(now() / TIME_STEP_MS) * TIME_STEP_MS; },
    });
  } catch (error) {
    failed('blockPerformanceAPIs', 'Date.now', error);
  }
  steps.push('blockPerformanceAPIs');

  // Step 10: randomness only from the cryptographic generator.
  try {
    Object.defineProperty(realm.Math, 'random', {
      configurable: false,
      writable: false,
      value: function random() {
        attempt(realm, 'call', 'Math.random');
        throw notAllowed('not allowed: use crypto.getRandomValues instead');
      },
    });
  } catch (error) {
    failed('blockMathRandom', 'Math.random', error);
  }
  steps.push('blockMathRandom');

  return { applied: true, steps, failures };
}
