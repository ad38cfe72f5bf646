import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createI18n } from '../../src/services/i18n.js';
import { catalogs, en, fr } from '../../src/i18n/catalogs.js';

function keysOf(record, prefix = '') {
  return Object.entries(record).flatMap(([k, v]) =>
    (typeof v === 'string' ? [prefix + k] : keysOf(v, `${prefix}${k}.`)));
}

test('both catalogs hold the same keys, every one a non-empty text', () => {
  assert.deepEqual(keysOf(fr).sort(), keysOf(en).sort());
  assert.equal(keysOf(en).length, 118);
  const i18n = createI18n({ catalogs });
  for (const key of keysOf(en)) assert.notEqual(i18n.t(key), key);
});

test('catalog texts keep their exact typography', () => {
  const i18n = createI18n({ locale: 'fr', catalogs });
  assert.equal(i18n.t('card.error'), 'Ce fichier n’a pas pu être converti.');
  assert.equal(i18n.t('tiers.notice', { status: 'a', limits: 'b' }), 'a. Limites\u202f: b');
  i18n.setLocale('en');
  assert.equal(i18n.t('card.working'), 'Converting… this takes a moment on your device.');
});

test('lookup falls back to English, then to the key; placeholders fill only given names', () => {
  const i18n = createI18n({
    locale: 'fr',
    catalogs: { en: { a: { b: 'Hello {name} {other}' }, only: 'English only', rec: { x: 'y' } }, fr: { a: { b: 'Salut {name}' } } },
  });
  assert.equal(i18n.t('a.b', { name: 'Zoé' }), 'Salut Zoé');
  assert.equal(i18n.t('only'), 'English only');
  assert.equal(i18n.t('missing.key'), 'missing.key');
  assert.equal(i18n.t('rec'), 'rec', 'a record is not a text');
  i18n.setLocale('en');
  assert.equal(i18n.t('a.b', { name: 0 }), 'Hello 0 {other}');
  assert.equal(i18n.has('a.b'), true);
  assert.equal(i18n.has('a.c'), false);
});

test('catalogs are copied at creation and merged deeply by addCatalog', () => {
  const source = { en: { a: { b: 'one', c: 'two' } } };
  const i18n = createI18n({ catalogs: source });
  source.en.a.b = 'changed';
  assert.equal(i18n.t('a.b'), 'one');
  i18n.addCatalog('en', { a: { c: 'three', d: 'four' } });
  assert.deepEqual([i18n.t('a.b'), i18n.t('a.c'), i18n.t('a.d')], ['one', 'three', 'four']);
});

test('plural forms follow the locale rules and fall back to other', () => {
  const i18n = createI18n({ catalogs: { en: { files: { one: '{count} file', other: '{count} files' } }, fr: { files: { other: '{count} fichiers' } } } });
  assert.equal(i18n.tn('files', 1), '1 file');
  assert.equal(i18n.tn('files', 3), '3 files');
  i18n.setLocale('fr');
  assert.equal(i18n.tn('files', 1), '1 fichiers');
  assert.throws(() => i18n.format(1, 'weird'), { message: 'i18n.format: unknown type "weird"' });
});
