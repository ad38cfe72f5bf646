// The help dialog: loads the help file of the page's language from the
// page's own files, shows a filtered copy of it, and scrolls to a section.

import { filterHelp, HELP_ID_PREFIX } from './help-filter.js';
import { closeDialog, showModal } from './dialogs.js';

const helpLanguage = (locale) => (String(locale).toLowerCase().startsWith('fr') ? 'fr' : 'en');

// `i18n` gives `t` and `locale`; `fetchFile` (url) resolves to the response.
export function createHelp({ doc, i18n, fetchFile = (url) => fetch(url) }) {
  const dialog = doc.getElementById('app-help');
  const body = doc.getElementById('app-help-body');
  const closeButton = doc.getElementById('app-help-close');
  const loads = new Map();
  let shownLanguage = null;

  function load(language) {
    if (!loads.has(language)) {
      const pending = (async () => {
        const url = new URL(`help/${language}.html`, doc.baseURI);
        const response = await fetchFile(url.href);
        if (!response.ok) throw new Error(`help/${language}.html: HTTP ${response.status}`);
        return new DOMParser().parseFromString(await response.text(), 'text/html');
      })();
      pending.catch(() => loads.delete(language));
      loads.set(language, pending);
    }
    return loads.get(language);
  }

  async function fill() {
    const language = helpLanguage(i18n.locale);
    let content;
    let loaded = null;
    try {
      content = filterHelp(await load(language), doc);
      loaded = language;
    } catch {
      content = doc.createElement('p');
      content.className = 'app-help-note';
      content.textContent = i18n.t('help.unavailable');
    }
    if (helpLanguage(i18n.locale) !== language) return false;
    body.replaceChildren(content);
    // After a failure nothing counts as loaded, so the next opening tries again.
    shownLanguage = loaded;
    return true;
  }

  function scrollTo(section) {
    const target = section ? body.querySelector(`#${CSS.escape(HELP_ID_PREFIX + section)}`) : null;
    if (target) target.scrollIntoView({ block: 'start' });
    else body.scrollTop = 0;
  }

  async function open(section) {
    showModal(dialog);
    if (shownLanguage !== helpLanguage(i18n.locale) || !body.firstChild) await fill();
    scrollTo(section);
  }

  function close() {
    closeDialog(dialog);
  }

  function label() {
    closeButton.textContent = i18n.t('help.close');
    closeButton.title = i18n.t('help.close');
    if (dialog.open && shownLanguage !== helpLanguage(i18n.locale)) fill();
  }

  closeButton.addEventListener('click', close);
  body.addEventListener('click', (event) => {
    const link = event.target.closest && event.target.closest('a[href^="#"]');
    if (!link || !body.contains(link)) return;
    event.preventDefault();
    const target = body.querySelector(`#${CSS.escape(link.getAttribute('href').slice(1))}`);
    if (target) target.scrollIntoView({ block: 'start' });
  });

  return { open, close, label };
}
