// The converter component: toolbar, options panel, document list, cards and
// the strictly sequential conversion queue.

import { catalogs } from '../i18n/catalogs.js';
import { createDoneCard, createErrorCard, createWorkingCard, TABS } from './card.js';
import { el, icon, iconButton } from './dom.js';
import { normaliseOptions, optionsToRequest } from './options.js';
import { createOptionsPanel } from './options-panel.js';
import { createSaver } from './saving.js';

let converterCount = 0;

function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? '' : name.slice(dot + 1).toLowerCase();
}

// Lets the engine paint the working state before a conversion holds the
// thread; the timer covers hidden pages, where frames do not come.
function nextPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });
}

function messageOf(error) {
  return error && typeof error.message === 'string' ? error.message : String(error);
}

// settings: runtime, locale, options, tab, onOptions, onTab, onHelp, engine
// (async, gives { toMd, cancel, formats }: `toMd` adds the reading view's
// `html` to the core's result, `cancel` stops the conversion under way,
// `formats` is the core's format description), registerModules (puts the
// services on the runtime), and optional clipboard, fsAccess, download.
export function createConverter(container, settings) {
  const doc = container.ownerDocument;
  const { runtime } = settings;
  settings.registerModules(runtime);
  const i18n = runtime.resolve('i18n').create({ locale: settings.locale || 'en', fallback: 'en', catalogs });
  const a11y = runtime.resolve('a11y');
  const clipboard = settings.clipboard || runtime.resolve('clipboard');
  const fsAccess = settings.fsAccess || runtime.resolve('fsAccess');
  const download = settings.download || runtime.resolve('download');
  const clock = runtime.resolve('clock');
  const t = (key, values) => i18n.t(key, values);

  converterCount += 1;
  const prefix = `qro${converterCount}`;
  let options = normaliseOptions(settings.options);
  let currentTab = TABS.includes(settings.tab) ? settings.tab : 'markdown';
  let entries = [];
  let selected = null;
  let sequence = 0;
  let cardCount = 0;
  let destroyed = false;
  let queue = Promise.resolve();
  let engine = null;

  // The file dialog offers the extensions of the core's formats once the
  // core is there.
  const getEngine = async () => {
    if (!engine) {
      engine = await settings.engine();
      input.accept = engine.formats.formats.flatMap((format) => format.extensions).join(',');
    }
    return engine;
  };

  // Toolbar.
  const open = iconButton(doc, 'qro-btn qro-btn--primary', 'open', 'open', true);
  const saveAll = iconButton(doc, 'qro-btn qro-btn--text', 'saveAll', 'saveAll', true);
  const optionsButton = iconButton(doc, 'qro-btn qro-btn--icon', 'options', 'options', false);
  const help = iconButton(doc, 'qro-btn qro-btn--icon', 'help', 'help', false);
  help.button.hidden = typeof settings.onHelp !== 'function';
  const bar = el(doc, 'div', { className: 'qro-bar', role: 'toolbar' },
    [open.button, saveAll.button, el(doc, 'span', { className: 'qro-bar-gap' }), optionsButton.button, help.button]);

  const optionsPanel = createOptionsPanel(doc, `${prefix}-options`, optionsButton.button, options, {
    onChange: (next) => {
      options = next;
      if (typeof settings.onOptions === 'function') settings.onOptions({ ...options });
    },
    onAgain: () => convertAgain(),
  });

  const input = el(doc, 'input', {
    type: 'file', multiple: true, className: 'qro-visually-hidden', tabindex: '-1',
  });

  // Body: the list on the side, the view with drop zone, empty text and cards.
  const list = el(doc, 'ul', { className: 'qro-docs' });
  const side = el(doc, 'aside', { className: 'qro-side' }, [list]);
  const dropText = el(doc, 'span', { className: 'qro-drop-text' });
  const dropNote = el(doc, 'span', { className: 'qro-note' });
  const drop = el(doc, 'div', { className: 'qro-drop', role: 'button', tabindex: '0' }, [icon(doc, 'open'), dropText, dropNote]);
  const empty = el(doc, 'p', { className: 'qro-empty' });
  const cards = el(doc, 'div', { className: 'qro-cards' });
  const view = el(doc, 'div', { className: 'qro-view', role: 'region' }, [drop, empty, cards]);
  const root = el(doc, 'section', { className: 'qro' },
    [bar, optionsPanel.element, input, el(doc, 'div', { className: 'qro-body' }, [side, view])]);

  const zip = runtime.resolve('zip');
  const saver = createSaver({
    fsAccess, download, a11y, t,
    zipSync: (entryList) => zip.zipSync(entryList),
    safeName: (name) => zip.safeFileName(name, 'document'),
  });

  const refreshToolbar = () => {
    optionsPanel.setAgainEnabled(selected !== null);
    saveAll.button.disabled = !entries.some((e) => e.result);
    const any = entries.length > 0;
    side.hidden = !any;
    drop.hidden = any;
    empty.hidden = any;
    root.dataset.empty = String(!any);
  };

  const rowLabel = (entry) => {
    const key = { working: 'list.working', done: 'list.done', error: 'list.error' }[entry.card.state];
    entry.row.stateText.textContent = t(key);
    entry.row.item.dataset.state = entry.card.state;
    entry.row.button.dataset.state = entry.card.state;
    const removeText = t('list.remove', { name: entry.name });
    entry.row.remove.setAttribute('aria-label', removeText);
    entry.row.remove.title = removeText;
  };

  const select = (entry) => {
    selected = entry;
    for (const e of entries) {
      const isSelected = e === entry;
      e.card.root.hidden = !isSelected;
      if (isSelected) {
        e.row.button.setAttribute('aria-current', 'true');
        e.card.showTab(currentTab);
      } else {
        e.row.button.removeAttribute('aria-current');
      }
    }
    refreshToolbar();
  };

  const placeCard = (entry, card) => {
    const old = entry.card;
    entry.card = card;
    card.root.hidden = entry !== selected;
    if (old) {
      old.dispose();
      old.root.replaceWith(card.root);
    } else {
      cards.append(card.root);
    }
    if (entry === selected) card.showTab(currentTab);
    rowLabel(entry);
  };

  const remove = (entry) => {
    const at = entries.indexOf(entry);
    if (at === -1) return;
    entry.removed = true;
    cancelEntry(entry);
    entry.card.dispose();
    entry.card.root.remove();
    entry.row.item.remove();
    entries.splice(at, 1);
    const next = entries[at] || entries[at - 1] || null;
    if (selected === entry) {
      selected = null;
      if (next) select(next);
    }
    // The removed row held the focus: hand it to its neighbour, or to Open.
    (next ? next.row.button : open.button).focus();
    refreshToolbar();
    a11y.announce(t('list.announceRemoved', { name: entry.name }));
  };

  const createRow = (entry) => {
    const nameText = el(doc, 'span', { className: 'qro-doc-name', text: entry.name });
    const stateText = el(doc, 'span', { className: 'qro-doc-state' });
    const button = el(doc, 'button', { type: 'button', className: 'qro-doc' }, [nameText, stateText]);
    const removeButton = iconButton(doc, 'qro-btn qro-btn--icon qro-doc-remove', 'remove', 'remove', false).button;
    const item = el(doc, 'li', { className: 'qro-doc-row' }, [button, removeButton]);
    button.addEventListener('click', () => select(entry));
    button.addEventListener('keydown', (event) => {
      if (event.key === 'Delete') { event.preventDefault(); remove(entry); }
    });
    removeButton.addEventListener('click', () => remove(entry));
    return { item, button, stateText, remove: removeButton };
  };

  const cardContext = {
    t,
    clipboard,
    currentTab: () => currentTab,
    onTabChosen: (name) => {
      currentTab = name;
      if (typeof settings.onTab === 'function') settings.onTab(name);
    },
    canPickSave: () => Boolean(fsAccess.support().fsa),
    saveMarkdown: (entry) => saver.saveMarkdown(entry.name, entry.result.markdown),
    saveBundle: (entry) => saver.saveBundle(entry.name, entry.result),
  };

  const isGone = (entry) => entry.removed || destroyed;

  // The entry being converted now, if any.
  let converting = null;

  // A cancelled entry still waiting never starts; the one converting has its
  // conversion stopped (the engine ends its worker).
  const cancelEntry = (entry) => {
    entry.cancelled = true;
    if (entry === converting && engine) engine.cancel();
  };

  const convertEntry = async (entry) => {
    if (isGone(entry)) return;
    let result = null;
    let card;
    const stage = (name) => {
      if (entry.cancelled) throw new Error('cancelled');
      entry.card.setStage?.(name);
    };
    converting = entry;
    try {
      stage('reading');
      const bytes = new Uint8Array(await entry.file.arrayBuffer());
      const core = await getEngine();
      const { request, used } = optionsToRequest(extensionOf(entry.name), options, core.formats);
      stage('converting');
      await nextPaint();
      const output = await core.toMd({ name: entry.name, bytes, convertedAt: clock.iso(), ...request });
      stage('writing');
      await nextPaint();
      result = { ...output, assets: output.assets || [], used };
      cardCount += 1;
      card = createDoneCard(doc, entry, result, `${prefix}-${entry.seq}-${cardCount}`, cardContext);
      if (!isGone(entry)) a11y.announce(t('card.announceDone', { name: entry.name }));
    } catch (error) {
      result = null;
      const message = entry.cancelled ? (lookup) => lookup('card.cancelled') : messageOf(error);
      card = createErrorCard(doc, entry, message, t, { onRetry: () => intake.pick() });
      if (!isGone(entry)) a11y.announce(t('card.announceError', { name: entry.name }));
    }
    converting = null;
    if (isGone(entry)) {
      card.dispose();
      return;
    }
    entry.result = result;
    placeCard(entry, card);
    refreshToolbar();
  };

  const workingCard = (entry) => createWorkingCard(doc, entry, t, { onCancel: () => cancelEntry(entry) });

  const enqueue = (list) => {
    queue = queue.then(async () => {
      for (const entry of list) await convertEntry(entry);
    });
  };

  const add = (files) => {
    const added = Array.from(files).map((file) => {
      sequence += 1;
      const entry = {
        seq: sequence, name: file.name, file, card: null, row: null, removed: false, cancelled: false, result: null,
      };
      entry.row = createRow(entry);
      list.append(entry.row.item);
      entries.push(entry);
      placeCard(entry, workingCard(entry));
      return entry;
    });
    if (added.length === 0) return;
    select(added[0]);
    enqueue(added);
  };

  const convertAgain = () => {
    const entry = selected;
    if (!entry) return;
    entry.result = null;
    entry.cancelled = false;
    placeCard(entry, workingCard(entry));
    refreshToolbar();
    enqueue([entry]);
  };

  const saveSelected = () => {
    if (selected && selected.card.state === 'done') cardContext.saveMarkdown(selected);
  };

  open.button.addEventListener('click', () => intake.pick());
  saveAll.button.addEventListener('click', () => {
    const done = entries.filter((e) => e.result).map((e) => ({ name: e.name, result: e.result }));
    saver.saveAll(done);
  });
  help.button.addEventListener('click', () => settings.onHelp());

  const intake = runtime.resolve('fileIntake').create({
    input, onFiles: (files) => add(files), dropTarget: root, zone: drop,
  });
  drop.addEventListener('click', () => intake.pick());

  const keys = runtime.resolve('keybindings').create({ target: root });
  keys.bind('ctrl+o', () => intake.pick(), { preventDefault: true });
  keys.bind('ctrl+s', saveSelected, { preventDefault: true });
  // F1 is the keyboard user's way in: help opens on the keyboard section.
  keys.bind('F1', () => { if (typeof settings.onHelp === 'function') settings.onHelp('keys'); }, { preventDefault: true });
  keys.attach();

  const relabel = () => {
    root.setAttribute('aria-label', t('converter.label'));
    bar.setAttribute('aria-label', t('converter.label'));
    open.label.textContent = t('converter.open');
    open.button.title = t('card.keyHint', { label: t('converter.open'), key: 'Ctrl+O' });
    input.setAttribute('aria-label', t('converter.open'));
    saveAll.label.textContent = t('converter.saveAll');
    optionsButton.label.textContent = t('options.open');
    optionsButton.button.title = t('options.open');
    help.label.textContent = t('converter.help');
    help.button.title = t('converter.help');
    optionsPanel.relabel(t);
    side.setAttribute('aria-label', t('list.label'));
    list.setAttribute('aria-label', t('list.label'));
    view.setAttribute('aria-label', t('converter.documents'));
    dropText.textContent = t('converter.drop');
    dropNote.textContent = t('converter.dropNote');
    empty.textContent = t('converter.empty');
    for (const entry of entries) {
      entry.card.relabel(t);
      rowLabel(entry);
    }
  };

  relabel();
  refreshToolbar();
  container.append(root);

  return {
    element: root,
    add,
    // Loads the core ahead of the first file.
    prepare: () => getEngine(),
    options: () => ({ ...options }),
    setLocale(locale) {
      i18n.setLocale(locale);
      relabel();
    },
    destroy() {
      destroyed = true;
      intake.dispose();
      keys.detach();
      for (const entry of entries) entry.card.dispose();
      entries = [];
      root.remove();
    },
  };
}
