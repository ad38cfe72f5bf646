// The page's module runtime, with the cases of the library's C++ runtime tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ModuleRuntime, compareVersions } from '../../src/runtime/module-runtime.js';

// A definition whose instance remembers its tag and its dependencies.
function define({ name, version, type, dependencies, deps, tag, calls }) {
  const def = { name, factory: (...resolved) => {
    if (calls) calls.count += 1;
    return { tag: tag ?? `${name}@${version ?? '0.0.0'}`, deps: resolved };
  } };
  if (version !== undefined) def.version = version;
  if (type !== undefined) def.type = type;
  if (dependencies !== undefined) def.dependencies = dependencies;
  if (deps !== undefined) def.deps = deps;
  return def;
}

const counter = () => ({ count: 0 });
const keysOf = (rt, filter) => rt.snapshot(filter).map((s) => `${s.name}@${s.version}`);
const messageOf = (fn) => {
  try {
    fn();
  } catch (error) {
    return error.message;
  }
  return '';
};

test('compareVersions: the precedence list is strictly increasing', () => {
  const ordered = [
    '0.0.0', '0.0.1', '0.1.0', '0.9.99', '1.0.0-0', '1.0.0-2', '1.0.0-10', '1.0.0-alpha', '1.0.0-alpha.1',
    '1.0.0-alpha.beta', '1.0.0-beta', '1.0.0-beta.2', '1.0.0-beta.11', '1.0.0-rc.1', '1.0.0', '1.9.0', '1.10.0',
    '2.0.0', '18446744073709551616.0.0',
  ];
  for (let i = 0; i < ordered.length; i++) {
    for (let j = 0; j < ordered.length; j++) {
      const expected = i < j ? -1 : i > j ? 1 : 0;
      assert.equal(compareVersions(ordered[i], ordered[j]), expected, `${ordered[i]} vs ${ordered[j]}`);
    }
  }
});

test('compareVersions: edge cases', () => {
  const cases = [
    ['1.0.0+x', '1.0.0', 0],
    ['1.0.0-alpha+001', '1.0.0-alpha+002', 0],
    ['1.0.0-rc.1+build', '1.0.0', -1],
    ['1', '1.0.0', 0],
    ['1.x.0', '1.0.0', 0],
    ['1.0.0-', '1.0.0', 0],
    ['1.0.0-alpha-2', '1.0.0-alpha-10', 1],
    ['1.0.0-99999999999999999999', '1.0.0-100000000000000000000', -1],
    ['1.0.0-007', '1.0.0-7', 0],
    ['1.0.0-9', '1.0.0-a', -1],
    ['1.0.0-B', '1.0.0-a', -1],
    ['1.0.0-a.b.c', '1.0.0-a.b', 1],
  ];
  for (const [a, b, expected] of cases) {
    assert.equal(compareVersions(a, b), expected, `${a} vs ${b}`);
    assert.equal(compareVersions(b, a), expected === 0 ? 0 : -expected, `${b} vs ${a}`);
  }
});

test('register refuses malformed versions and types and changes nothing', () => {
  for (const version of ['01.0.0', '1.0', '1.0.0.0', '1.00.0', 'v1.0.0', '', '1.0.0-', '1.0.0+', '1.0.0-a b',
    '1.0.0+a+b', '1.0.0\n', '-1.0.0']) {
    const rt = new ModuleRuntime();
    assert.equal(messageOf(() => rt.register(define({ name: 'm', version }))),
      `Invalid version "${version}" for module "m"`);
    assert.equal(rt.has('m'), false);
  }
  for (const type of ['fw.Io', 'ext.io', 'fw', 'fw.', 'fw.1x', 'FW.io', 'fw..x', 'fw.io-x', 'lib.x y']) {
    const rt = new ModuleRuntime();
    assert.equal(messageOf(() => rt.register(define({ name: 'm', type }))), `Invalid type "${type}" for module "m"`);
    assert.equal(rt.has('m'), false);
  }
});

test('register accepts well-formed versions, types and untyped definitions', () => {
  const rt = new ModuleRuntime();
  for (const version of ['0.0.0', '1.0.0-alpha.1', '1.0.0+build.5', '10.20.30-rc-1+x-y.z', '1.0.0-0A.is.legal']) {
    rt.register(define({ name: 'v', version }));
  }
  for (const type of ['fw.io.compress', 'sd.x', 'sde.x', 'sdc.x', 'lib.a_b.c9', 'app.x.']) {
    rt.register(define({ name: `t${type}`, type }));
  }
  rt.register(define({ name: 'untyped' }));
  assert.equal(rt.snapshot().length, 12);
});

