import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createEventBus } from '../../src/services/event-bus.js';

test('prefix wildcards, sticky values and failing handlers', () => {
  const bus = createEventBus();
  const seen = [];
  bus.on('file:*', (value, topic) => seen.push(`${topic}=${value}`));
  bus.on('file:added', () => { throw new Error('handler fault'); });
  bus.on('file:added', (value) => seen.push(`exact=${value}`));
  const errors = [];
  const original = console.error;
  console.error = (...args) => errors.push(args);
  try { bus.emit('file:added', 1); } finally { console.error = original; }
  bus.emit('file', 2);
  assert.deepEqual(seen, ['file:added=1', 'exact=1']);
  assert.equal(errors.length, 1);

  bus.set('locale', 'fr');
  const sticky = [];
  bus.sticky('locale', (value) => sticky.push(value));
  bus.set('locale', 'en');
  assert.deepEqual(sticky, ['fr', 'en']);

  for (const pattern of ['*', 'a*', 'a:*:b', ':*']) assert.throws(() => bus.on(pattern, () => {}), new RegExp(pattern.replace(/\*/g, '\\*')));
  assert.throws(() => bus.emit('file:*'), { message: 'eventBus: wildcards not allowed in emit/set/clear topic: file:*' });
});
