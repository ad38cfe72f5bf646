// The options panel: front matter mode, the four flags, a note, and the
// buttons to convert the shown document again and to close the panel.

import { el } from './dom.js';
import { FRONT_MATTER_MODES, normaliseOptions, OPTION_FLAGS } from './options.js';

// `toggle` is the toolbar button that opens the panel; `onChange` receives
// the normalised options after every change.
export function createOptionsPanel(doc, id, toggle, initial, { onChange, onAgain }) {
  const title = el(doc, 'h2', { className: 'qro-options-title' });
  const select = el(doc, 'select', { 'data-option': 'frontMatter' },
    FRONT_MATTER_MODES.map((mode) => el(doc, 'option', { value: mode })));
  const selectText = el(doc, 'span');
  const boxes = {};
  const texts = {};
  const checks = el(doc, 'div', { className: 'qro-checks' }, OPTION_FLAGS.map((flag) => {
    boxes[flag] = el(doc, 'input', { type: 'checkbox', 'data-option': flag });
    texts[flag] = el(doc, 'span');
    return el(doc, 'label', { className: 'qro-check' }, [boxes[flag], texts[flag]]);
  }));
  const note = el(doc, 'p', { className: 'qro-note' });
  const again = el(doc, 'button', { type: 'button', className: 'qro-btn qro-btn--text', 'data-action': 'again' });
  const close = el(doc, 'button', { type: 'button', className: 'qro-btn qro-btn--text', 'data-action': 'closeOptions' });
  const element = el(doc, 'div', { className: 'qro-options', role: 'region', id, hidden: true }, [
    title, el(doc, 'label', { className: 'qro-field' }, [selectText, select]), checks, note,
    el(doc, 'div', { className: 'qro-options-actions' }, [again, close]),
  ]);

  select.value = initial.frontMatter;
  for (const flag of OPTION_FLAGS) boxes[flag].checked = initial[flag];
  toggle.setAttribute('aria-controls', id);
  toggle.setAttribute('aria-expanded', 'false');

  const setOpen = (isOpen) => {
    element.hidden = !isOpen;
    toggle.setAttribute('aria-expanded', String(isOpen));
  };
  const closeAndReturn = () => {
    setOpen(false);
    toggle.focus();
  };

  element.addEventListener('change', () => {
    const next = { frontMatter: select.value };
    for (const flag of OPTION_FLAGS) next[flag] = boxes[flag].checked;
    onChange(normaliseOptions(next));
  });
  element.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    closeAndReturn();
  });
  toggle.addEventListener('click', () => setOpen(element.hidden));
  close.addEventListener('click', closeAndReturn);
  again.addEventListener('click', onAgain);

  return {
    element,
    setAgainEnabled(enabled) { again.disabled = !enabled; },
    relabel(t) {
      element.setAttribute('aria-label', t('options.title'));
      title.textContent = t('options.title');
      selectText.textContent = t('options.frontMatter');
      for (const option of select.options) option.textContent = t(`options.${option.value}`);
      for (const flag of OPTION_FLAGS) texts[flag].textContent = t(`options.${flag}`);
      note.textContent = t('options.note');
      again.textContent = t('options.again');
      close.textContent = t('options.close');
    },
  };
}