test('register refuses incomplete definitions', () => {
  const rt = new ModuleRuntime();
  assert.equal(messageOf(() => rt.register(null)), 'Invalid module definition');
  assert.equal(messageOf(() => rt.register(define({ name: '' }))), 'Invalid module definition');
  assert.equal(messageOf(() => rt.register({ name: 'x' })), 'Invalid module definition');
});

test('latest is the highest version and re-registering replaces it', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'm', version: '1.0.0', tag: 'first' })).register(define({ name: 'm', version: '0.9.0' }));
  assert.equal(rt.resolve('m').tag, 'first');
  rt.register(define({ name: 'm', version: '1.0.0', tag: 'second' }));
  assert.equal(rt.resolve('m').tag, 'first', 'the cached instance survives re-registration');
  const fresh = new ModuleRuntime();
  fresh.register(define({ name: 'm', version: '1.0.0', tag: 'first' }))
    .register(define({ name: 'm', version: '1.0.0', tag: 'second' }));
  assert.equal(fresh.resolve('m').tag, 'second');
  assert.equal(fresh.snapshot().length, 1);
});

test('build data is a version of its own and equal precedence takes over latest', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'm', version: '1.0.0' })).register(define({ name: 'm', version: '1.0.0+x' }));
  assert.ok(rt.has('m', '1.0.0'));
  assert.ok(rt.has('m', '1.0.0+x'));
  assert.equal(rt.resolve('m').tag, 'm@1.0.0+x');
});

test('registerDeep registers dependencies first and repeated names once', () => {
  const a = define({ name: 'a' });
  const a2 = define({ name: 'a', version: '2.0.0' });
  const b = define({ name: 'b', dependencies: ['a'], deps: [a] });
  const c = define({ name: 'c', dependencies: ['a', 'b'], deps: [a2, b] });
  const incomplete = { name: 'broken' };
  const d = define({ name: 'd', dependencies: ['b', 'a', 'c'], deps: [b, a, c, incomplete] });
  const rt = new ModuleRuntime();
  rt.registerDeep(d);
  assert.deepEqual(keysOf(rt), ['a@0.0.0', 'b@0.0.0', 'c@0.0.0', 'd@0.0.0']);
  assert.equal(rt.has('a', '2.0.0'), false);
  assert.equal(rt.has('broken'), false);
});

test('registerAllDeep leaves registered versions alone and walks each element afresh', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'a', tag: 'registered' }));
  const a = define({ name: 'a', tag: 'walked' });
  rt.registerAllDeep([define({ name: 'b', dependencies: ['a'], deps: [a] }),
    define({ name: 'c', dependencies: ['a'], deps: [a] })]);
  assert.deepEqual(keysOf(rt), ['a@0.0.0', 'b@0.0.0', 'c@0.0.0']);
  assert.equal(rt.resolve('a').tag, 'registered');
});

test('resolve caches and shares instances; isolation builds afresh', () => {
  const calls = counter();
  const baseCalls = counter();
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'base', calls: baseCalls }))
    .register(define({ name: 'left', dependencies: ['base'] }))
    .register(define({ name: 'right', dependencies: ['base'] }))
    .register(define({ name: 'top', dependencies: ['left', 'right'], calls }));
  const top = rt.resolve('top');
  assert.equal(rt.resolve('top'), top);
  assert.equal(calls.count, 1);
  assert.equal(baseCalls.count, 1);
  assert.deepEqual(top.deps.map((d) => d.tag), ['left@0.0.0', 'right@0.0.0']);

  const isolated = rt.resolve('top', { isolation: true });
  assert.notEqual(isolated, top);
  assert.notEqual(rt.resolve('top', { isolation: true }), isolated);
  assert.equal(calls.count, 3);
  assert.equal(baseCalls.count, 5, 'isolation caches nothing, not even within one resolution');
  assert.equal(rt.resolve('top'), top);
});

test("resolve uses the caller's instance table", () => {
  const calls = counter();
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'a', calls })).register(define({ name: 'b', dependencies: ['a'] }));
  const mine = new Map();
  const b = rt.resolve('b', { instances: mine });
  assert.equal(rt.resolve('b', { instances: mine }), b);
  assert.deepEqual([...mine.keys()].sort(), ['a@0.0.0', 'b@0.0.0']);
  assert.equal(mine.get('b@0.0.0'), b);
  for (const s of rt.snapshot()) assert.equal(s.instantiated, false);

  const record = {};
  assert.notEqual(rt.resolve('b', { instances: record }), b);
  assert.deepEqual(Object.keys(record).sort(), ['a@0.0.0', 'b@0.0.0']);
  assert.notEqual(rt.resolve('b'), b);
  assert.equal(calls.count, 3);
});

