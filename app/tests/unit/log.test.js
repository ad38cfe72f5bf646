import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installLog, transferableRecord } from '../../src/runtime/log.js';
import { applyLockdown } from '../../sanity/lockdown.js';

// A realm with an engine console that remembers what reached it.
function realm() {
  const reached = [];
  const engine = {};
  for (const lvl of ['log', 'info', 'warn', 'error', 'debug']) engine[lvl] = (...args) => reached.push([lvl, ...args]);
  return { reached, global: { console: engine } };
}

test('records every call, reaches the engine only in native mode, and locks the console', () => {
  const { reached, global } = realm();
  const log = installLog(global);
  global.console.info('one', 2);
  global.console.error(new Error('boom'));
  const records = log.get();
  assert.deepEqual(records.map((r) => [r.lvl, r.data.length]), [['info', 2], ['error', 1]]);
  assert.deepEqual(records[0].data, ['one', 2]);
  assert.equal(typeof records[0].ts, 'number');
  assert.match(records[0].stack, /log\.test\.js/);
  assert.deepEqual(reached, []);

  assert.equal(log.native(true), true);
  global.console.log('through');
  assert.deepEqual(reached, [['log', 'through']]);
  log.native(false);

  const slot = Object.getOwnPropertyDescriptor(global, 'console');
  assert.deepEqual([slot.writable, slot.enumerable, slot.configurable], [false, false, false]);
  global.console.log = () => {};
  assert.equal(typeof global.console.log, 'function');
  assert.equal(log.get().at(-1).data[0], 'Attempt to modify console');
  log.clear();
  assert.deepEqual(log.get(), []);
});

test('the ring buffer keeps the newest records; setLen takes 1 to 65536 only', () => {
  const { global } = realm();
  const log = installLog(global);
  for (let i = 0; i < 1030; i++) global.console.log(i);
  assert.equal(log.get().length, 1024);
  assert.equal(log.get()[0].data[0], 6);
  for (const bad of [0, -1, 65537, 2.5, '3', NaN]) log.setLen(bad);
  assert.equal(log.get().length, 1024);
  log.setLen(3);
  assert.deepEqual(log.get().map((r) => r.data[0]), [1027, 1028, 1029]);
  global.console.log('next');
  assert.deepEqual(log.get().map((r) => r.data[0]), [1028, 1029, 'next']);
  log.setLen(65536);
});

test('subscribe: one subscriber, failures swallowed, unsubscribing once', () => {
  const { global } = realm();
  const log = installLog(global);
  const seen = [];
  const stop = log.subscribe((record) => {
    seen.push(record.data[0]);
    throw new Error('subscriber fault');
  });
  assert.throws(() => log.subscribe(() => {}), { message: 'logger: subscriber already registered' });
  assert.throws(() => log.subscribe('no'), { message: 'logger: fn must be a function' });
  global.console.warn('a');
  stop();
  stop();
  global.console.warn('b');
  assert.deepEqual(seen, ['a']);
  assert.equal(log.get().length, 2);
  const again = [];
  log.subscribe((record) => again.push(record.data[0]));
  global.console.warn('c');
  assert.deepEqual(again, ['c']);
});

test('a second log joins the wrapper; a locked engine console is left alone', () => {
  const { global } = realm();
  const first = installLog(global);
  const wrapper = global.console;
  const second = installLog(global);
  assert.equal(global.console, wrapper);
  global.console.log('both');
  assert.equal(first.get().length, 1);
  assert.equal(second.get().length, 1);

  const locked = realm();
  Object.defineProperty(locked.global, 'console', { value: locked.global.console, writable: false, configurable: false });
  const log = installLog(locked.global);
  locked.global.console.log('direct');
  assert.deepEqual(locked.reached, [['log', 'direct']]);
  assert.deepEqual(log.get(), []);
  assert.equal(log.native(true), false);
});

test('the lockdown refuses a realm without a window and a document', () => {
  for (const realmLike of [{}, { window: {} }, { document: {} }]) {
    assert.deepEqual(applyLockdown(realmLike), { applied: false, reason: 'non-browser-realm', steps: [], failures: [] });
  }
});

test('a worker record becomes plain data the page can receive and append', () => {
  const loop = { name: 'loop' };
  loop.self = loop;
  const shared = [1];
  const record = {
    ts: 1, lvl: 'warn', stack: 'at x',
    data: [12n, Symbol('s'), function named() {}, () => {}, new TypeError('bad'), new Map([['k', 1n]]),
      new Set(['v']), loop, [shared, shared], undefined, null, 'text'],
  };
  const plain = transferableRecord(record);
  assert.deepEqual({ ...plain, data: plain.data.filter((_, i) => i !== 4) }, {
    ts: 1, lvl: 'warn', stack: 'at x',
    data: ['12n', 'Symbol(s)', '[Function named]', '[Function anonymous]', { __type: 'Map', value: [['k', '1n']] }, { __type: 'Set', value: ['v'] },
      { name: 'loop', self: '[Circular]' }, [[1], '[Circular]'], undefined, null, 'text'],
  });
  assert.deepEqual({ ...plain.data[4], stack: typeof plain.data[4].stack }, { name: 'TypeError', message: 'bad', stack: 'string' });
  assert.doesNotThrow(() => structuredClone(plain));

  const { global } = realm();
  const log = installLog(global);
  log.append(plain);
  assert.deepEqual(log.get(), [plain]);
});
