// The converter page in headless Chromium, served from the assembled app.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite, dropFiles } from './browser-suite.js';
import { evaluateThroughDevTools } from './devtools-eval.js';
import { en, fr } from '../../src/i18n/catalogs.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const appDir = process.env.QOR_APP_DIR || path.join(repo, 'build/app');
const docxPath = path.join(repo, 'ooxml/tests/fixtures/libreoffice-structure.docx');
const docx = fs.readFileSync(docxPath);
const damaged = docx.subarray(0, Math.floor(docx.length / 2));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qor-e2e-'));

const THREE_FILES = [
  { name: 'libreoffice-structure.docx', bytes: docx },
  { name: 'notes.txt', bytes: Buffer.from('plain text') },
  { name: 'damaged.docx', bytes: damaged },
];

const suite = browserSuite(appDir);

async function openPage(context) {
  const page = await evaluateThroughDevTools(await context.newPage());
  page.on('pageerror', (error) => suite.pageErrors.push(error.message));
  await page.goto(suite.server.url);
  await page.waitForSelector('.qro');
  return page;
}

async function newContext() {
  const context = await suite.browser.newContext({ acceptDownloads: true, viewport: { width: 1180, height: 820 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.url.slice(0, -1) });
  // Without the save dialog the page falls back to downloads, which the test can catch.
  await context.addInitScript(() => { delete window.showSaveFilePicker; });
  return context;
}

function catalogTexts(record) {
  return Object.values(record).flatMap((v) => (typeof v === 'string' ? [v] : catalogTexts(v)));
}

// English catalog texts (with any placeholder filled) still shown as an
// element's own text, label or tooltip, outside the document's own content.
async function englishLeft(page) {
  const french = new Set(catalogTexts(fr));
  const english = catalogTexts(en).filter((text) => !french.has(text));
  return page.evaluate((texts) => {
    const patterns = texts.map((text) => new RegExp(`^${text.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{\w+\}/g, '.*')}$`));
    const skip = '[data-fw-a11y], .qro-source, .qro-reader > :not(.qro-note), .qro-ledger tbody, .qro-error-detail, .qro-doc-name, .qro-card-title';
    const found = [];
    for (const element of document.body.querySelectorAll('*')) {
      if (element.closest(skip)) continue;
      const own = [...element.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('').trim();
      for (const text of [own, element.getAttribute('aria-label'), element.getAttribute('title')]) {
        if (text && patterns.some((p) => p.test(text))) found.push(text);
      }
    }
    return found;
  }, english);
}

async function rowStates(page) {
  return page.$$eval('.qro-doc', (rows) => rows.map((r) => r.dataset.state));
}

async function waitIdle(page) {
  await page.waitForFunction(() => !document.querySelector('.qro-card[data-state="working"]'));
}

async function download(page, action) {
  const [file] = await Promise.all([page.waitForEvent('download'), action()]);
  const target = path.join(tmp, file.suggestedFilename());
  await file.saveAs(target);
  return { name: file.suggestedFilename(), path: target };
}

function zipEntries(file) {
  return execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trim().split('\n');
}

function zipText(file, entry) {
  return execFileSync('unzip', ['-p', file, entry], { encoding: 'utf8' });
}

before(() => {
  assert.ok(fs.existsSync(path.join(appDir, 'index.html')), `no assembled page in ${appDir}`);
});

after(() => {
  fs.rmSync(tmp, { recursive: true, force: true });
});

describe('converter page', () => {
  let context;
  let page;

  before(async () => {
    context = await newContext();
    page = await openPage(context);
  });
  after(() => context.close());

  test('three dropped files convert in order into done, error, error; the first is selected', async () => {
    assert.equal(await page.isVisible('.qro-drop'), true);
    // The extensions come from the core's format records once it is loaded.
    await page.waitForSelector('.qro input[type=file][accept]', { state: 'attached' });
    assert.equal(await page.getAttribute('.qro input[type=file]', 'accept'), '.docx,.odt,.xlsx,.ods,.pptx,.odp,.pdf');
    await page.evaluate(() => {
      window.finished = [];
      new MutationObserver(() => {
        document.querySelectorAll('.qro-doc').forEach((row, i) => {
          if (row.dataset.state !== 'working' && !window.finished.includes(i)) window.finished.push(i);
        });
      }).observe(document.querySelector('.qro-docs'), { attributes: true, subtree: true });
    });
    const marks = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'x.docx'));
      const root = document.querySelector('.qro');
      const read = () => [root.dataset.dragover, document.querySelector('.qro-drop').dataset.dragover];
      root.dispatchEvent(new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true }));
      const over = read();
      root.dispatchEvent(new DragEvent('dragleave', { dataTransfer: transfer, bubbles: true }));
      return [over, read()];
    });
    assert.deepEqual(marks, [['true', 'true'], ['false', 'false']]);
    await dropFiles(page, THREE_FILES);
    assert.equal(await page.getAttribute('.qro-doc >> nth=0', 'aria-current'), 'true');
    await waitIdle(page);
    assert.deepEqual(await rowStates(page), ['done', 'error', 'error']);
    assert.deepEqual(await page.evaluate(() => window.finished), [0, 1, 2]);
    assert.equal(await page.getAttribute('.qro-doc >> nth=0', 'aria-current'), 'true');
    assert.equal(await page.getAttribute('.qro-doc >> nth=1', 'aria-current'), null);
    assert.deepEqual(await page.$$eval('.qro-card', (cards) => cards.map((c) => [c.dataset.state, c.hidden])),
      [['done', false], ['error', true], ['error', true]]);
    assert.equal(await page.isVisible('.qro-drop'), false);
    assert.match(await page.textContent('.qro-tier'), /^tier 2 \(text, headings/);
    await page.click('.qro-doc >> nth=1');
    assert.equal(await page.textContent('.qro-card[data-state=error]:not([hidden]) .qro-error-detail'), 'radoz: unsupported format');
    assert.equal(await page.getAttribute('.qro-card[data-state=error]:not([hidden]) .qro-state', 'role'), 'alert');
    await page.click('.qro-doc >> nth=2');
    assert.match(await page.textContent('.qro-card[data-state=error]:not([hidden]) .qro-error-detail'), /\S/);
    await page.click('.qro-doc >> nth=0');
  });

  test('view tabs: click, arrows with wrap-around, Home and End; the reading view and the ledger', async () => {
    const card = '.qro-card[data-state=done]';
    const selectedTab = () => page.$eval(`${card} [role=tab][aria-selected=true]`, (t) => t.dataset.tab);
    const focusedTab = () => page.evaluate(() => document.activeElement.dataset.tab);
    assert.equal(await selectedTab(), 'markdown');
    assert.match(await page.textContent(`${card} .qro-source`), /^---\n/);
    await page.click(`${card} [data-tab=reading]`);
    assert.equal(await page.isVisible(`${card} [data-panel=reading]`), true);
    assert.equal(await page.isVisible(`${card} [data-panel=markdown]`), false);
    const reader = `${card} .qro-reader`;
    assert.equal(await page.textContent(`${reader} > .qro-note`), 'Structure and content, not layout');
    assert.equal(await page.$$eval(`${reader} h1, ${reader} h2`, (h) => h.length), 0);
    assert.ok(await page.$$eval(`${reader} h3`, (h) => h.length) > 0);
    assert.equal(await page.$$eval(`${reader} img`, (i) => i.length), 0);
    assert.match(await page.textContent(`${reader} .qro-picture`), /^Picture: /);
    assert.doesNotMatch(await page.textContent(reader), /sourceSha256/);
    await page.check(`${card} [data-action=pictures]`);
    assert.deepEqual(await page.$$eval(`${reader} img`, (i) => i.map((x) => x.src.startsWith('blob:'))), [true, true]);
    await page.uncheck(`${card} [data-action=pictures]`);
    assert.equal(await page.$$eval(`${reader} img`, (i) => i.length), 0);

    await page.focus(`${card} [data-tab=reading]`);
    const keys = [['ArrowRight', 'losses'], ['ArrowRight', 'markdown'], ['ArrowLeft', 'losses'], ['Home', 'markdown'], ['End', 'losses']];
    for (const [key, expected] of keys) {
      await page.keyboard.press(key);
      assert.equal(await selectedTab(), expected, key);
      assert.equal(await focusedTab(), expected, key);
    }
    assert.deepEqual(await page.$$eval(`${card} [role=tab]`, (tabs) => tabs.map((t) => t.tabIndex)), [-1, -1, 0]);
    assert.equal(await page.textContent(`${card} .qro-ledger caption`), 'Elements that could not be kept in Markdown');
    assert.deepEqual(await page.$$eval(`${card} .qro-ledger tbody tr`, (rows) => rows.map((r) => r.cells[0].textContent)),
      ['heading/subtitle-degraded', 'link/target-missing', 'note/dropped']);
  });

  test('convert again applies the options in force now', async () => {
    const source = '.qro-card[data-state=done]:not([hidden]) .qro-source';
    assert.match(await page.textContent(source), /^---\n/);
    await page.click('[data-action=options]');
    await page.selectOption('[data-option=frontMatter]', 'none');
    await page.click('[data-action=again]');
    await waitIdle(page);
    assert.doesNotMatch(await page.textContent(source), /^---/);
    await page.selectOption('[data-option=frontMatter]', 'full');
    await page.check('[data-option=footnotes]');
    await page.click('[data-action=again]');
    await waitIdle(page);
    assert.match(await page.textContent(source), /Footnote here\.\[\^1\][\s\S]*\n\[\^1\]: The note/);
    assert.match(await page.textContent('.qro-card[data-state=done]:not([hidden]) .qro-tier'),
      /footnotes and endnotes kept as Markdown footnotes/);
    await page.uncheck('[data-option=footnotes]');
    await page.click('[data-action=again]');
    await waitIdle(page);
    await page.click('[data-action=options]');
    assert.match(await page.textContent(source), /^---\n/);
    assert.doesNotMatch(await page.textContent(source), /\[\^1\]/);
  });

  test('copy puts the Markdown on the clipboard with timed feedback', async () => {
    const card = '.qro-card[data-state=done]';
    // The feedback follows the clipboard's promise, so it is waited for.
    const textIs = (selector, text) => page.waitForFunction(
      ([sel, want]) => document.querySelector(sel).textContent === want, [selector, text], { timeout: 4000 });
    await page.click(`${card} [data-action=copy]`);
    await textIs(`${card} [data-action=copy]`, 'Copied');
    assert.equal(await page.textContent(`${card} .qro-feedback`), 'The Markdown is on your clipboard.');
    const markdown = await page.$eval(`${card} .qro-source`, (pre) => pre.textContent);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), markdown);
    await textIs(`${card} [data-action=copy]`, 'Copy the Markdown');
    assert.equal(await page.textContent(`${card} .qro-feedback`), '');

    await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error('denied')); });
    await page.click(`${card} [data-action=copy]`);
    await textIs(`${card} .qro-feedback`, 'Your browser did not allow copying. Use Download .md instead.');
    assert.equal(await page.textContent(`${card} [data-action=copy]`), 'Copy the Markdown');
  });

  test('Ctrl+S saves the selected Markdown, not from an error card; Ctrl+O opens the dialog; F1 opens help', async () => {
    const card = '.qro-card[data-state=done]';
    await page.focus('.qro-doc >> nth=0');
    const saved = await download(page, () => page.keyboard.press('Control+s'));
    assert.equal(saved.name, 'libreoffice-structure.md');
    assert.equal(fs.readFileSync(saved.path, 'utf8'), await page.$eval(`${card} .qro-source`, (pre) => pre.textContent));

    await page.click('.qro-doc >> nth=1');
    let downloads = 0;
    page.on('download', () => { downloads += 1; });
    await page.keyboard.press('Control+s');
    await page.waitForTimeout(300);
    assert.equal(downloads, 0);

    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Control+o')]);
    assert.equal(chooser.isMultiple(), true);
    await page.keyboard.press('F1');
    assert.equal(await page.$eval('#app-help', (d) => d.open), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#app-help', (d) => d.open), false);
  });

  test('save all and save with pictures write the pictures in folders and point the links there', async () => {
    await dropFiles(page, [THREE_FILES[0]]);
    await waitIdle(page);
    const zip = await download(page, () => page.click('[data-action=saveAll]'));
    assert.equal(zip.name, 'documents.zip');
    assert.deepEqual(zipEntries(zip.path), [
      'libreoffice-structure/Picture', 'libreoffice-structure/Image2', 'libreoffice-structure.md',
      'libreoffice-structure (2)/Picture', 'libreoffice-structure (2)/Image2', 'libreoffice-structure (2).md',
    ]);
    const [first, second] = await page.$$eval('.qro-card[data-state=done] .qro-source', (pre) => pre.map((p) => p.textContent));
    assert.match(first, /!\[[^\]]*\]\(Picture\)/);
    const pointInto = (markdown, open, folder, close) =>
      markdown.replace(/(!\[[^\]]*\])\((Picture|Image2)\)/g, `$1(${open}${folder}/$2${close})`);
    assert.equal(zipText(zip.path, 'libreoffice-structure.md'), pointInto(first, '', 'libreoffice-structure', ''));
    assert.equal(zipText(zip.path, 'libreoffice-structure (2).md'), pointInto(second, '<', 'libreoffice-structure (2)', '>'));

    const one = await download(page, () => page.click('.qro-card:not([hidden]) [data-action=savePictures]'));
    assert.equal(one.name, 'libreoffice-structure.zip');
    assert.deepEqual(zipEntries(one.path), ['libreoffice-structure/Picture', 'libreoffice-structure/Image2', 'libreoffice-structure.md']);
  });

  test('removal selects the entry now at its place, else the one before, and finally the Open button', async () => {
    const names = () => page.$$eval('.qro-doc-name', (n) => n.map((x) => x.textContent));
    const current = () => page.$eval('.qro-doc[aria-current=true] .qro-doc-name', (n) => n.textContent);
    assert.deepEqual(await names(), ['libreoffice-structure.docx', 'notes.txt', 'damaged.docx', 'libreoffice-structure.docx']);
    await page.click('.qro-doc >> nth=1');
    await page.click('.qro-doc-remove >> nth=1');
    assert.equal(await current(), 'damaged.docx');
    await page.click('.qro-doc >> nth=2');
    await page.focus('.qro-doc >> nth=2');
    await page.keyboard.press('Delete');
    assert.equal(await current(), 'damaged.docx');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('qro-doc')), true);
    assert.equal(await page.getAttribute('[data-action=remove] >> nth=0', 'aria-label'), 'Remove libreoffice-structure.docx');
    await page.click('.qro-doc-remove >> nth=1');
    await page.click('.qro-doc-remove >> nth=0');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'open');
    assert.equal(await page.isVisible('.qro-drop'), true);
    assert.equal(await page.isVisible('.qro-side'), false);
    assert.equal(await page.isDisabled('[data-action=saveAll]'), true);
  });
});