test('versioned specifiers and the version option', () => {
  const rt = new ModuleRuntime();
  for (const version of ['1.0.0', '2.0.0', '3.0.0']) rt.register(define({ name: 'm', version }));
  rt.register(define({ name: '@scope/pkg' })).register(define({ name: '@scope/pkg', version: '1.2.3' }));

  assert.equal(rt.resolve('m').tag, 'm@3.0.0');
  assert.equal(rt.resolve('m@2.0.0').tag, 'm@2.0.0');
  assert.equal(rt.resolve('m', { version: '1.0.0' }).tag, 'm@1.0.0');
  assert.equal(rt.resolve('m@2.0.0', { version: '1.0.0' }).tag, 'm@2.0.0', "the specifier's version wins");
  assert.equal(rt.resolve('@scope/pkg').tag, '@scope/pkg@1.2.3');
  assert.equal(rt.resolve('@scope/pkg@0.0.0').tag, '@scope/pkg@0.0.0');

  assert.equal(messageOf(() => rt.resolve('m@4.0.0')), 'Module not found: m@4.0.0');
  assert.equal(messageOf(() => rt.resolve('m', { version: '9.0.0' })), 'Module not found: m@9.0.0');
  assert.equal(messageOf(() => rt.resolve('nothing')), 'Module not found: nothing');
  assert.equal(messageOf(() => rt.resolve('nothing@1.0.0')), 'Module not found: nothing');
});

test('the version option binds only the named module', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'dep', version: '1.0.0' }))
    .register(define({ name: 'top', version: '1.0.0', dependencies: ['dep'] }));
  assert.equal(rt.resolve('top', { version: '1.0.0' }).deps[0].tag, 'dep@1.0.0');
});

test('a missing dependency fails at resolution, not registration', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'reader', dependencies: ['zip'] }));
  assert.equal(messageOf(() => rt.resolve('reader')), 'Module not found: zip');
  assert.equal(messageOf(() => rt.register(define({ name: 'other', dependencies: ['reader@2.0.0'] })).resolve('other')),
    'Module not found: reader@2.0.0');
});

test('a failed factory caches nothing', () => {
  let attempts = 0;
  const rt = new ModuleRuntime();
  rt.register({ name: 'flaky', factory: () => {
    attempts += 1;
    if (attempts === 1) throw new Error('not yet');
    return { tag: 'ok' };
  } });
  assert.equal(messageOf(() => rt.resolve('flaky')), 'not yet');
  assert.equal(rt.snapshot()[0].instantiated, false);
  assert.equal(rt.resolve('flaky').tag, 'ok');
  assert.equal(attempts, 2);
});

test('a dependency cycle fails with its path, also through a factory that resolves', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'entry', dependencies: ['a'] }))
    .register(define({ name: 'a', dependencies: ['b'] }))
    .register(define({ name: 'b', dependencies: ['a'] }))
    .register(define({ name: 'self', dependencies: ['self'] }))
    .register(define({ name: 'v', version: '1.0.0', dependencies: ['w'] }))
    .register(define({ name: 'w', dependencies: ['v@1.0.0'] }));
  assert.equal(messageOf(() => rt.resolve('entry')), 'Module dependency cycle: a -> b -> a');
  assert.equal(messageOf(() => rt.resolve('b')), 'Module dependency cycle: b -> a -> b');
  assert.equal(messageOf(() => rt.resolve('self', { isolation: true })), 'Module dependency cycle: self -> self');
  assert.equal(messageOf(() => rt.resolve('v')), 'Module dependency cycle: v@1.0.0 -> w -> v@1.0.0');
  assert.equal(messageOf(() => rt.serialize(['entry'])), 'Module dependency cycle: a -> b -> a');

  rt.register({ name: 'loop', factory: () => rt.resolve('loop') });
  assert.equal(messageOf(() => rt.resolve('loop')), 'Module dependency cycle: loop -> loop');
  rt.register(define({ name: 'fine' }));
  assert.equal(rt.resolve('fine').tag, 'fine@0.0.0', 'the runtime is usable afterwards');
});

