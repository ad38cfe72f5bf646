// Page start: services, stored settings, the converter, page labels,
// language choice and launch files.

import { ModuleRuntime } from './runtime/module-runtime.js';
import { loadCore } from './core/qor-core.js';
import { createPagePipeline } from './core/page-pipeline.js';
import { catalogs } from './i18n/catalogs.js';
import { createConverter } from './converter/converter.js';
import { chooseLocale } from './converter/language.js';
import { normaliseOptions } from './converter/options.js';
import { createSettings } from './converter/settings.js';
import { registerConverterModules, registerPageStart } from './page-modules.js';
import { pageHooks } from './page-hooks.js';

function showDialog(dialog) {
  if (dialog && !dialog.open) dialog.showModal();
}

function labelPage(doc, i18n) {
  doc.documentElement.lang = i18n.locale;
  for (const node of doc.querySelectorAll('[data-i18n]')) node.textContent = i18n.t(node.dataset.i18n);
  doc.title = i18n.t('app.title');
  for (const hook of pageHooks.onRelabel) hook(i18n.locale);
}

function startLaunchQueue(converter) {
  const queue = globalThis.launchQueue;
  if (!queue || typeof queue.setConsumer !== 'function') return;
  queue.setConsumer(async (launch) => {
    const files = [];
    for (const handle of (launch && launch.files) || []) {
      try { files.push(await handle.getFile()); } catch { /* an unreadable handle is skipped */ }
    }
    if (files.length > 0) converter.add(files);
  });
}

function start(doc) {
  const runtime = new ModuleRuntime();
  registerPageStart(runtime);
  const storage = runtime.resolve('storage');
  const settings = createSettings(storage.local);
  const available = Object.keys(catalogs);
  const locale = chooseLocale(settings.read('locale'), globalThis.navigator && navigator.languages, available);
  const i18n = runtime.resolve('i18n').create({ locale, fallback: 'en', catalogs });

  let core = null;
  let enginePromise = null;
  const engine = () => {
    enginePromise = enginePromise || loadCore().then((loaded) => {
      core = loaded;
      const pipeline = createPagePipeline(loaded, runtime);
      return { toMd: (request) => pipeline.toMd(request), renderHtml: (md) => loaded.renderHtml(md) };
    }).catch((error) => {
      enginePromise = null;
      throw error;
    });
    return enginePromise;
  };

  const storedTab = settings.read('tab');
  const converter = createConverter(doc.getElementById('converter'), {
    runtime,
    locale,
    options: normaliseOptions(settings.read('options')),
    tab: typeof storedTab === 'string' ? storedTab : undefined,
    onOptions: (options) => settings.write('options', options),
    onTab: (tab) => settings.write('tab', tab),
    onHelp: () => { if (pageHooks.openHelp) pageHooks.openHelp(); },
    engine,
    registerModules: (rt) => registerConverterModules(rt, () => core),
  });

  pageHooks.openHelp = pageHooks.openHelp || (() => showDialog(doc.getElementById('app-help')));
  pageHooks.openAbout = pageHooks.openAbout || (() => showDialog(doc.getElementById('app-about')));
  doc.getElementById('app-about-open').addEventListener('click', () => pageHooks.openAbout());
  labelPage(doc, i18n);
  const languageSelect = doc.getElementById('app-lang');
  languageSelect.value = locale;
  languageSelect.addEventListener('change', () => {
    const next = chooseLocale(languageSelect.value, [], available);
    i18n.setLocale(next);
    converter.setLocale(next);
    settings.write('locale', next);
    labelPage(doc, i18n);
  });

  startLaunchQueue(converter);
  // Start fetching the core while the user picks files.
  engine().catch(() => { /* a conversion reports the failure on its card */ });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => start(document));
else start(document);
