// The converter page audited with axe-core against the WCAG 2.1 A and AA
// rules, in both colour schemes, empty and with a converted document in each
// of its views. axe runs in an isolated script world: it shares the page's
// document but not its locked-down globals (axe needs Math.random, which the
// page rightly refuses).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { browserSuite } from './browser-suite.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const appDir = process.env.QOR_APP_DIR || path.join(repo, 'build/app');
const docx = fs.readFileSync(path.join(repo, 'ooxml/tests/fixtures/libreoffice-structure.docx'));
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const WCAG21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

const suite = browserSuite(appDir);

// Evaluates `expression` in a script world of its own for the page's main frame.
async function isolatedWorld(page) {
  const session = await page.context().newCDPSession(page);
  const { frameTree } = await session.send('Page.getFrameTree');
  const { executionContextId } = await session.send('Page.createIsolatedWorld', {
    frameId: frameTree.frame.id, worldName: 'qor-accessibility-audit',
  });
  return async (expression) => {
    const { result, exceptionDetails } = await session.send('Runtime.evaluate', {
      expression, contextId: executionContextId, awaitPromise: true, returnByValue: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
    return result.value;
  };
}

async function violations(evaluate) {
  const found = await evaluate(`axe.run(document, { runOnly: { type: 'tag', values: ${JSON.stringify(WCAG21_AA)} } })
    .then((r) => r.violations.map((v) => v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))`);
  return found;
}

for (const colorScheme of ['light', 'dark']) {
  test(`no WCAG 2.1 AA violations, ${colorScheme} scheme, empty and in every view`, async () => {
    const context = await suite.browser.newContext({ colorScheme, viewport: { width: 1180, height: 820 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => suite.pageErrors.push(error.message));
    await page.goto(suite.server.url);
    await page.waitForSelector('.qro');
    const evaluate = await isolatedWorld(page);
    await evaluate(axeSource);
    assert.deepEqual(await violations(evaluate), [], 'empty page');

    // A file chosen through the page's own file input, from the isolated world.
    await page.setInputFiles('.qro input[type=file]', {
      name: 'libreoffice-structure.docx', mimeType: 'application/octet-stream', buffer: docx,
    });
    await page.waitForSelector('.qro-card[data-state=done]');
    for (const view of ['markdown', 'reading', 'losses']) {
      await page.click(`.qro-card[data-state=done] [data-tab=${view}]`);
      assert.deepEqual(await violations(evaluate), [], `${view} view`);
    }
    await context.close();
  });
}
