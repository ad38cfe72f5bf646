import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStoreWrapper } from '../../src/services/storage.js';
import { createSettings } from '../../src/converter/settings.js';
import { chooseLocale } from '../../src/converter/language.js';

function fakeStore(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => { data.set(k, String(v)); },
    removeItem: (k) => { data.delete(k); },
    clear: () => data.clear(),
    key: (i) => [...data.keys()][i] ?? null,
    get length() { return data.size; },
    data,
  };
}

test('store wrapper keeps JSON values and reads plain text back as text', () => {
  const store = fakeStore({ plain: 'written by someone else' });
  const local = createStoreWrapper(store);
  local.set('options', { frontMatter: 'none' });
  assert.equal(store.data.get('options'), '{"frontMatter":"none"}');
  assert.deepEqual(local.get('options'), { frontMatter: 'none' });
  assert.equal(local.get('plain'), 'written by someone else');
  assert.equal(local.get('absent'), undefined);
  assert.equal(local.has('plain'), true);
  assert.deepEqual(local.keys().sort(), ['options', 'plain']);
  local.del('plain');
  assert.equal(local.length(), 1);
});

test('store wrapper tells its listeners of every change', () => {
  const local = createStoreWrapper(fakeStore());
  const changes = [];
  local.listen.add('log', (c) => changes.push(c));
  local.set('k', [1]);
  local.del('k');
  local.clear();
  local.listen.del('log');
  local.set('k', 2);
  assert.deepEqual(changes.map((c) => [c.type, c.key, c.cross]), [['set', 'k', false], ['del', 'k', false], ['clear', null, false]]);
  assert.deepEqual(changes[0].value, [1]);
});

test('settings ignore a refusing or missing store', () => {
  const refusing = { get() { throw new Error('denied'); }, set() { throw new Error('quota'); } };
  for (const store of [refusing, null]) {
    const settings = createSettings(store);
    assert.equal(settings.read('options'), undefined);
    settings.write('tab', 'losses');
  }
  const local = createStoreWrapper(fakeStore());
  const settings = createSettings(local);
  settings.write('tab', 'losses');
  assert.equal(local.get('qor-revivi-ra-zo.tab'), 'losses');
});

test('language: stored choice first, then preferred languages, by primary subtag', () => {
  const available = ['en', 'fr'];
  const cases = [
    ['fr-CA', ['en-US'], 'fr'], ['de', ['de-DE'], 'en'], [undefined, ['de', 'fr_FR'], 'fr'],
    [42, ['FR'], 'fr'], [null, [], 'en'], ['en', ['fr'], 'en'],
  ];
  for (const [stored, preferred, expected] of cases) assert.equal(chooseLocale(stored, preferred, available), expected);
});
