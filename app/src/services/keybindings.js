// Keyboard shortcuts: combination parsing, contexts, priorities and chords.

const ALIASES = {
  esc: 'Escape', escape: 'Escape', return: 'Enter', enter: 'Enter', tab: 'Tab', space: 'Space',
  backspace: 'Backspace', del: 'Delete', delete: 'Delete', insert: 'Insert', home: 'Home', end: 'End',
  pageup: 'PageUp', pagedown: 'PageDown', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft',
  right: 'ArrowRight', arrowup: 'ArrowUp', arrowdown: 'ArrowDown', arrowleft: 'ArrowLeft', arrowright: 'ArrowRight',
};
const PUNCTUATION = { plus: 'Plus', minus: 'Minus', equal: 'Equal', equals: 'Equal', '-': 'Minus', '=': 'Equal' };
const PUNCTUATION_KEYS = new Set(['Plus', 'Minus', 'Equal']);
const NAMED = new Set([
  'Escape', 'Tab', 'Enter', 'Space', 'Backspace', 'Delete', 'Insert', 'Home', 'End', 'PageUp', 'PageDown',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
]);
const MODIFIERS = { ctrl: 'ctrl', shift: 'shift', alt: 'alt', meta: 'meta', cmd: 'meta', super: 'meta' };
const PRESSED_PUNCTUATION = { '+': 'Plus', '-': 'Minus', '=': 'Equal' };

function parseKey(part, segment) {
  const lower = part.toLowerCase();
  if (ALIASES[lower]) return ALIASES[lower];
  if (PUNCTUATION[lower]) return PUNCTUATION[lower];
  if (NAMED.has(part)) return part;
  if (/^[a-z0-9]$/i.test(part)) return lower;
  throw new Error(`keybindings: unknown key "${part}" in segment "${segment}"`);
}

function parseSegment(segment) {
  const combo = { modifiers: { ctrl: false, shift: false, alt: false, meta: false }, key: null };
  for (const part of segment.split('+')) {
    if (part === '') throw new Error(`keybindings: invalid combo segment "${segment}"`);
    const modifier = MODIFIERS[part.toLowerCase()];
    if (modifier) { combo.modifiers[modifier] = true; continue; }
    if (combo.key !== null) throw new Error(`keybindings: multiple non-modifier keys in segment "${segment}"`);
    combo.key = parseKey(part, segment);
  }
  if (combo.key === null) throw new Error(`keybindings: no key specified in segment "${segment}"`);
  if (combo.modifiers.shift && PUNCTUATION_KEYS.has(combo.key)) {
    throw new Error(`keybindings: Shift cannot qualify punctuation key "${combo.key}" in segment "${segment}"`);
  }
  return combo;
}

// A combination text as a list of segments (one for a plain combination).
export function parseCombo(text) {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (trimmed === '') throw new Error('keybindings: combo must be a non-empty string');
  return trimmed.split(/\s+/).map(parseSegment);
}

// The key name of a press, independent of the keyboard layout for letters and digits.
export function pressedKey(event) {
  const key = event.key || '';
  if (NAMED.has(key)) return key;
  if (key === ' ') return 'Space';
  if (ALIASES[key.toLowerCase()]) return ALIASES[key.toLowerCase()];
  const code = event.code || '';
  // The physical key names punctuation, so Shift+= still reads as Equal.
  if (code === 'Equal' || code === 'Minus') return code;
  if (PRESSED_PUNCTUATION[key]) return PRESSED_PUNCTUATION[key];
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  return key.length === 1 ? key.toLowerCase() : key;
}

export function pressMatches(event, combo) {
  const altGr = typeof event.getModifierState === 'function' && event.getModifierState('AltGraph');
  const key = pressedKey(event);
  const m = combo.modifiers;
  if ((event.ctrlKey || altGr) !== m.ctrl) return false;
  if (!PUNCTUATION_KEYS.has(combo.key) && event.shiftKey !== m.shift) return false;
  if ((event.altKey || altGr) !== m.alt) return false;
  if (Boolean(event.metaKey) !== m.meta) return false;
  return key === combo.key;
}

