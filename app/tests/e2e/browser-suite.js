// The setup every browser test file shares: the assembled page served on
// 127.0.0.1 and headless Chromium (Debian's, unless CHROMIUM names another),
// started before the file's tests and closed after them. The file fails if
// any page recorded in `pageErrors` threw an uncaught error.

import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { serveDirectory } from './static-server.js';

export function browserSuite(appDir) {
  const suite = { server: null, browser: null, pageErrors: [] };
  before(async () => {
    suite.server = await serveDirectory(appDir);
    suite.browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-dev-shm-usage'],
    });
  });
  after(async () => {
    assert.deepEqual(suite.pageErrors, [], 'no uncaught error in the page');
    if (suite.browser) await suite.browser.close();
    if (suite.server) await suite.server.close();
  });
  return suite;
}

// Drops files ([{ name, bytes }]) on the converter the way the engine does:
// drag enter, over, drop.
export async function dropFiles(page, files) {
  const payload = files.map((f) => ({ name: f.name, data: Buffer.from(f.bytes).toString('base64') }));
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) {
      const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], f.name));
    }
    const target = document.querySelector('.qro');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, payload);
}
