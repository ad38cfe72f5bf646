import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createKeybindings, parseCombo } from '../../src/services/keybindings.js';
import { createEventBus } from '../../src/services/event-bus.js';

class FakeTarget {
  constructor() { this.listeners = []; }
  addEventListener(type, fn) { this.listeners.push(fn); }
  removeEventListener(type, fn) { this.listeners = this.listeners.filter((l) => l !== fn); }
  press(init) {
    const event = { ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, repeat: false, prevented: false, ...init };
    event.preventDefault = () => { event.prevented = true; };
    for (const l of this.listeners) l(event);
    return event;
  }
}

test('combination parsing and its faults', () => {
  assert.deepEqual(parseCombo('Ctrl+Shift+S'), [{ modifiers: { ctrl: true, shift: true, alt: false, meta: false }, key: 's' }]);
  assert.equal(parseCombo('cmd+esc')[0].key, 'Escape');
  assert.equal(parseCombo('F1')[0].key, 'F1');
  assert.equal(parseCombo('g g').length, 2);
  const faults = [
    ['', 'keybindings: combo must be a non-empty string'],
    ['ctrl+', 'keybindings: invalid combo segment "ctrl+"'],
    ['a+b', 'keybindings: multiple non-modifier keys in segment "a+b"'],
    ['f1', 'keybindings: unknown key "f1" in segment "f1"'],
    ['shift+equal', 'keybindings: Shift cannot qualify punctuation key "Equal" in segment "shift+equal"'],
    ['ctrl+shift', 'keybindings: no key specified in segment "ctrl+shift"'],
  ];
  for (const [combo, message] of faults) assert.throws(() => parseCombo(combo), { message }, combo);
});

test('matching: exact modifiers, layout-independent letters, Shift ignored for punctuation', () => {
  const target = new FakeTarget();
  const keys = createKeybindings({ target });
  const runs = [];
  keys.bind('ctrl+s', () => runs.push('save'));
  keys.bind('ctrl+equal', () => runs.push('zoom'));
  keys.attach();
  target.press({ key: 's', code: 'KeyS', ctrlKey: true, altKey: true });
  target.press({ key: 'S', code: 'KeyS', ctrlKey: true, shiftKey: true });
  assert.deepEqual(runs, []);
  const event = target.press({ key: 'ы', code: 'KeyS', ctrlKey: true });
  assert.equal(event.prevented, true);
  target.press({ key: '+', code: 'Equal', ctrlKey: true, shiftKey: true });
  assert.deepEqual(runs, ['save', 'zoom']);
  keys.detach();
  target.press({ key: 's', code: 'KeyS', ctrlKey: true });
  assert.equal(runs.length, 2);
});

test('chords win over single keys; equal priorities both run; contexts scope bindings', async () => {
  const target = new FakeTarget();
  const bus = createEventBus();
  const matched = [];
  bus.on('keybindings:matched', (m) => matched.push(m.combo));
  const keys = createKeybindings({ target, chordTimeout: 50, bus });
  const runs = [];
  keys.bind('g', () => runs.push('g'));
  keys.bind('g g', () => runs.push('gg'));
  keys.bind('x', () => runs.push('x1'));
  keys.bind('x', () => runs.push('x2'));
  keys.bind('escape', () => runs.push('esc'), { context: 'dialog' });
  keys.attach();
  target.press({ key: 'g', code: 'KeyG' });
  assert.deepEqual(runs, []);
  target.press({ key: 'g', code: 'KeyG' });
  target.press({ key: 'x', code: 'KeyX' });
  target.press({ key: 'Escape' });
  keys.pushContext('dialog');
  target.press({ key: 'Escape' });
  target.press({ key: 'x', code: 'KeyX', repeat: true });
  assert.deepEqual(runs, ['gg', 'x1', 'x2', 'esc']);
  assert.deepEqual(matched, ['g g', 'x', 'x', 'escape']);
  keys.popContext();
  assert.throws(() => keys.popContext(), { message: 'keybindings: context stack underflow' });
  keys.dispose();
});
