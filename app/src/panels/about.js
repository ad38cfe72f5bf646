// The About dialog: version line, update check, the licence reader and the
// maker's legal and privacy links.

import { closeDialog, showModal } from './dialogs.js';

const MAKER_ADDRESS = /^https:\/\/[a-z0-9.-]+\/$/;

// `updates` is the offline-worker controller: `checkForUpdates` and `version`.
export function createAbout({ doc, i18n, updates, onReady = () => {}, fetchFile = (url) => fetch(url) }) {
  const byId = (id) => doc.getElementById(id);
  const dialog = byId('app-about');
  const openButton = byId('app-about-open');
  const checkButton = byId('app-about-check');
  const status = byId('app-about-status');
  const build = byId('app-about-build');
  const files = byId('app-about-files');
  const reader = byId('app-about-reader');
  const readerText = byId('app-about-reader-text');
  const promo = doc.querySelector('.app-about-promo a');
  let statusKey = null;
  let version = null;
  let askedVersion = false;
  let returnFocus = null;
  let readerOpener = null;

  const makerAddress = promo && MAKER_ADDRESS.test(promo.getAttribute('href') || '') ? promo.getAttribute('href') : null;
  const makerLinks = [];
  if (files && makerAddress) {
    for (const key of ['legal', 'privacy']) {
      const item = doc.createElement('li');
      const link = doc.createElement('a');
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
      link.dataset.page = key;
      item.append(link);
      files.append(item);
      makerLinks.push(link);
    }
  }

  function label() {
    const french = i18n.locale === 'fr';
    byId('app-about-x').setAttribute('aria-label', i18n.t('help.close'));
    byId('app-about-x').title = i18n.t('help.close');
    status.textContent = statusKey ? i18n.t(`about.${statusKey}`) : '';
    if (!version) build.textContent = '';
    else if (version === 'dev') build.textContent = `(${i18n.t('about.dev')})`;
    else build.textContent = `(${i18n.t('about.build', { version })})`;
    if (promo) promo.textContent = i18n.t('about.promoLink', { url: promo.hostname || promo.getAttribute('href') });
    for (const link of makerLinks) {
      link.textContent = i18n.t(`about.${link.dataset.page}`);
      link.href = makerAddress + (french ? 'fr/' : '') + link.dataset.page;
    }
  }

  async function open() {
    returnFocus = doc.activeElement;
    showModal(dialog);
    if (!askedVersion) {
      askedVersion = true;
      version = await updates.version();
      label();
    }
  }

  function close() {
    closeDialog(dialog);
  }

  dialog.addEventListener('close', () => {
    const target = returnFocus && returnFocus.isConnected && returnFocus !== doc.body ? returnFocus : openButton;
    returnFocus = null;
    target.focus();
  });

  async function checkForUpdates() {
    checkButton.disabled = true;
    statusKey = 'checking';
    label();
    try {
      const answer = await updates.checkForUpdates();
      statusKey = answer;
      if (answer === 'ready') onReady();
    } catch {
      statusKey = 'offline';
    } finally {
      checkButton.disabled = false;
      label();
    }
  }

  async function showFile(link) {
    try {
      const response = await fetchFile(link.href);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      readerText.textContent = await response.text();
    } catch {
      link.dataset.fallback = 'true';
      link.click();
      return;
    }
    readerOpener = link;
    readerText.scrollTop = 0;
    showModal(reader);
    readerText.scrollTop = 0;
  }

  files.addEventListener('click', (event) => {
    const link = event.target.closest && event.target.closest('a[href]');
    if (!link || !files.contains(link)) return;
    if (link.dataset.fallback === 'true') {
      delete link.dataset.fallback;
      return;
    }
    if (event.defaultPrevented || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    if (link.target && link.target !== '_self') return;
    event.preventDefault();
    showFile(link);
  });
  reader.addEventListener('close', () => {
    if (readerOpener && readerOpener.isConnected) readerOpener.focus();
    readerOpener = null;
  });
  byId('app-about-reader-close').addEventListener('click', () => closeDialog(reader));
  byId('app-about-close').addEventListener('click', close);
  byId('app-about-x').addEventListener('click', close);
  checkButton.addEventListener('click', checkForUpdates);
  openButton.addEventListener('click', open);

  return { open, close, checkForUpdates, label };
}