describe('other formats', () => {
  test('an ODT and an XLSX dropped together convert into their headings and tables', async () => {
    const context = await newContext();
    const page = await openPage(context);
    const example = (name) => ({ name, bytes: fs.readFileSync(path.join(repo, 'examples', name)) });
    await dropFiles(page, [example('quarterly-report.odt'), example('quarterly-report.xlsx')]);
    await waitIdle(page);
    assert.deepEqual(await rowStates(page), ['done', 'done']);
    const [text, sheets] = await page.$$eval('.qro-card .qro-source', (pre) => pre.map((p) => p.textContent));
    assert.match(text, /^sourceFormat: odt$/m);
    assert.match(text, /^# Summary\n\nSales grew in \*\*every region\*\*/m);
    assert.match(text, /^\| North \| 10 \| 12 \|$/m);
    assert.match(sheets, /^sourceFormat: xlsx$/m);
    assert.match(sheets, /^# Sales\n\n\| Region \| Q1 \| Q2 \| Q3 \| Q4 \| Total \|$/m);
    assert.match(sheets, /^\| North \| 1200 \| 1350 \| 1420 \| 1610 \| 5580 \|$/m);
    await context.close();
  });

  test('a PPTX converts slide by slide, with its speaker notes when asked for', async () => {
    const context = await newContext();
    const page = await openPage(context);
    const deck = { name: 'team-meeting.pptx', bytes: fs.readFileSync(path.join(repo, 'examples/team-meeting.pptx')) };
    await dropFiles(page, [deck]);
    await waitIdle(page);
    await page.click('[data-action=options]');
    await page.check('[data-option=notes]');
    await dropFiles(page, [deck]);
    await waitIdle(page);
    assert.deepEqual(await rowStates(page), ['done', 'done']);
    const [plain, noted] = await page.$$eval('.qro-card .qro-source', (pre) => pre.map((p) => p.textContent));
    for (const text of [plain, noted]) {
      assert.match(text, /^sourceFormat: pptx$/m);
      assert.match(text, /^## Agenda\n\nWelcome and introductions\n\nWho is who$/m);
    }
    assert.match(plain, /slides\/notes-omitted/);
    assert.doesNotMatch(plain, /^> Greet everyone first/m);
    assert.match(noted, /^> Greet everyone first\.\\$/m);
    await context.close();
  });

  test('an ODS and an ODP convert with the CSV and speaker notes options', async () => {
    const context = await newContext();
    const page = await openPage(context);
    await page.click('[data-action=options]');
    await page.check('[data-option=sheetsCsv]');
    await page.check('[data-option=notes]');
    await page.keyboard.press('Escape');
    const example = (name) => ({ name, bytes: fs.readFileSync(path.join(repo, 'examples', name)) });
    await dropFiles(page, [example('quarterly-report.ods'), example('quarterly-talk.odp')]);
    await waitIdle(page);
    assert.deepEqual(await rowStates(page), ['done', 'done']);
    const [sheets, talk] = await page.$$eval('.qro-card .qro-source', (pre) => pre.map((p) => p.textContent));
    assert.match(sheets, /^sourceFormat: ods$/m);
    assert.match(sheets, /^# Sales\n\n```csv\nRegion,Q1,Q2,Q3,Q4,Total\nNorth,1200,1350,1420,1610,5580$/m);
    assert.match(talk, /^sourceFormat: odp$/m);
    assert.match(talk, /^## Quarterly talk\n\nSecond quarter, in brief\n\n> Welcome everyone and thank the hosts\.$/m);
    await context.close();
  });
});

describe('launch files', () => {
  test('files the host launches with are added in order', async () => {
    const context = await suite.browser.newContext();
    await context.addInitScript(() => {
      // The host installs its own queue in place of the engine's.
      Object.defineProperty(window, 'launchQueue', {
        configurable: true,
        value: { setConsumer(consumer) { window.launchConsumer = consumer; } },
      });
    });
    const page = await openPage(context);
    await page.evaluate(async () => {
      const handle = (name, text) => ({ kind: 'file', getFile: async () => new File([text], name) });
      await window.launchConsumer({ files: [handle('first.txt', 'a'), handle('second.pdf', 'b')] });
      await window.launchConsumer({ files: [] });
    });
    await waitIdle(page);
    assert.deepEqual(await page.$$eval('.qro-doc-name', (n) => n.map((x) => x.textContent)), ['first.txt', 'second.pdf']);
    assert.deepEqual(await rowStates(page), ['error', 'error']);
    await context.close();
  });
});

describe('save dialog', () => {
  test('with the engine\'s save dialog: written and announced; cancelled quietly; refused announced', async () => {
    const context = await suite.browser.newContext();
    await context.addInitScript(() => {
      window.saves = [];
      window.saveMode = 'write';
      window.showSaveFilePicker = async (options) => {
        if (window.saveMode === 'cancel') throw new DOMException('cancelled', 'AbortError');
        if (window.saveMode === 'refuse') throw new DOMException('refused', 'NotAllowedError');
        return {
          kind: 'file',
          async createWritable() {
            const parts = [];
            return { async write(data) { parts.push(data); }, async seek() {}, async close() { window.saves.push([options, parts.join('')]); } };
          },
        };
      };
    });
    const page = await openPage(context);
    await dropFiles(page, [THREE_FILES[0]]);
    await waitIdle(page);
    assert.equal(await page.textContent('[data-action=save]'), 'Save .md');
    assert.equal(await page.getAttribute('[data-action=save]', 'title'), 'Save .md (Ctrl+S)');
    const announced = () => page.textContent('[data-fw-a11y=polite]');
    await page.click('[data-action=save]');
    await page.waitForFunction(() => window.saves.length === 1);
    const [[options, written]] = await page.evaluate(() => window.saves);
    assert.deepEqual(options, { suggestedName: 'libreoffice-structure.md', types: [{ description: 'Markdown', accept: { 'text/markdown': ['.md'] } }] });
    assert.equal(written, await page.textContent('.qro-source'));
    await page.waitForFunction(() => document.querySelector('[data-fw-a11y=polite]').textContent !== '');
    assert.equal(await announced(), 'libreoffice-structure.md saved.');

    await page.evaluate(() => { window.saveMode = 'cancel'; document.querySelector('[data-fw-a11y=polite]').textContent = ''; });
    await page.click('[data-action=save]');
    await page.waitForTimeout(200);
    assert.equal(await announced(), '');
    await page.evaluate(() => { window.saveMode = 'refuse'; });
    await page.click('[data-action=saveAll]');
    await page.waitForFunction(() => document.querySelector('[data-fw-a11y=polite]').textContent !== '');
    assert.equal(await announced(), 'documents.zip could not be saved.');
    await context.close();
  });
});

describe('reading view', () => {
  test('front matter hidden, headings lowered, raw HTML and dangerous links dropped, pictures only when asked', async () => {
    const context = await newContext();
    const page = await openPage(context);
    const views = await page.evaluate(async () => {
      const { loadCore } = await import('./src/core/qor-core.js');
      const { renderReadingView, createPictureTable } = await import('./src/converter/reading-view.js');
      const core = await loadCore();
      const markdown = [
        '---', 'title: "Secret front"', '---', '# One', '', '#### Four', '',
        '<script>window.hacked = true</script>', '', '[x](VBScript:alert(1)) [y](https://example.com)', '',
        '![chart](image1.png) ![](image%202.png) ![far](https://example.com/a.png) ![none](missing.png)', '',
        '- [x] done', '', '| a | b |', '| :- | -: |', '| 1 | 2 |',
      ].join('\n');
      const assets = [
        { kind: 'image', name: 'image1.png', bytes: new Uint8Array([137, 80, 78, 71]) },
        { kind: 'image', name: 'image 2.png', bytes: new Uint8Array([137, 80, 78, 71]) },
      ];
      const render = (table) => renderReadingView(document, core.renderHtml(markdown), 'Note', 'Picture', table);
      const plain = render(null);
      const table = createPictureTable(assets);
      const shown = render(table);
      const address = table.get('image1.png');
      table.release();
      const released = await fetch(address).then(() => 'loaded', () => 'released');
      const describe = (article) => ({
        className: article.className,
        first: article.firstChild.outerHTML,
        headings: [...article.querySelectorAll('h1,h2,h3,h4,h5,h6')].map((h) => `${h.localName}:${h.textContent}`),
        text: article.textContent,
        scripts: article.querySelectorAll('script').length,
        hrefs: [...article.querySelectorAll('a')].map((a) => a.getAttribute('href')),
        imgs: [...article.querySelectorAll('img')].map((i) => [i.getAttribute('src').startsWith('blob:'), i.alt]),
        placeholders: [...article.querySelectorAll('.qro-picture')].map((p) => [p.dataset.ref, p.textContent]),
        checkbox: article.querySelector('input[type=checkbox]') && [article.querySelector('input').checked, article.querySelector('input').disabled],
        aligns: [...article.querySelectorAll('th,td')].map((c) => c.getAttribute('align')),
      });
      return { plain: describe(plain), shown: describe(shown), released, hacked: Boolean(window.hacked) };
    });
    const { plain, shown } = views;
    assert.equal(plain.className, 'qro-reader');
    assert.equal(plain.first, '<p class="qro-note">Note</p>');
    assert.deepEqual(plain.headings, ['h3:One', 'h6:Four']);
    assert.doesNotMatch(plain.text, /Secret front|title:/);
    assert.equal(plain.scripts, 0);
    assert.equal(views.hacked, false);
    assert.deepEqual(plain.hrefs, ['', 'https://example.com']);
    assert.deepEqual(plain.imgs, []);
    assert.deepEqual(plain.placeholders, [
      ['image1.png', 'Picture: chart'], ['image%202.png', 'Picture: image%202.png'],
      ['https://example.com/a.png', 'Picture: far'], ['missing.png', 'Picture: none'],
    ]);
    assert.deepEqual(plain.checkbox, [true, true]);
    assert.deepEqual(plain.aligns, ['left', 'right', 'left', 'right']);
    assert.deepEqual(shown.imgs, [[true, 'chart'], [true, '']]);
    assert.deepEqual(shown.placeholders.map((p) => p[0]), ['https://example.com/a.png', 'missing.png']);
    assert.equal(views.released, 'released');
    await context.close();
  });
});

describe('reading view footnotes', () => {
  test('references and notes link within their own article, under ids no other article shares', async () => {
    const context = await newContext();
    const page = await openPage(context);
    const views = await page.evaluate(async () => {
      const { loadCore } = await import('./src/core/qor-core.js');
      const { renderReadingView } = await import('./src/converter/reading-view.js');
      const core = await loadCore();
      const markdown = 'Claim[^1] and again[^1]; odd[^"x"].\n\n[^1]: The source.\n\n[^"x"]: Quoted label.\n';
      const describe = (article) => ({
        ids: [...article.querySelectorAll('[id]')].map((node) => node.id),
        dangling: [...article.querySelectorAll('a[href^="#"]')]
          .filter((a) => !article.querySelector(`[id="${CSS.escape(decodeURIComponent(a.getAttribute('href').slice(1)))}"]`)
            && !article.querySelector(`[id="${CSS.escape(a.getAttribute('href').slice(1))}"]`))
          .map((a) => a.getAttribute('href')),
        notes: [...article.querySelectorAll('section.footnotes li')].map((li) => li.textContent.trim()),
      });
      const render = () => renderReadingView(document, core.renderHtml(markdown), 'Note', 'Picture');
      return [describe(render()), describe(render())];
    });
    const [first, second] = views;
    assert.equal(first.ids.length, 5);
    assert.ok(first.ids.every((id) => /^qro-a\d+-fn(ref)?-/.test(id)), first.ids.join(' '));
    assert.deepEqual(first.ids.filter((id) => second.ids.includes(id)), []);
    assert.deepEqual(first.dangling, []);
    assert.deepEqual(first.notes.map((text) => text.replace(/\s*↩.*$/s, '')), ['The source.', 'Quoted label.']);
    await context.close();
  });
});

describe('stored settings and language', () => {
  test('options and tab are remembered across a reload; French relabels everything', async () => {
    const context = await newContext();
    const page = await openPage(context);
    await page.click('[data-action=options]');
    assert.equal(await page.getAttribute('[data-action=options]', 'aria-expanded'), 'true');
    await page.selectOption('[data-option=frontMatter]', 'none');
    await page.check('[data-option=notes]');
    await dropFiles(page, [THREE_FILES[0]]);
    await waitIdle(page);
    await page.click('.qro-card [data-tab=losses]');
    await page.focus('[data-option=notes]');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('.qro-options'), false);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'options');
    assert.doesNotMatch(await page.textContent('.qro-source'), /^---/, 'front matter "none" applied');

    await page.reload();
    await page.waitForSelector('.qro');
    assert.equal(await page.$eval('[data-option=frontMatter]', (s) => s.value), 'none');
    assert.equal(await page.isChecked('[data-option=notes]'), true);
    assert.equal(await page.isChecked('[data-option=sheetsCsv]'), false);
    await dropFiles(page, [THREE_FILES[0], THREE_FILES[1]]);
    await waitIdle(page);
    assert.equal(await page.$eval('.qro-card [role=tab][aria-selected=true]', (t) => t.dataset.tab), 'losses');

    assert.ok((await englishLeft(page)).length > 30);
    await page.selectOption('#app-lang', 'fr');
    const texts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      tagline: document.querySelector('[data-i18n="app.tagline"]').textContent,
      open: document.querySelector('[data-action=open]').textContent,
      saveAll: document.querySelector('[data-action=saveAll]').textContent,
      optionsNote: document.querySelector('.qro-options .qro-note').textContent,
      state: document.querySelector('.qro-doc-state').textContent,
      chip: document.querySelector('.qro-card .qro-state').textContent,
      tabs: [...document.querySelectorAll('.qro-card [role=tab]')].map((t) => t.textContent),
      save: document.querySelector('[data-action=save]').textContent,
      caption: document.querySelector('.qro-ledger caption').textContent,
      readingNote: document.querySelector('.qro-reader > .qro-note').textContent,
      remove: document.querySelector('[data-action=remove]').getAttribute('aria-label'),
      errorChip: document.querySelectorAll('.qro-card .qro-state')[1].textContent,
      retry: document.querySelector('[data-action=retry]').textContent,
    }));
    assert.deepEqual(texts, {
      lang: 'fr',
      title: 'QOR Office to Markdown',
      tagline: 'Convertissez vos documents en Markdown sur votre appareil.',
      open: 'Ouvrir des fichiers',
      saveAll: 'Tout enregistrer (.zip)',
      optionsNote: 'Les options s’appliquent aux prochaines conversions.',
      state: 'Converti',
      chip: 'Converti.',
      tabs: ['Markdown', 'Vue de lecture', 'Pertes'],
      save: 'Télécharger le .md',
      caption: 'Éléments que le Markdown n’a pas pu garder',
      readingNote: 'La structure et le contenu, pas la mise en page',
      remove: 'Retirer libreoffice-structure.docx',
      errorChip: 'Ce fichier n’a pas pu être converti.',
      retry: 'Choisir un autre fichier',
    });
    assert.deepEqual(await englishLeft(page), []);
    await page.reload();
    await page.waitForSelector('.qro');
    assert.equal(await page.textContent('[data-action=open]'), 'Ouvrir des fichiers');
    assert.equal(await page.$eval('#app-lang', (s) => s.value), 'fr');
    await context.close();
  });

  test('the README screenshot of a converted document', { skip: !process.env.QOR_SCREENSHOT }, async () => {
    const context = await newContext();
    const page = await openPage(context);
    await dropFiles(page, [{ name: 'quarterly-report.docx', bytes: fs.readFileSync(path.join(repo, 'examples/quarterly-report.docx')) }, THREE_FILES[1]]);
    await waitIdle(page);
    await page.click('.qro-card [data-tab=reading]');
    await page.screenshot({ path: process.env.QOR_SCREENSHOT });
    await context.close();
  });
});