test('resolveAll gives one member per specifier', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'a' })).register(define({ name: 'b', version: '1.0.0' }));
  const all = rt.resolveAll(['b@1.0.0', 'a', 'b@1.0.0']);
  assert.deepEqual(Object.keys(all), ['b@1.0.0', 'a']);
  assert.equal(all['b@1.0.0'].tag, 'b@1.0.0');
  assert.equal(all.a, rt.resolve('a'));
});

test('list and snapshot follow registration order and filters', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'zip', version: '1.0.0', type: 'fw.io.compress' }))
    .register(define({ name: 'xml', version: '1.0.0', type: 'fw.io' }))
    .register(define({ name: 'docx', dependencies: ['zip', 'xml'] }))
    .register(define({ name: 'zip', version: '0.5.0', type: 'fw.io.compress' }));
  rt.resolve('zip');

  assert.deepEqual(keysOf(rt), ['zip@1.0.0', 'zip@0.5.0', 'xml@1.0.0', 'docx@0.0.0']);
  assert.deepEqual(keysOf(rt, { type: 'fw.io.' }), ['zip@1.0.0', 'zip@0.5.0']);
  assert.deepEqual(keysOf(rt, { type: 'fw.io' }), ['xml@1.0.0']);
  assert.deepEqual(keysOf(rt, { type: 'fw.' }), ['zip@1.0.0', 'zip@0.5.0', 'xml@1.0.0']);
  assert.deepEqual(keysOf(rt, { name: 'zip', version: '0.5.0' }), ['zip@0.5.0']);
  assert.deepEqual(keysOf(rt, { version: '1.0.0' }), ['zip@1.0.0', 'xml@1.0.0']);

  const snaps = rt.snapshot();
  assert.equal(snaps[0].latest, true);
  assert.equal(snaps[0].instantiated, true);
  assert.equal(snaps[1].latest, false);
  assert.equal(snaps[1].instantiated, false);
  assert.equal(snaps[3].type, null);
  assert.deepEqual(snaps[3].dependencies, ['zip', 'xml']);
  assert.ok(Object.isFrozen(snaps) && Object.isFrozen(snaps[0]) && Object.isFrozen(snaps[3].dependencies));

  const defs = rt.list({ name: 'docx' });
  assert.equal(defs.length, 1);
  assert.equal(defs[0].name, 'docx');
  assert.equal(defs[0].version, undefined);
  assert.ok(Object.isFrozen(defs[0]) && Object.isFrozen(defs[0].dependencies));

  assert.ok(rt.has('zip'));
  assert.ok(rt.has('zip', '0.5.0'));
  assert.equal(rt.has('zip', '2.0.0'), false);
  assert.equal(rt.has('zip@1.0.0'), false, 'has takes a name, not a specifier');
  assert.deepEqual(rt.context, {});
});

test('unregister falls back to the greatest remaining version and keeps instances', () => {
  const rt = new ModuleRuntime();
  for (const version of ['1.0.0', '3.0.0', '2.0.0', '2.0.0-rc.1']) rt.register(define({ name: 'm', version }));
  assert.equal(rt.unregister('m@3.0.0'), true);
  assert.equal(rt.resolve('m').tag, 'm@2.0.0');
  assert.equal(rt.unregister('m', '2.0.0'), true);
  assert.equal(rt.resolve('m').tag, 'm@2.0.0-rc.1');
  assert.equal(rt.unregister('m@9.9.9'), false);
  assert.equal(rt.unregister('nothing'), false);
  assert.equal(rt.unregister('m@1.0.0'), true);
  assert.equal(rt.unregister('m@2.0.0-rc.1'), true);
  assert.equal(rt.has('m'), false, 'the last version takes the name with it');

  rt.register(define({ name: 'n', version: '1.0.0' })).register(define({ name: 'n', version: '2.0.0' }));
  const cached = rt.resolve('n');
  assert.equal(rt.unregister('n'), true);
  assert.equal(rt.has('n'), false);
  assert.equal(messageOf(() => rt.resolve('n')), 'Module not found: n');
  rt.register(define({ name: 'n', version: '2.0.0' }));
  assert.equal(rt.resolve('n'), cached, 'definitions only are removed');
});

