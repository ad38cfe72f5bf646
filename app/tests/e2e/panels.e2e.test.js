// Help, About, the offline app and the lockdown, in headless Chromium on the
// assembled page.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite } from './browser-suite.js';
import { serveDirectory } from './static-server.js';
import { evaluateThroughDevTools } from './devtools-eval.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const appDir = process.env.QOR_APP_DIR || path.join(repo, 'build/app');
const docx = fs.readFileSync(path.join(repo, 'ooxml/tests/fixtures/libreoffice-structure.docx'));
const buildVersion = fs.readFileSync(path.join(appDir, 'src/build-info.js'), 'utf8').match(/version = '([^']+)'/)[1];
const projectVersion = fs.readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8').match(/project\(qor VERSION (\S+)/)[1];

const suite = browserSuite(appDir);


// `worker`: whether the engine may run the offline worker.
async function openPage({ worker = true, init = null } = {}) {
  const context = await suite.browser.newContext({ serviceWorkers: worker ? 'allow' : 'block' });
  if (init) await context.addInitScript(init);
  const page = await evaluateThroughDevTools(await context.newPage());
  page.on('pageerror', (error) => suite.pageErrors.push(error.message));
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  await page.goto(suite.server.url);
  await page.waitForSelector('.qro');
  return { context, page, consoleLines };
}

async function waitControlled(page) {
  await page.waitForFunction(() => Boolean(navigator.serviceWorker && navigator.serviceWorker.controller));
}

async function dropDocx(page) {
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'structure.docx'));
    document.querySelector('.qro').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, docx.toString('base64'));
  await page.waitForFunction(() => document.querySelector('.qro-card') && !document.querySelector('.qro-card[data-state="working"]'));
  return page.getAttribute('.qro-card', 'data-state');
}

// How far the section heading sits below the top of the help body.
const sectionOffset = (page, id) => page.evaluate((target) => {
  const body = document.getElementById('app-help-body');
  const heading = document.getElementById(target);
  return heading ? Math.round(heading.getBoundingClientRect().top - body.getBoundingClientRect().top) : null;
}, id);

