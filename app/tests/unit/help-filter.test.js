import { test } from 'node:test';
import assert from 'node:assert/strict';
import { filterHelp } from '../../src/panels/help-filter.js';

// A parsed help file as plain nodes: el(name, attributes, ...children),
// text as strings, and comments.
function el(localName, attributes = {}, ...children) {
  return {
    nodeType: 1,
    localName,
    childNodes: children.map((c) => (typeof c === 'string' ? { nodeType: 3, data: c } : c)),
    getAttribute: (name) => (name in attributes ? attributes[name] : null),
  };
}
const comment = (data) => ({ nodeType: 8, data });

// The page's document: builds copies that print themselves as markup.
const page = {
  createDocumentFragment: () => ({ name: null, attributes: [], children: [], appendChild(c) { this.children.push(c); } }),
  createElement: (name) => ({
    name, attributes: [], children: [],
    setAttribute(key, value) { this.attributes.push([key, value]); },
    appendChild(c) { this.children.push(c); },
  }),
  createTextNode: (data) => ({ text: data }),
};
function print(node) {
  if ('text' in node) return node.text;
  const inner = node.children.map(print).join('');
  if (node.name === null) return inner;
  const attributes = node.attributes.map(([k, v]) => ` ${k}="${v}"`).join('');
  return `<${node.name}${attributes}>${inner}</${node.name}>`;
}
const source = (main) => ({ querySelector: (selector) => (selector === 'main' ? main : null) });
const filtered = (main) => print(filterHelp(source(main), page));

test('kept elements, attributes and identifiers', () => {
  const cases = [
    [el('p', { class: 'note lead', style: 'x', onclick: 'y' }, 'Beta'), '<p class="app-help-note">Beta</p>'],
    [el('h2', { id: 'keys', class: 'big' }, 'Keys'), '<h2 id="app-help-keys">Keys</h2>'],
    [el('h3', {}, 'No id'), '<h3>No id</h3>'],
    [el('nav', { 'aria-label': 'Contents', role: 'x' }, el('ul', {}, el('li', {}, 'a'))), '<nav aria-label="Contents"><ul><li>a</li></ul></nav>'],
    [el('a', { href: '#keys', title: 't' }, 'near'), '<a href="#app-help-keys">near</a>'],
    [el('a', { href: 'https://example.com/' }, 'far'), '<a>far</a>'],
    [el('a', { href: 'javascript:alert(1)' }, 'js'), '<a>js</a>'],
    [el('a', { href: 'en.html#keys' }, 'other page'), '<a>other page</a>'],
    [el('table', { border: '1' }, el('tbody', {}, el('tr', {}, el('td', {}, el('kbd', {}, 'F1'))))),
      '<table><tbody><tr><td><kbd>F1</kbd></td></tr></tbody></table>'],
    [el('span', { class: 'note' }, el('code', {}, 'x'), el('strong', {}, 'y'), el('em', {}, 'z')),
      '<span class="app-help-note"><code>x</code><strong>y</strong><em>z</em></span>'],
  ];
  for (const [node, expected] of cases) assert.equal(filtered(el('main', {}, node)), expected);
});

test('other elements give their content; scripts, styles and comments go whole', () => {
  const main = el('main', {},
    el('section', { id: 's' }, el('div', {}, 'kept ', el('b', {}, 'bold'))),
    el('script', {}, 'window.ran = 1'),
    el('p', {}, 'a', el('style', {}, 'p { display: none }'), 'b', comment('hidden')),
    el('iframe', { src: 'https://example.com/' }, 'frame text'),
    el('SCRIPT', {}, 'upper'),
    el('img', { src: 'x', onerror: 'y' }));
  assert.equal(filtered(main), 'kept bold<p>ab</p>frame text');
});

test('a file without a main element gives nothing', () => {
  assert.equal(print(filterHelp(source(null), page)), '');
});