export function createKeybindings({ target = globalThis.document, chordTimeout = 1500, bus = null } = {}) {
  let bindings = [];
  const contexts = [];
  let order = 0;
  let pending = null;
  let attached = false;

  const currentContext = () => (contexts.length ? contexts[contexts.length - 1] : null);
  const inContext = (b) => (b.context || null) === currentContext();
  const cancelChord = () => {
    if (pending) clearTimeout(pending.timer);
    pending = null;
  };
  const run = (binding, event) => {
    if (binding.preventDefault) event.preventDefault();
    try { binding.action(event); } catch (error) { console.error('keybindings: action failed', binding.combo, error); }
    if (bus) bus.emit('keybindings:matched', { combo: binding.combo, context: binding.context });
  };
  const best = (candidates) => {
    const top = Math.max(...candidates.map((b) => b.priority));
    return candidates.filter((b) => b.priority === top).sort((a, b) => a.order - b.order);
  };

  const onKey = (event) => {
    if (pending) {
      const step = pending.step;
      clearTimeout(pending.timer);
      const advancing = pending.candidates.filter((b) => pressMatches(event, b.segments[step]));
      if (advancing.length > 0) {
        const complete = advancing.filter((b) => b.segments.length === step + 1);
        const incomplete = advancing.filter((b) => b.segments.length > step + 1);
        if (complete.length > 0) {
          pending = null;
          const [winner] = best(complete);
          if (!event.repeat || winner.repeat) run(winner, event);
        } else {
          pending = { candidates: incomplete, step: step + 1, timer: setTimeout(cancelChord, chordTimeout) };
          event.preventDefault();
        }
        return;
      }
      pending = null;
    }
    const active = bindings.filter(inContext);
    const chordStarts = active.filter((b) => b.segments.length > 1 && pressMatches(event, b.segments[0]));
    if (chordStarts.length > 0) {
      pending = { candidates: chordStarts, step: 1, timer: setTimeout(cancelChord, chordTimeout) };
      event.preventDefault();
      return;
    }
    const singles = active.filter((b) => b.segments.length === 1 && pressMatches(event, b.segments[0]))
      .filter((b) => !event.repeat || b.repeat);
    if (singles.length > 0) for (const binding of best(singles)) run(binding, event);
  };

  const unbindOne = (binding) => { bindings = bindings.filter((b) => b !== binding); };
  const bind = (combo, action, { context = null, priority = 0, preventDefault = true, repeat = false } = {}) => {
    if (typeof combo !== 'string') throw new Error('keybindings.bind: combo must be a string');
    if (typeof action !== 'function') throw new Error('keybindings.bind: fn must be a function');
    const binding = { combo, segments: parseCombo(combo), action, context, priority, preventDefault, repeat, order: order++ };
    bindings.push(binding);
    return () => unbindOne(binding);
  };
  const detach = () => {
    if (attached) target.removeEventListener('keydown', onKey);
    attached = false;
    cancelChord();
  };

  return {
    bind,
    unbind(combo, action) {
      bindings = bindings.filter((b) => b.combo !== combo || (action && b.action !== action));
    },
    pushContext(name) { contexts.push(name); },
    popContext() {
      if (contexts.length === 0) throw new Error('keybindings: context stack underflow');
      return contexts.pop();
    },
    currentContext: () => [...contexts],
    list: () => bindings.map(({ combo, context, priority, preventDefault, repeat }) => ({ combo, context, priority, preventDefault, repeat })),
    match: (event) => bindings.filter((b) => pressMatches(event, b.segments[0])),
    attach() {
      if (!attached) target.addEventListener('keydown', onKey);
      attached = true;
    },
    detach,
    dispose() {
      detach();
      bindings = [];
      contexts.length = 0;
    },
    scope() {
      const removers = [];
      return {
        bind(...args) { const remove = bind(...args); removers.push(remove); return remove; },
        dispose() { for (const remove of removers.splice(0)) remove(); },
      };
    },
  };
}

export const keybindingsModule = {
  name: 'keybindings',
  version: '1.0.0',
  type: 'fw.dom.utils',
  dependencies: ['events', 'eventBus'],
  factory: (events, eventBus) => ({
    parse: parseCombo,
    create: (options = {}) => createKeybindings({ bus: eventBus.create(), ...options }),
  }),
};