describe('help', () => {
  test('opens in English, follows a switch to French while open, scrolls to sections and in-page links', async () => {
    const { context, page } = await openPage({ worker: false });
    await page.click('[data-action=help]');
    await page.waitForSelector('#app-help-body h2');
    assert.equal(await page.$eval('#app-help', (d) => d.open), true);
    const ids = () => page.$$eval('#app-help-body h2', (hs) => hs.map((h) => h.id));
    assert.deepEqual(await ids(), ['convert', 'limits', 'options', 'save', 'keys', 'install', 'update', 'offline'].map((id) => `app-help-${id}`));
    assert.equal(await page.textContent('#app-help-close'), 'Close (Escape)');
    assert.equal(await page.$$eval('#app-help-body .app-help-note', (n) => n.length), 2);
    assert.equal(await page.$eval('#app-help-body nav', (n) => n.getAttribute('aria-label')), 'Contents');
    assert.equal(await page.$eval('#app-help-body', (b) => b.scrollTop), 0);

    await page.click('#app-help-body nav a[href="#app-help-offline"]');
    await page.waitForFunction(() => document.getElementById('app-help-body').scrollTop > 0);
    assert.ok(Math.abs(await sectionOffset(page, 'app-help-offline')) < 40 || await page.$eval('#app-help-body', (b) => b.scrollTop + b.clientHeight >= b.scrollHeight - 2));
    assert.equal(new URL(page.url()).hash, '');

    await page.selectOption('#app-lang', 'fr');
    await page.waitForSelector('#app-help-clavier');
    assert.equal(await page.$eval('#app-help', (d) => d.open), true);
    assert.deepEqual(await ids(), ['convertir', 'limites', 'options', 'enregistrer', 'clavier', 'installer', 'mises-a-jour', 'hors-ligne'].map((id) => `app-help-${id}`));
    assert.equal(await page.textContent('#app-help-close'), 'Fermer (Échap)');
    assert.match(await page.textContent('#app-help-body'), /Clavier/);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#app-help', (d) => d.open), false);
    await context.close();
  });

  test('F1 on the converter opens the keyboard section', async () => {
    const { context, page } = await openPage({ worker: false });
    await page.focus('[data-action=open]');
    await page.keyboard.press('F1');
    await page.waitForSelector('#app-help-keys');
    await page.waitForFunction(() => document.getElementById('app-help-body').scrollTop > 0);
    assert.ok(Math.abs(await sectionOffset(page, 'app-help-keys')) < 40);
    const rows = await page.$$eval('#app-help-keys ~ table tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    assert.ok(rows.includes('Ctrl+O') && rows.includes('F1') && rows.includes('Escape'), rows.join(' | '));
    await context.close();
  });

  test('a help file with a script, a style, outside links and stray attributes is shown filtered', async () => {
    const { context, page } = await openPage({ worker: false });
    await page.route('**/help/en.html', (route) => route.fulfill({
      contentType: 'text/html',
      body: `<html><head><script>window.headRan = 1</script></head><body><p>outside main</p><main>
        <p class="note lead" style="color:red" onclick="window.clicked = 1">Beta <em>now</em><script>window.ran = 1; document.title = 'SCRIPT TEXT'</script></p>
        <style>p { display: none } STYLE TEXT</style>
        <section><h2 id="keys" class="x">Keys</h2><div><img src="x.png" onerror="window.ran = 2">kept text</div></section>
        <p><a href="https://example.com/">far away</a> and <a href="#keys" title="t">near</a></p>
        <!-- a comment -->
        <iframe src="https://example.com/"></iframe><form action="/x"><input value="v"></form></main></body></html>`,
    }));
    await page.click('[data-action=help]');
    await page.waitForSelector('#app-help-body p');
    const shown = await page.evaluate(() => {
      const body = document.getElementById('app-help-body');
      return {
        markup: body.innerHTML,
        text: body.textContent,
        ran: window.ran || window.headRan || window.clicked || 0,
      };
    });
    assert.equal(shown.ran, 0);
    assert.doesNotMatch(shown.text, /SCRIPT TEXT|STYLE TEXT|outside main|comment/);
    assert.equal(shown.markup.replace(/\s+/g, ' ').trim(),
      '<p class="app-help-note">Beta <em>now</em></p> <h2 id="app-help-keys">Keys</h2>kept text '
      + '<p><a>far away</a> and <a href="#app-help-keys">near</a></p>');
    await context.close();
  });

  test('a failed load shows the unavailable note, and the next opening tries again', async () => {
    const { context, page } = await openPage({ worker: false });
    let calls = 0;
    await page.route('**/help/en.html', (route) => {
      calls += 1;
      return calls === 1 ? route.fulfill({ status: 503, body: '' }) : route.continue();
    });
    await page.click('[data-action=help]');
    await page.waitForSelector('#app-help-body .app-help-note');
    assert.equal(await page.textContent('#app-help-body'), 'The help could not be loaded. Reconnect once, then it stays available offline.');
    await page.click('#app-help-close');
    await page.click('[data-action=help]');
    await page.waitForSelector('#app-help-convert');
    assert.equal(calls, 2);
    await context.close();
  });
});

describe('about', () => {
  test('with the offline worker: version, check answers current, licence reader, focus return, maker links', async () => {
    const { context, page } = await openPage();
    await waitControlled(page);
    assert.equal(await page.isVisible('#app-offline'), false, 'the note lives in the About dialog');
    await page.focus('#app-about-open');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('app-about-build').textContent !== '');
    assert.equal(await page.textContent('#app-about-build'), `(build ${buildVersion})`);
    assert.equal(await page.isVisible('#app-offline'), true);
    assert.equal(await page.getAttribute('#app-about-x', 'aria-label'), 'Close (Escape)');
    assert.deepEqual(await page.$$eval('#app-about-files a[target=_blank]', (as) => as.map((a) => [a.textContent, a.href, a.rel])), [
      ['Legal notice', 'https://brennik.com/legal', 'noopener noreferrer'],
      ['Privacy', 'https://brennik.com/privacy', 'noopener noreferrer'],
    ]);

    await page.click('#app-about-check');
    await page.waitForFunction(() => !document.getElementById('app-about-check').disabled
      && document.getElementById('app-about-status').textContent !== 'Checking…');
    assert.equal(await page.textContent('#app-about-status'), 'You have the latest version.');
    assert.equal(await page.isVisible('#app-update'), false);

    await page.click('#app-about-files a[href="LICENSE"]');
    await page.waitForFunction(() => document.getElementById('app-about-reader').open);
    assert.match(await page.textContent('#app-about-reader-text'), /^MIT License\n\nCopyright/);
    assert.equal(new URL(page.url()).pathname, '/');
    await page.click('#app-about-reader-close');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('href')), 'LICENSE');

    await page.click('#app-about-files a[href="vendor/md/NOTICE"]');
    await page.waitForFunction(() => document.getElementById('app-about-reader').open);
    assert.match(await page.textContent('#app-about-reader-text'), /Unicode Character\s+Database/);
    await page.keyboard.press('Escape');
    await page.click('#app-about-close');
    assert.equal(await page.$eval('#app-about', (d) => d.open), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'app-about-open');

    await page.selectOption('#app-lang', 'fr');
    assert.deepEqual(await page.$$eval('#app-about-files a[target=_blank]', (as) => as.map((a) => [a.textContent, a.href])), [
      ['Mentions légales', 'https://brennik.com/fr/legal'],
      ['Confidentialité', 'https://brennik.com/fr/privacy'],
    ]);
    assert.equal(await page.textContent('#app-about-build'), `(build ${buildVersion})`);
    await context.close();
  });

  test('without an offline worker: the check answers unavailable and the version line stays empty', async () => {
    const { context, page } = await openPage({ worker: false, init: () => { delete Navigator.prototype.serviceWorker; } });
    await page.click('#app-about-open');
    await page.click('#app-about-check');
    await page.waitForFunction(() => !document.getElementById('app-about-check').disabled
      && document.getElementById('app-about-status').textContent !== 'Checking…');
    assert.equal(await page.textContent('#app-about-status'), 'This browser cannot check for updates.');
    assert.equal(await page.textContent('#app-about-build'), '');
    assert.equal(await page.isVisible('#app-offline'), false);
    await context.close();
  });

  test('a licence file that cannot be fetched is left to the engine', async () => {
    const { context, page } = await openPage({ worker: false });
    await page.route('**/NOTICE', (route) => (route.request().resourceType() === 'fetch'
      ? route.fulfill({ status: 500, body: '' }) : route.fulfill({ contentType: 'text/plain', body: 'the engine opened it' })));
    await page.click('#app-about-open');
    await Promise.all([page.waitForURL('**/NOTICE'), page.click('#app-about-files a[href="NOTICE"]')]);
    assert.equal(await page.textContent('body'), 'the engine opened it');
    await context.close();
  });
});

