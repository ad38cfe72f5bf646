import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const appDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function sources(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'tests' ? [] : sources(full);
    return /\.(js|mjs|html)$/.test(entry.name) ? [full] : [];
  });
}

// Markup reaches the page only through a parser and node copies.
test('no page source writes markup through a text sink', () => {
  const sinks = /\b(innerHTML|outerHTML|insertAdjacentHTML|createContextualFragment|document\.write|srcdoc)\b/;
  const files = sources(appDir);
  assert.ok(files.some((f) => f.endsWith('reading-view.js')));
  // The lockdown names the sinks in order to redirect and block them.
  const lockdown = path.join(appDir, 'sanity', 'lockdown.js');
  assert.ok(files.includes(lockdown));
  const offenders = files.filter((file) => file !== lockdown && sinks.test(fs.readFileSync(file, 'utf8')));
  assert.deepEqual(offenders.map((f) => path.relative(appDir, f)), []);
});
