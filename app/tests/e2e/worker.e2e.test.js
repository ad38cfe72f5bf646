// The page's conversions in a worker, in headless Chromium: the page stays
// free during a long conversion, the first file converts about as fast as
// the next, a conversion can be cancelled from its card, the worker is locked
// down like the page, and the page converts on its own thread when no worker
// can start.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { browserSuite, dropFiles } from './browser-suite.js';
import { evaluateThroughDevTools } from './devtools-eval.js';
import { en, fr } from '../../src/i18n/catalogs.js';
import { sampleDocx } from '../../src/core/sample-docx.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const appDir = process.env.QOR_APP_DIR || path.join(repo, 'build/app');
const small = { name: 'libreoffice-structure.docx', bytes: fs.readFileSync(path.join(repo, 'ooxml/tests/fixtures/libreoffice-structure.docx')) };
let large;
let longer;

const WORKER_STEPS = ['freezePrototypes', 'workerGlobal', 'performance', 'crypto', 'wrapTimingFunctions',
  'blockJSONParsing', 'disableDebugger', 'blockPerformanceAPIs', 'blockMathRandom'];

const USER_PAUSE_MS = 1000;

const suite = browserSuite(appDir);

before(async () => {
  const { loadCore } = await import(pathToFileURL(path.join(appDir, 'src/core/qor-core.js')));
  const core = await loadCore();
  const zip = (entries) => core.zip(entries);
  large = { name: 'large.docx', bytes: sampleDocx(zip, 350) };
  longer = { name: 'longer.docx', bytes: sampleDocx(zip, 1000) };
});

// `init` runs before the page's scripts; requests matching `refuse` fail.
async function openPage({ init = null, refuse = null } = {}) {
  const context = await suite.browser.newContext();
  if (init) await context.addInitScript(init);
  if (refuse) await context.route(refuse, (route) => route.abort());
  const page = await evaluateThroughDevTools(await context.newPage());
  page.on('pageerror', (error) => suite.pageErrors.push(error.message));
  await page.goto(suite.server.url);
  await page.waitForSelector('.qro');
  // The page compiles the core and starts its worker once idle after load;
  // the offline worker fills its cache meanwhile. A user then takes a moment
  // to choose a file.
  await page.waitForFunction(() => document.getElementById('converter').dataset.core);
  await page.waitForFunction(() => Boolean(navigator.serviceWorker.controller));
  await new Promise((resolve) => setTimeout(resolve, USER_PAUSE_MS));
  return { context, page };
}

const cardState = (page, name) => page.evaluate((title) => {
  const card = [...document.querySelectorAll('.qro-card')].find((c) => c.querySelector('.qro-card-title').textContent === title);
  return card ? { state: card.dataset.state, stage: card.dataset.stage, detail: card.querySelector('.qro-error-detail')?.textContent } : null;
}, name);

const waitForCard = (page, name, state, stage) => page.waitForFunction(({ title, wanted, wantedStage }) => {
  const card = [...document.querySelectorAll('.qro-card')].find((c) => c.querySelector('.qro-card-title').textContent === title);
  return card && card.dataset.state === wanted && (!wantedStage || card.dataset.stage === wantedStage);
}, { title: name, wanted: state, wantedStage: stage }, { timeout: 60000 });

// Milliseconds from the drop to the done card.
async function dropToCard(page, file) {
  const start = performance.now();
  await dropFiles(page, [file]);
  await waitForCard(page, file.name, 'done');
  return performance.now() - start;
}

describe('conversions in a worker', () => {
  let context;
  let page;

  before(async () => {
    ({ context, page } = await openPage());
  });
  after(() => context.close());

  test('the core runs in a locked-down worker', async () => {
    const marks = await page.$eval('#converter', (element) => ({ ...element.dataset }));
    assert.equal(marks.core, 'worker');
    assert.equal(marks.sanity, 'base');
    assert.equal(marks.sanityWorker, 'base');
    // A second worker of the same script reports its lockdown first thing.
    const report = await page.evaluate(() => new Promise((resolve) => {
      const worker = new Worker('src/core/core-worker.js', { type: 'module' });
      worker.addEventListener('message', (event) => {
        if (event.data.__fw) return;
        worker.terminate();
        resolve(event.data);
      });
    }));
    assert.deepEqual(report, { type: 'hello', sanity: { applied: true, steps: WORKER_STEPS, failures: [] } });
    // The test driver's own evaluation runs through the worker's blocked eval.
    const [conversionWorker] = page.workers().filter((worker) => worker.url().endsWith('/src/core/core-worker.js'));
    await assert.rejects(conversionWorker.evaluate('1 + 1'), /not allowed/);
  });

  test('the first large document converts at most twice as slowly as the next', async () => {
    const first = await dropToCard(page, large);
    const second = await dropToCard(page, { ...large, name: 'large-again.docx' });
    console.log(`drop to card: first ${first.toFixed(0)} ms, second ${second.toFixed(0)} ms`);
    assert.ok(first <= 2 * second, `first ${first.toFixed(0)} ms, second ${second.toFixed(0)} ms`);
  });

  test('a click on another document is answered during a long conversion', async () => {
    await dropFiles(page, [small]);
    await waitForCard(page, small.name, 'done');
    await dropFiles(page, [longer]);
    await waitForCard(page, longer.name, 'working', 'converting');
    const during = await page.evaluate((name) => new Promise((resolve) => {
      // A blocked page runs this timer only after the conversion.
      setTimeout(() => {
        const row = [...document.querySelectorAll('.qro-doc')].find((r) => r.querySelector('.qro-doc-name').textContent === name);
        row.click();
        const working = document.querySelector('.qro-card[data-state="working"]');
        resolve({ selected: row.getAttribute('aria-current'), stage: working?.dataset.stage });
      }, 50);
    }), small.name);
    assert.deepEqual(during, { selected: 'true', stage: 'converting' });
    await waitForCard(page, longer.name, 'done');
  });

  test('cancelling leaves an error card in the page language and the next file converts', async () => {
    const name = 'cancelled.docx';
    await dropFiles(page, [{ ...longer, name }]);
    await waitForCard(page, name, 'working', 'converting');
    await page.click('.qro-card[data-state="working"] [data-action="cancel"]');
    await waitForCard(page, name, 'error');
    assert.equal((await cardState(page, name)).detail, en.card.cancelled);
    await page.selectOption('#app-lang', 'fr');
    assert.equal((await cardState(page, name)).detail, fr.card.cancelled);
    await page.selectOption('#app-lang', 'en');

    await dropFiles(page, [{ ...small, name: 'after-cancel.docx' }]);
    await waitForCard(page, 'after-cancel.docx', 'done');
    assert.equal(await page.$eval('#converter', (element) => element.dataset.core), 'worker');
  });
});

describe('without a worker the page converts on its own thread', () => {
  for (const [label, setting] of [
    ['no worker support', { init: () => { delete window.Worker; } }],
    ['a worker script that cannot load', { refuse: '**/core-worker.js' }],
  ]) {
    test(label, async () => {
      const { context, page } = await openPage(setting);
      assert.equal(await page.$eval('#converter', (element) => element.dataset.core), 'page');
      await dropFiles(page, [small]);
      await waitForCard(page, small.name, 'done');
      await context.close();
    });
  }
});