describe('offline app', () => {
  test('after one visit the page loads and converts with the network cut off', async () => {
    // A server of its own, shut down after the first visit: the engine's
    // offline mode does not reach the worker's own requests.
    const ownServer = await serveDirectory(appDir);
    const context = await suite.browser.newContext();
    const page = await evaluateThroughDevTools(await context.newPage());
    page.on('pageerror', (error) => suite.pageErrors.push(error.message));
    await page.goto(ownServer.url);
    await waitControlled(page);
    await ownServer.close();
    await context.setOffline(true);
    await page.reload();
    await page.waitForSelector('.qro');
    assert.equal(await page.evaluate(() => fetch('/not-kept').then(() => 'online', () => 'offline')), 'offline');
    assert.equal(await dropDocx(page), 'done');
    assert.match(await page.textContent('.qro-source'), /^---\n/);
    await page.click('[data-action=help]');
    await page.waitForSelector('#app-help-convert');
    await page.click('#app-help-close');
    await page.click('#app-about-open');
    await page.click('#app-about-check');
    await page.waitForFunction(() => !document.getElementById('app-about-check').disabled
      && document.getElementById('app-about-status').textContent !== 'Checking…');
    assert.equal(await page.textContent('#app-about-status'), 'Could not check for updates: you seem to be offline.');
    await context.close();
  });

  test('the worker answers its version and waits for the skip-waiting message', async () => {
    const { context, page } = await openPage();
    await waitControlled(page);
    const answers = await page.evaluate(async () => {
      const ask = (worker) => new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = (event) => resolve(event.data);
        worker.postMessage({ type: 'qor-sw-version' }, [channel.port2]);
      });
      const registration = await navigator.serviceWorker.ready;
      return { version: await ask(registration.active), waiting: registration.waiting !== null };
    });
    assert.equal(buildVersion, projectVersion);
    assert.deepEqual(answers, { version: { type: 'qor-sw-version', version: buildVersion }, waiting: false });
    await context.close();
  });
  test('a new build waits until asked: the check answers ready, the panel shows, Update now switches', async () => {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'qor-app-'));
    fs.cpSync(appDir, copy, { recursive: true });
    const ownServer = await serveDirectory(copy);
    const context = await suite.browser.newContext();
    const page = await evaluateThroughDevTools(await context.newPage());
    page.on('pageerror', (error) => suite.pageErrors.push(error.message));
    try {
      await page.goto(ownServer.url);
      await waitControlled(page);
      const infoFile = path.join(copy, 'src/build-info.js');
      fs.writeFileSync(infoFile, fs.readFileSync(infoFile, 'utf8').replace(`'${buildVersion}'`, "'9.9.9'"));
      await page.click('#app-about-open');
      await page.waitForFunction(() => document.getElementById('app-about-build').textContent !== '');
      await page.click('#app-about-check');
      await page.waitForFunction(() => !document.getElementById('app-about-check').disabled
        && document.getElementById('app-about-status').textContent !== 'Checking…');
      assert.equal(await page.textContent('#app-about-status'), 'A new version is ready.');
      assert.equal(await page.textContent('#app-about-build'), `(build ${buildVersion})`, 'the running version stays until asked');
      await page.click('#app-about-close');
      assert.equal(await page.isVisible('#app-update'), true);
      await Promise.all([page.waitForEvent('load'), page.click('#app-update-apply')]);
      await page.waitForSelector('.qro');
      await page.click('#app-about-open');
      await page.waitForFunction(() => document.getElementById('app-about-build').textContent !== '');
      assert.equal(await page.textContent('#app-about-build'), '(build 9.9.9)');
      assert.equal(await page.isVisible('#app-update'), false);
    } finally {
      await context.close();
      await ownServer.close();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });
});

