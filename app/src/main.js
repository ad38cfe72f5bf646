// Page start: services, stored settings, the converter, page labels,
// language choice, help, about, the offline app and launch files.

import { fw } from '../sanity/base.js';
import { ModuleRuntime } from './runtime/module-runtime.js';
import { createCoreHost } from './core/core-host.js';
import { catalogs } from './i18n/catalogs.js';
import { createConverter } from './converter/converter.js';
import { chooseLocale } from './converter/language.js';
import { normaliseOptions } from './converter/options.js';
import { createSettings } from './converter/settings.js';
import { registerConverterModules, registerPageStart } from './page-modules.js';
import { pageHooks } from './page-hooks.js';
import { createHelp } from './panels/help.js';
import { createAbout } from './panels/about.js';
import { startOfflineApp } from './panels/offline-app.js';

function labelPage(doc, i18n) {
  doc.documentElement.lang = i18n.locale;
  for (const node of doc.querySelectorAll('[data-i18n]')) node.textContent = i18n.t(node.dataset.i18n);
  doc.title = i18n.t('app.title');
  for (const hook of pageHooks.onRelabel) hook(i18n.locale);
}

function startLaunchQueue(installPrompt, converter) {
  installPrompt.launchQueue(globalThis, async (handles) => {
    const files = [];
    for (const handle of handles) {
      try { files.push(await handle.getFile()); } catch { /* an unreadable handle is skipped */ }
    }
    if (files.length > 0) converter.add(files);
  });
}

function sanityMark(report) {
  if (report && report.applied) return 'base';
  return `off:${(report && report.reason) || 'unknown'}`;
}

// Runs `task` once the page has loaded and the engine has a quiet moment.
function whenIdle(win, task) {
  const schedule = () => {
    if (typeof win.requestIdleCallback === 'function') win.requestIdleCallback(() => task(), { timeout: 2000 });
    else win.setTimeout(() => task(), 0);
  };
  if (win.document.readyState === 'complete') schedule();
  else win.addEventListener('load', schedule, { once: true });
}

function start(doc) {
  const runtime = new ModuleRuntime();
  registerPageStart(runtime);
  const storage = runtime.resolve('storage');
  const settings = createSettings(storage.local);
  const available = Object.keys(catalogs);
  const locale = chooseLocale(settings.read('locale'), globalThis.navigator && navigator.languages, available);
  const i18n = runtime.resolve('i18n').create({ locale, fallback: 'en', catalogs });
  const help = createHelp({ doc, i18n });
  pageHooks.openHelp = pageHooks.openHelp || ((section) => help.open(section));
  pageHooks.onRelabel.push(() => help.label());

  let core = null;
  const converterElement = doc.getElementById('converter');
  const coreHost = createCoreHost({
    runtime,
    // Each conversion worker's lockdown, beside the page's own on the converter.
    onWorkerSanity: (report) => {
      converterElement.dataset.sanityWorker = sanityMark(report);
      console.info('[SECURITY] worker lockdown', report);
    },
    onWorkerLog: (record) => fw.log?.append(record),
  });
  const engine = () => coreHost.engine().then((loaded) => {
    core = loaded;
    converterElement.dataset.core = loaded.mode;
    return loaded;
  });

  const storedTab = settings.read('tab');
  const converter = createConverter(converterElement, {
    runtime,
    locale,
    options: normaliseOptions(settings.read('options')),
    tab: typeof storedTab === 'string' ? storedTab : undefined,
    onOptions: (options) => settings.write('options', options),
    onTab: (tab) => settings.write('tab', tab),
    onHelp: (section) => pageHooks.openHelp(section),
    engine,
    registerModules: (rt) => registerConverterModules(rt, () => core),
  });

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

  const installPrompt = runtime.resolve('installPrompt');
  startLaunchQueue(installPrompt, converter);
  const offline = startOfflineApp({ doc, win: globalThis, installPrompt, swUpdate: runtime.resolve('swUpdate') });
  const about = createAbout({ doc, i18n, updates: offline.updates, onReady: offline.showPanel });
  pageHooks.onRelabel.push(() => about.label());
  about.label();
  help.label();
  converterElement.dataset.sanity = sanityMark(fw.sanity);
  // Compile the core and start its worker once the page is idle, so that the
  // first file converts as fast as the next ones.
  whenIdle(globalThis, () => converter.prepare().catch(() => { /* a conversion reports the failure on its card */ }));
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => start(document));
else start(document);
