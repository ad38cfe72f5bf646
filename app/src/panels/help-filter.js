// Copies the "main" element of a help file into a fragment of the page,
// keeping only simple text elements and the attributes listed below.
// Whatever else the file holds is unwrapped to its text, except scripts and
// styles, which go with their content; links that leave the help lose their
// address, and identifiers are moved into the page's own name space.

const PLAIN = ['p', 'ul', 'ol', 'li', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'kbd', 'code', 'strong', 'em', 'span'];
const KEPT = new Map([
  ...PLAIN.map((name) => [name, []]),
  ['nav', ['aria-label']],
  ['h2', ['id']],
  ['h3', ['id']],
  ['a', ['href']],
]);
const DROPPED_WITH_CONTENT = new Set(['script', 'style']);
const ELEMENT = 1;
const TEXT = 3;
export const HELP_ID_PREFIX = 'app-help-';

function keptValue(element, attribute) {
  const value = element.getAttribute(attribute);
  if (value === null) return null;
  if (attribute === 'id') return HELP_ID_PREFIX + value;
  if (attribute === 'href') return value.startsWith('#') ? `#${HELP_ID_PREFIX}${value.slice(1)}` : null;
  return value;
}

function copyChildren(source, into, doc) {
  for (const child of source.childNodes) {
    if (child.nodeType === TEXT) {
      into.appendChild(doc.createTextNode(child.data));
      continue;
    }
    if (child.nodeType !== ELEMENT) continue;
    const name = String(child.localName).toLowerCase();
    if (DROPPED_WITH_CONTENT.has(name)) continue;
    const attributes = KEPT.get(name);
    if (!attributes) {
      copyChildren(child, into, doc);
      continue;
    }
    const copy = doc.createElement(name);
    for (const attribute of attributes) {
      const value = keptValue(child, attribute);
      if (value !== null) copy.setAttribute(attribute, value);
    }
    const classes = String(child.getAttribute('class') || '').split(/\s+/);
    if (classes.includes('note')) copy.setAttribute('class', 'app-help-note');
    copyChildren(child, copy, doc);
    into.appendChild(copy);
  }
}

// `source` is the parsed help document; `doc` the page's document, which
// makes the copies. Returns a fragment (empty when the file has no "main").
export function filterHelp(source, doc) {
  const fragment = doc.createDocumentFragment();
  const main = source.querySelector('main');
  if (main) copyChildren(main, fragment, doc);
  return fragment;
}
