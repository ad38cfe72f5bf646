// The document cards in their three states: working, done and error.

import { el, iconButton } from './dom.js';
import { renderLedger } from './ledger.js';
import { tierNotice } from './options.js';
import { createPictureTable, renderReadingView } from './reading-view.js';
import { hasPictures } from './bundle.js';

export const TABS = Object.freeze(['markdown', 'reading', 'losses']);
const TAB_LABELS = { markdown: 'card.markdown', reading: 'card.reading', losses: 'card.losses' };

function cardShell(doc, state, name) {
  const title = el(doc, 'h2', { className: 'qro-card-title', text: name });
  const chip = el(doc, 'p', { className: 'qro-state' });
  const root = el(doc, 'article', { className: 'qro-card', 'data-state': state }, [title, chip]);
  return { root, chip };
}

// What a working card says at each stage of its conversion.
const STAGE_LABELS = {
  waiting: 'card.stageWaiting', reading: 'card.stageReading', converting: 'card.working', writing: 'card.stageWriting',
};

// A working card starts in the stage 'waiting'; `setStage` moves it on.
export function createWorkingCard(doc, entry, t, { onCancel }) {
  const { root, chip } = cardShell(doc, 'working', entry.name);
  chip.prepend(el(doc, 'span', { className: 'qro-spinner', 'aria-hidden': 'true' }));
  const text = el(doc, 'span');
  chip.append(text);
  const cancel = el(doc, 'button', { type: 'button', className: 'qro-btn', 'data-action': 'cancel' });
  cancel.addEventListener('click', onCancel);
  root.append(el(doc, 'div', { className: 'qro-actions' }, [cancel]));
  root.setAttribute('aria-busy', 'true');
  let stage = 'waiting';
  let lookup = t;
  const relabel = (next) => {
    lookup = next;
    root.dataset.stage = stage;
    text.textContent = lookup(STAGE_LABELS[stage]);
    cancel.textContent = lookup('card.cancel');
  };
  relabel(t);
  return {
    root,
    state: 'working',
    relabel,
    setStage(next) {
      stage = next;
      relabel(lookup);
    },
    showTab() {},
    dispose() {},
  };
}

// `message` is the failure's text, or a function of the text lookup when
// the page words it itself.
export function createErrorCard(doc, entry, message, t, { onRetry }) {
  const { root, chip } = cardShell(doc, 'error', entry.name);
  chip.setAttribute('role', 'alert');
  const detail = el(doc, 'p', { className: 'qro-error-detail' });
  const retry = el(doc, 'button', { type: 'button', className: 'qro-btn', 'data-action': 'retry' });
  retry.addEventListener('click', onRetry);
  root.append(detail, el(doc, 'div', { className: 'qro-actions' }, [retry]));
  const relabel = (lookup) => {
    chip.textContent = lookup('card.error');
    detail.textContent = typeof message === 'function' ? message(lookup) : message;
    retry.textContent = lookup('card.retry');
  };
  relabel(t);
  return { root, state: 'error', relabel, showTab() {}, dispose() {} };
}