describe('lockdown', () => {
  test('the real page: blocked facilities, markup as text, coarse clock, and conversions still work', async () => {
    const { context, page } = await openPage({ worker: false });
    assert.equal(await page.getAttribute('#converter', 'data-sanity'), 'base');
    const outcome = await page.evaluate(async () => {
      const refused = (fn) => {
        try {
          fn();
          return 'allowed';
        } catch (error) {
          return error.message;
        }
      };
      const { fw } = await import('/sanity/base.js');
      const { applyLockdown } = await import('/sanity/lockdown.js');
      const probe = document.createElement('div');
      probe.innerHTML = '<b>bold</b><img src=x>';
      const range = document.createRange();
      const stamps = [Date.now(), Date.now(), Date.now()];
      return {
        report: fw.sanity,
        again: applyLockdown(window),
        eval: refused(() => window.eval('1 + 1')),
        Function: refused(() => new window.Function('return 1')()),
        markup: [probe.textContent, probe.children.length],
        adjacent: refused(() => probe.insertAdjacentHTML('beforeend', '<i>i</i>')) === 'allowed' && probe.textContent.endsWith('<i>i</i>'),
        fragment: refused(() => range.createContextualFragment('<b>b</b>')),
        documentWrite: refused(() => document.write('<p>x</p>')),
        pushState: refused(() => history.pushState({}, '', '/elsewhere')),
        replacer: refused(() => JSON.stringify({ a: 1 }, (k, v) => v)),
        replacerList: refused(() => JSON.stringify({ a: 1, b: 2 }, ['a'])),
        reviver: refused(() => JSON.parse('{}', (k, v) => v)),
        random: refused(() => Math.random()),
        performanceNow: refused(() => performance.now()),
        timerText: refused(() => setTimeout('window.ran = 1', 0)),
        intervalText: refused(() => setInterval('window.ran = 1', 0)),
        randomUUID: refused(() => crypto.randomUUID()),
        prototype: refused(() => { Array.prototype.evil = 1; }) !== 'allowed' || Array.prototype.evil === undefined,
        frame: refused(() => { document.createElement('iframe').src = 'https://example.com/'; }),
        stamps: stamps.map((t) => t % 100),
        cryptoRandom: crypto.getRandomValues(new Uint8Array(4)).length,
        consoleLocked: refused(() => { console.log = () => {}; }) && console.log.name,
      };
    });
    assert.deepEqual(outcome.report.failures, []);
    assert.deepEqual(outcome.report.steps, ['freezePrototypes', 'window', 'document', 'Element.prototype', 'history', 'performance',
      'crypto', 'htmlRedirect', 'document.domain', 'wrapTimingFunctions', 'blockJSONParsing', 'blockDangerousElements',
      'disableDebugger', 'blockPerformanceAPIs', 'blockMathRandom']);
    assert.deepEqual(outcome.again, { applied: false, reason: 'already-applied', steps: [], failures: [] });
    assert.deepEqual(outcome.markup, ['<b>bold</b><img src=x>', 0]);
    assert.equal(outcome.adjacent, true);
    for (const key of ['eval', 'Function', 'fragment', 'documentWrite', 'pushState', 'replacer', 'reviver', 'performanceNow',
      'timerText', 'intervalText', 'randomUUID', 'frame']) {
      assert.equal(outcome[key], 'not allowed', key);
    }
    assert.equal(outcome.random, 'not allowed: use crypto.getRandomValues instead');
    assert.equal(outcome.replacerList, 'allowed');
    assert.equal(outcome.prototype, true);
    assert.deepEqual(outcome.stamps, [0, 0, 0]);
    assert.equal(outcome.cryptoRandom, 4);
    assert.equal(outcome.consoleLocked, 'record');

    // The page's log holds the blocked attempts instead of the engine's console.
    const warnings = await page.evaluate(async () => {
      const { fw } = await import('/sanity/base.js');
      return fw.log.get().filter((r) => r.lvl === 'warn').map((r) => String(r.data[0]));
    });
    assert.ok(warnings.includes('[SECURITY] Blocked call on window.eval'), warnings.join('\n'));
    assert.ok(warnings.includes('[SECURITY] Blocked with replacer function on JSON.stringify'));

    // A conversion under the lockdown, timed by the coarse clock.
    const ms = await page.evaluate(async (data) => {
      const { loadCore } = await import('/src/core/qor-core.js');
      const { createPagePipeline } = await import('/src/core/page-pipeline.js');
      const pipeline = createPagePipeline(await loadCore());
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const results = [];
      for (let i = 0; i < 3; i++) {
        results.push((await pipeline.toMd({ name: 'a.docx', bytes, convertedAt: '2026-01-01T00:00:00Z' })).ms);
      }
      return results;
    }, docx.toString('base64'));
    assert.deepEqual(ms.map((m) => m % 100), [0, 0, 0]);
    assert.equal(await dropDocx(page), 'done');
    await page.click('.qro-tab[data-tab=reading]');
    assert.ok(await page.$$eval('.qro-reader h3', (hs) => hs.length) > 0);
    await context.close();
  });

  test('the host option: honoured only as a frozen, locked record; a writable one is ignored with a warning', async () => {
    const cases = [
      {
        name: 'honoured',
        init: () => Object.defineProperty(window, '__fwSanity', { value: Object.freeze({ allowJsonReplacer: true }) }),
        replacer: 'allowed',
        warning: null,
      },
      {
        name: 'writable',
        init: () => Object.defineProperty(window, '__fwSanity', { value: Object.freeze({ allowJsonReplacer: true }), writable: true }),
        replacer: 'not allowed',
        warning: '[SECURITY] sanity option global __fwSanity ignored: writable',
      },
      {
        name: 'not frozen',
        init: () => Object.defineProperty(window, '__fwSanity', { value: { allowJsonReplacer: true } }),
        replacer: 'not allowed',
        warning: '[SECURITY] sanity option global __fwSanity ignored: value is not frozen',
      },
      {
        name: 'accessor',
        init: () => Object.defineProperty(window, '__fwSanity', { get: () => Object.freeze({ allowJsonReplacer: true }) }),
        replacer: 'not allowed',
        warning: '[SECURITY] sanity option global __fwSanity ignored: accessor property',
      },
    ];
    for (const item of cases) {
      const { context, page, consoleLines } = await openPage({ worker: false, init: item.init });
      const seen = await page.evaluate(async () => {
        const { fw } = await import('/sanity/base.js');
        let replacer;
        try {
          replacer = JSON.stringify({ a: 1 }, (k, v) => v) === '{"a":1}' ? 'allowed' : 'wrong';
        } catch (error) {
          replacer = error.message;
        }
        return { replacer, relaxed: fw.sanity.steps.includes('relax:allowJsonReplacer'), failures: fw.sanity.failures };
      });
      assert.equal(seen.replacer, item.replacer, item.name);
      assert.equal(seen.relaxed, item.replacer === 'allowed', item.name);
      assert.deepEqual(seen.failures, [], item.name);
      const optionLines = consoleLines.filter((line) => line.includes('__fwSanity'));
      assert.deepEqual(optionLines, item.warning ? [item.warning] : [], item.name);
      await context.close();
    }
  });
});
