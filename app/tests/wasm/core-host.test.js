// Where the page's conversions run, with the core of build/app/ and scripted
// stand-ins for the conversion worker: the page takes over when no worker
// starts, a worker gets the bytes handed over and answers in order, and a
// cancelled or crashed worker makes way for a fresh one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('../../..', import.meta.url).pathname;
const app = join(root, 'build/app');
const { createCoreHost } = await import(pathToFileURL(join(app, 'src/core/core-host.js')));
const { ModuleRuntime } = await import(pathToFileURL(join(app, 'src/runtime/module-runtime.js')));
const docx = readFileSync(join(root, 'ooxml/tests/fixtures/libreoffice-structure.docx'));
const wasmUrl = pathToFileURL(join(app, 'src/core/qor-core-wasm.wasm'));
const request = () => ({ name: 'a.docx', bytes: new Uint8Array(docx), convertedAt: '2026-01-05T10:00:00.000Z' });
const LOCKED = { applied: true, steps: ['freezePrototypes'], failures: [] };

// A worker that plays `script`: { start(worker), load(worker, message), convert(worker, message) }.
class ScriptedWorker extends EventTarget {
  constructor(script) {
    super();
    this.script = script;
    this.posted = [];
    this.terminated = false;
    queueMicrotask(() => script.start(this));
  }

  postMessage(message, transfer = []) {
    this.posted.push({ message, transfer });
    const handler = this.script[message.type];
    if (handler) queueMicrotask(() => handler(this, message));
  }

  terminate() {
    this.terminated = true;
  }

  send(data) {
    this.dispatchEvent(new MessageEvent('message', { data }));
  }

  fail(message) {
    const event = new Event('error', { cancelable: true });
    event.message = message;
    this.dispatchEvent(event);
  }
}

const healthy = (convert = () => {}) => ({
  start: (worker) => worker.send({ type: 'hello', sanity: LOCKED }),
  load: (worker) => worker.send({ type: 'ready' }),
  convert,
});

function hostWith(script) {
  const workers = [];
  const reports = [];
  const logs = [];
  const host = createCoreHost({
    runtime: new ModuleRuntime(),
    wasmUrl,
    workerUrl: 'core-worker.js',
    startWorker: () => {
      if (script === null) throw new ReferenceError('Worker is not defined');
      const worker = new ScriptedWorker(script);
      workers.push(worker);
      return worker;
    },
    onWorkerSanity: (report) => reports.push(report),
    onWorkerLog: (record) => logs.push(record),
  });
  return { host, workers, reports, logs };
}

test('when no worker starts, the page converts on its own thread', async (t) => {
  const cases = [
    ['no worker support', null],
    ['a worker without its lockdown', { start: (w) => w.send({ type: 'hello', sanity: { applied: false, reason: 'non-worker-realm', steps: [], failures: [] } }) }],
    ['a worker whose core cannot load', { ...healthy(), load: (w) => w.send({ type: 'unavailable', message: 'no memory' }) }],
    ['a worker script that fails', { start: (w) => w.fail('404') }],
  ];
  for (const [label, script] of cases) {
    await t.test(label, async () => {
      const { host, workers } = hostWith(script);
      const engine = await host.engine();
      assert.equal(engine.mode, 'page');
      for (const worker of workers) assert.equal(worker.terminated, true);
      const result = await engine.toMd(request());
      assert.match(result.markdown, /^---\n/);
      assert.match(result.html, /<h1/);
    });
  }
});

test('a worker gets the bytes handed over and its answers settle the conversions', async () => {
  const record = { ts: 1, lvl: 'warn', data: ['x'], stack: '' };
  const script = healthy((worker, { id, request: sent }) => {
    if (sent.name === 'bad.docx') worker.send({ type: 'failed', id, message: 'OPC: failed to unzip archive', code: 'E_ZIP' });
    else worker.send({ type: 'done', id, result: { markdown: `# ${sent.name}`, html: '<h1></h1>', assets: [] } });
  });
  const { host, workers, reports, logs } = hostWith({
    ...script,
    start: (worker) => {
      worker.send({ __fw: true, __type: 'log', msg: record });
      script.start(worker);
    },
  });
  const engine = await host.engine();
  assert.equal(engine.mode, 'worker');
  assert.deepEqual(reports, [LOCKED]);
  assert.deepEqual(logs, [record], 'the worker log reaches the page');
  assert.ok(workers[0].posted[0].message.module instanceof WebAssembly.Module, 'the compiled module goes to the worker');

  const sent = request();
  const { buffer } = sent.bytes;
  assert.equal((await engine.toMd(sent)).markdown, '# a.docx');
  const convert = workers[0].posted.find((post) => post.message.type === 'convert');
  assert.deepEqual(convert.transfer, [buffer]);
  await assert.rejects(engine.toMd({ ...request(), name: 'bad.docx' }), { message: 'OPC: failed to unzip archive', code: 'E_ZIP' });
  assert.equal(workers.length, 1);
});

test('cancel and a crash each end the conversion and the worker; the next runs in a fresh one', async () => {
  let answer = false;
  const { host, workers } = hostWith(healthy((worker, { id }) => {
    if (answer) worker.send({ type: 'done', id, result: { markdown: 'fresh', html: '', assets: [] } });
  }));
  const engine = await host.engine();

  const cancelled = engine.toMd(request());
  await new Promise((resolve) => setTimeout(resolve, 10));
  engine.cancel();
  await assert.rejects(cancelled, { cancelled: true });
  assert.equal(workers[0].terminated, true);

  const crashed = engine.toMd(request());
  await new Promise((resolve) => setTimeout(resolve, 10));
  workers[1].fail('out of memory');
  await assert.rejects(crashed, { message: 'out of memory' });
  assert.equal(workers[1].terminated, true);

  answer = true;
  assert.equal((await engine.toMd(request())).markdown, 'fresh');
  assert.equal(workers.length, 3);
  assert.equal(engine.mode, 'worker');
});