// `ids` is the identifier stem of this card; `context` carries the
// converter's callbacks and services.
export function createDoneCard(doc, entry, result, ids, context) {
  const { root, chip } = cardShell(doc, 'done', entry.name);
  const tier = el(doc, 'p', { className: 'qro-note qro-tier' });

  const copy = iconButton(doc, 'qro-btn qro-btn--primary', 'copy', 'copy', true);
  const save = iconButton(doc, 'qro-btn', 'save', 'save', true);
  const withPictures = hasPictures(result);
  const savePictures = withPictures ? iconButton(doc, 'qro-btn', 'savePictures', 'pictures', true) : null;
  const feedback = el(doc, 'p', { className: 'qro-note qro-feedback', 'aria-live': 'polite' });
  const actions = el(doc, 'div', { className: 'qro-actions' },
    [copy.button, save.button, ...(savePictures ? [savePictures.button] : []), feedback]);

  const tabList = el(doc, 'div', { className: 'qro-tabs', role: 'tablist' });
  const tabs = {};
  const panels = {};
  for (const name of TABS) {
    const tabId = `${ids}-tab-${name}`;
    const panelId = `${ids}-panel-${name}`;
    tabs[name] = el(doc, 'button', {
      type: 'button', className: 'qro-tab', role: 'tab', id: tabId, 'data-tab': name, 'aria-controls': panelId,
    });
    panels[name] = el(doc, 'div', {
      className: 'qro-panel', role: 'tabpanel', id: panelId, 'data-panel': name, 'aria-labelledby': tabId, tabindex: '0',
    });
    tabList.append(tabs[name]);
  }
  // The Markdown scrolls on its own: keyboard users reach it with Tab.
  panels.markdown.append(el(doc, 'pre', { className: 'qro-source', text: result.markdown, tabindex: '0' }));

  let pictureTable = null;
  const pictureBox = withPictures ? el(doc, 'input', { type: 'checkbox', 'data-action': 'pictures' }) : null;
  const pictureText = el(doc, 'span');
  if (pictureBox) panels.reading.append(el(doc, 'label', { className: 'qro-check qro-pictures' }, [pictureBox, pictureText]));
  const readingHolder = el(doc, 'div', { className: 'qro-reading' });
  panels.reading.append(readingHolder);

  root.append(tier, actions, tabList, ...TABS.map((name) => panels[name]));

  let t = context.t;
  const renderReading = () => {
    const article = renderReadingView(doc, result.html,
      t('card.readingNote'), t('card.picture'), pictureTable);
    readingHolder.replaceChildren(article);
  };
  const renderLosses = () => panels.losses.replaceChildren(renderLedger(doc, result.losses, t));

  const showTab = (name) => {
    for (const tab of TABS) {
      const selected = tab === name;
      tabs[tab].setAttribute('aria-selected', String(selected));
      tabs[tab].tabIndex = selected ? 0 : -1;
      panels[tab].hidden = !selected;
    }
  };
  const chooseTab = (name, focus) => {
    showTab(name);
    if (focus) tabs[name].focus();
    context.onTabChosen(name);
  };
  tabList.addEventListener('click', (event) => {
    const tab = event.target.closest('[data-tab]');
    if (tab) chooseTab(tab.dataset.tab, false);
  });
  tabList.addEventListener('keydown', (event) => {
    const current = TABS.indexOf(event.target.dataset && event.target.dataset.tab);
    if (current === -1) return;
    const moves = {
      ArrowRight: (current + 1) % TABS.length,
      ArrowLeft: (current + TABS.length - 1) % TABS.length,
      Home: 0,
      End: TABS.length - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    chooseTab(TABS[moves[event.key]], true);
  });

  // Copy feedback lasts a while, then both texts return; a new copy restarts it.
  let feedbackTimer = null;
  const showFeedback = (buttonKey, noteKey, ms) => {
    clearTimeout(feedbackTimer);
    copy.label.textContent = t(buttonKey);
    feedback.textContent = noteKey ? t(noteKey) : '';
    feedbackTimer = setTimeout(() => {
      copy.label.textContent = t('card.copy');
      feedback.textContent = '';
      feedbackTimer = null;
    }, ms);
  };
  copy.button.addEventListener('click', async () => {
    try {
      await context.clipboard.set(result.markdown);
      showFeedback('card.copied', 'card.copiedNote', 2000);
    } catch {
      showFeedback('card.copy', 'card.copyRefused', 6000);
    }
  });
  save.button.addEventListener('click', () => context.saveMarkdown(entry));
  if (savePictures) savePictures.button.addEventListener('click', () => context.saveBundle(entry));
  if (pictureBox) {
    pictureBox.addEventListener('change', () => {
      if (pictureBox.checked) pictureTable = createPictureTable(result.assets);
      else if (pictureTable) { pictureTable.release(); pictureTable = null; }
      renderReading();
    });
  }

  const relabel = (lookup) => {
    t = lookup;
    chip.textContent = t('card.done');
    tier.textContent = tierNotice(result.format, result.used, t);
    if (!feedbackTimer) copy.label.textContent = t('card.copy');
    const saveLabel = t(context.canPickSave() ? 'card.save' : 'card.download');
    save.label.textContent = saveLabel;
    save.button.title = t('card.keyHint', { label: saveLabel, key: 'Ctrl+S' });
    if (savePictures) savePictures.label.textContent = t('card.savePictures');
    tabList.setAttribute('aria-label', t('card.views', { name: entry.name }));
    for (const name of TABS) tabs[name].textContent = t(TAB_LABELS[name]);
    pictureText.textContent = t('card.pictures');
    renderReading();
    renderLosses();
  };

  // Builds both views now so that a text beyond the reading view's limits
  // fails here, as part of the conversion.
  relabel(t);
  showTab(context.currentTab());

  return {
    root,
    state: 'done',
    relabel,
    showTab,
    dispose() {
      clearTimeout(feedbackTimer);
      if (pictureTable) pictureTable.release();
      pictureTable = null;
    },
  };
}