test('invalidate with cascade drops dependents and returns dehydrated state', () => {
  const viewCalls = counter();
  const rt = new ModuleRuntime();
  rt.register({ name: 'store', factory: () => ({ count: 0, dehydrate() { return { count: this.count }; } }) })
    .register(define({ name: 'view', dependencies: ['store'], calls: viewCalls }))
    .register(define({ name: 'page', dependencies: ['view'] }))
    .register(define({ name: 'idle', dependencies: ['store'] }))
    .register(define({ name: 'other' }));
  rt.resolve('store').count = 5;
  const page = rt.resolve('page');
  rt.resolve('other');

  const result = rt.invalidate('store', { cascade: true });
  assert.deepEqual(result.invalidated, ['store@0.0.0', 'view@0.0.0', 'page@0.0.0']);
  assert.deepEqual(result.state, { 'store@0.0.0': { count: 5 } });
  assert.ok(Object.isFrozen(result));

  assert.equal(rt.resolve('store').count, 0);
  assert.notEqual(rt.resolve('page'), page);
  assert.equal(viewCalls.count, 2);
  assert.equal(rt.snapshot({ name: 'other' })[0].instantiated, true);

  assert.deepEqual(rt.invalidate('store').invalidated, ['store@0.0.0']);
  assert.equal(rt.snapshot({ name: 'view' })[0].instantiated, true, 'without cascade only the target goes');
});

test('invalidate follows versions and pinned dependencies', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'a', version: '1.0.0' }))
    .register(define({ name: 'a', version: '2.0.0' }))
    .register(define({ name: 'old', dependencies: ['a@1.0.0'] }))
    .register(define({ name: 'new', dependencies: ['a'] }));
  rt.resolve('old');
  rt.resolve('new');
  assert.deepEqual(rt.invalidate('a@2.0.0', { cascade: true }).invalidated, ['a@2.0.0', 'new@0.0.0']);
  rt.resolve('new');
  assert.deepEqual(rt.invalidate('a@1.0.0', { cascade: true }).invalidated, ['a@1.0.0', 'old@0.0.0']);
  rt.resolve('old');
  assert.deepEqual(rt.invalidate('a', { cascade: true }).invalidated,
    ['a@1.0.0', 'a@2.0.0', 'old@0.0.0', 'new@0.0.0']);
  assert.deepEqual(rt.invalidate('a').invalidated, []);
  assert.equal(messageOf(() => rt.invalidate('a@3.0.0')), 'Module not found: a@3.0.0');
  assert.equal(messageOf(() => rt.invalidate('zzz')), 'Module not found: zzz');
});

test('never-swap holds also through cascade', () => {
  assert.deepEqual(ModuleRuntime.NEVER_SWAP, ['signal']);
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'base' }))
    .register(define({ name: 'signal', dependencies: ['base'] }))
    .register(define({ name: 'ui', dependencies: ['signal'] }));
  const ui = rt.resolve('ui');
  const message = 'Module "signal" is in the never-swap set and cannot be invalidated';
  assert.equal(messageOf(() => rt.invalidate('signal')), message);
  assert.equal(messageOf(() => rt.invalidate('base', { cascade: true })), message);
  for (const s of rt.snapshot()) assert.equal(s.instantiated, true, `${s.name} was dropped`);
  assert.equal(rt.resolve('ui'), ui);
  assert.deepEqual(rt.invalidate('ui', { cascade: true }).invalidated, ['ui@0.0.0']);
  assert.deepEqual(rt.invalidate('base').invalidated, ['base@0.0.0']);
});

test('serialize lists dependencies first with pinned versions', () => {
  const rt = new ModuleRuntime();
  rt.register(define({ name: 'zip', version: '1.0.0' }))
    .register(define({ name: 'zip', version: '1.1.0' }))
    .register(define({ name: 'xml', version: '1.0.0' }))
    .register(define({ name: 'opc', dependencies: ['zip', 'xml@1.0.0'] }))
    .register(define({ name: 'docx', dependencies: ['opc', 'zip@1.0.0', 'missing'] }));
  const graph = rt.serialize(['docx', 'xml']);
  assert.deepEqual(graph.list, ['zip@1.1.0', 'xml@1.0.0', 'opc@0.0.0', 'zip@1.0.0', 'docx@0.0.0']);
  assert.equal(graph.content.length, 5);
  assert.deepEqual(graph.content[2].dependencies, ['zip@1.1.0', 'xml@1.0.0']);
  assert.deepEqual(graph.content[4].dependencies, ['opc@0.0.0', 'zip@1.0.0', 'missing@0.0.0']);
  assert.equal(graph.content[4].deps.length, 2, 'the unregistered dependency is pinned but not listed');

  // The pinned graph rebuilds in a fresh runtime.
  const rebuilt = new ModuleRuntime();
  rebuilt.registerAll(graph.content);
  assert.equal(rebuilt.resolve('opc').deps[0].tag, 'zip@1.1.0');
  assert.equal(messageOf(() => rt.serialize(['docx', 'pdf'])), 'Module not found: pdf');
});
