// Page start: services, stored settings, the converter, page labels,
// language choice, help, about, the offline app and launch files.

import { fw } from '../sanity/base.js';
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
  let enginePromise = null;
  const engine = () => {
    enginePromise = enginePromise || loadCore().then((loaded) => {
      core = loaded;
      const pipeline = createPagePipeline(loaded, runtime);
      return {
        toMd: (request) => pipeline.toMd(request),
        renderHtml: (md) => loaded.renderHtml(md),
        formats: loaded.formats,
      };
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
  doc.getElementById('converter').dataset.sanity = sanityMark(fw.sanity);
  // Start fetching the core while the user picks files.
  engine().catch(() => { /* a conversion reports the failure on its card */ });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => start(document));
else start(document);
