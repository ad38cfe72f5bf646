// The losses panel: a note when nothing was lost, otherwise a table of codes
// and details in the order the conversion recorded them.

import { el } from './dom.js';

export function renderLedger(doc, losses, t) {
  if (!losses || losses.length === 0) {
    return el(doc, 'p', { className: 'qro-note qro-ledger-empty', text: t('ledger.empty') });
  }
  const head = el(doc, 'thead', {}, [el(doc, 'tr', {}, [
    el(doc, 'th', { scope: 'col', text: t('ledger.code') }),
    el(doc, 'th', { scope: 'col', text: t('ledger.detail') }),
  ])]);
  const body = el(doc, 'tbody', {}, losses.map((loss) => el(doc, 'tr', {}, [
    el(doc, 'td', {}, [el(doc, 'code', { text: String(loss.code) })]),
    el(doc, 'td', { text: String(loss.detail ?? '') }),
  ])));
  return el(doc, 'table', { className: 'qro-ledger' }, [el(doc, 'caption', { text: t('ledger.caption') }), head, body]);
}
