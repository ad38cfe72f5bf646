// The boot script in a stand-in page (Node's vm): its steps, the launch queue
// holding launches until the page sets its consumer, and its refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const boot = readFileSync(new URL('../boot.js', import.meta.url), 'utf8');

// A page with the host bridge: "launch" requests are answered from `batches`,
// then left pending, as the host does until more files arrive.
function page({ info = { native: true, platform: 'linux', version: '2.0.0', shell: '0.1.0', channel: 'site' }, batches = [] } = {}) {
  const posted = [];
  const fetched = [];
  class Navigator {}
  Object.defineProperty(Navigator.prototype, 'serviceWorker', { get() { return undefined; }, configurable: true });
  const context = {
    Object, Array, Promise, TypeError, Error, String, Number, Navigator,
    navigator: new Navigator(),
    File: class { constructor(parts, name, opts) { Object.assign(this, { parts, name, ...opts }); } },
    fetch: async (url) => { fetched.push(url); return { ok: true, blob: async () => `bytes of ${url}` }; },
    webkit: { messageHandlers: { qor: { postMessage(message) {
      posted.push(message);
      if (message.cmd === 'launch' && batches.length > 0) return Promise.resolve({ files: batches.shift() });
      if (message.cmd === 'launch') return new Promise(() => {});
      return Promise.resolve(true);
    } } } },
  };
  context.globalThis = context;
  if (info) context.__qorNativeInfo = info;
  vm.createContext(context);
  const report = vm.runInContext(boot, context);
  return { context, posted, fetched, report };
}

const plain = (value) => JSON.parse(JSON.stringify(value));  // out of the vm's realm
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const file = (name) => ({ name, url: `qor://app/.launch/${name}`, type: '', size: 1, lastModified: 5 });

test('reports its steps in order and sets the host option', () => {
  const { context, report, posted } = page();
  assert.deepEqual(plain(report), { native: true, steps: ['fwSanity:allowJsonReplacer', 'serviceWorker:removed', 'launchQueue:native'] });
  assert.deepEqual(plain(posted), [{ cmd: 'launch' }, { cmd: 'boot', report: plain(report) }]);
  const option = Object.getOwnPropertyDescriptor(context, '__fwSanity');
  assert.equal(option.writable || option.configurable || option.enumerable, false);
  assert.ok(Object.isFrozen(option.value) && option.value.allowJsonReplacer === true);
});

test('does nothing outside the native host', () => {
  const { context, report } = page({ info: null });
  assert.deepEqual(plain(report), { native: false, steps: [] });
  assert.equal(context.launchQueue, undefined);
});

test('holds launches until the consumer is set, then delivers them oldest first', async () => {
  const { context, fetched } = page({ batches: [[file('a.docx'), file('b.pdf')], [file('c.odt')]] });
  await tick();
  await tick();
  const seen = [];
  context.launchQueue.setConsumer((launch) => seen.push(launch));
  assert.deepEqual(seen.map((l) => l.files.map((h) => h.name)), [['a.docx', 'b.pdf'], ['c.odt']]);
  assert.ok(Object.isFrozen(seen[0]) && Object.isFrozen(seen[0].files));
  const handle = seen[0].files[0];
  const first = await handle.getFile();
  assert.equal(await handle.getFile(), first);  // the bytes are fetched once
  assert.deepEqual(fetched, ['qor://app/.launch/a.docx']);
  assert.equal(first.name, 'a.docx');
});

test('refuses a consumer that is not a function, and cannot be replaced', () => {
  const { context } = page();
  assert.throws(() => context.launchQueue.setConsumer('x'), { message: 'launchQueue.setConsumer: the consumer must be a function' });
  const d = Object.getOwnPropertyDescriptor(context, 'launchQueue');
  assert.equal(d.writable || d.configurable, false);
  assert.equal(d.enumerable, true);
});
