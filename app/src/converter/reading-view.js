// The reading view: the engine's safe HTML of a Markdown text, parsed into a
// detached document, headings lowered by two, footnote anchors kept to their
// own article, and pictures shown only from the document's own assets
// through page-local addresses.

import { pictureAssets } from './bundle.js';

const MEDIA_TYPES = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', svg: 'image/svg+xml', avif: 'image/avif',
};

export function mediaTypeOf(name) {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? '' : MEDIA_TYPES[name.slice(dot + 1).toLowerCase()] || '';
}

// Asset name -> page-local address; `release` revokes them all at once.
export function createPictureTable(assets) {
  const addresses = new Map();
  for (const asset of pictureAssets(assets)) {
    const type = mediaTypeOf(asset.name);
    const blob = new Blob([asset.bytes], type ? { type } : {});
    addresses.set(asset.name, URL.createObjectURL(blob));
  }
  return {
    get: (name) => addresses.get(name),
    has: (name) => addresses.has(name),
    release() {
      for (const address of addresses.values()) URL.revokeObjectURL(address);
      addresses.clear();
    },
  };
}

function isAbsolute(src) {
  return /^[a-z][a-z0-9+.-]*:/i.test(src) || src.startsWith('//');
}

function decodeEscapes(text) {
  try { return decodeURIComponent(text); } catch { return text; }
}

function lowerHeadings(doc) {
  for (let level = 6; level >= 1; level -= 1) {
    const newLevel = Math.min(level + 2, 6);
    for (const heading of doc.querySelectorAll(`h${level}`)) {
      const lowered = doc.createElement(`h${newLevel}`);
      for (const attr of heading.attributes) lowered.setAttribute(attr.name, attr.value);
      lowered.append(...heading.childNodes);
      heading.replaceWith(lowered);
    }
  }
}

function placePictures(doc, pictureLabel, table) {
  for (const img of doc.querySelectorAll('img')) {
    const src = img.getAttribute('src') || '';
    const alt = img.getAttribute('alt') || '';
    let address = null;
    if (table && !isAbsolute(src)) address = table.get(src) || table.get(decodeEscapes(src)) || null;
    if (address) {
      const shown = doc.createElement('img');
      shown.setAttribute('src', address);
      shown.setAttribute('alt', alt);
      img.replaceWith(shown);
    } else {
      const placeholder = doc.createElement('span');
      placeholder.className = 'qro-picture';
      placeholder.dataset.ref = src;
      placeholder.textContent = `${pictureLabel}: ${alt || src}`;
      img.replaceWith(placeholder);
    }
  }
}

// A task item's check box is named by the item's own text, as a label would.
function labelTaskBoxes(doc) {
  for (const box of doc.querySelectorAll('li > input[type=checkbox]')) {
    box.setAttribute('aria-label', box.parentElement.textContent.trim());
  }
}

// Footnote anchors get a prefix of their article's own: several documents can
// be shown at once, and a note's label must not name anything of the page.
let articlesShown = 0;
function scopeFootnoteAnchors(doc) {
  const scope = `qro-a${(articlesShown += 1)}-`;
  for (const node of doc.querySelectorAll('[id^="fn-"], [id^="fnref-"]')) node.id = scope + node.id;
  for (const link of doc.querySelectorAll('a[href^="#fn-"], a[href^="#fnref-"]')) {
    link.setAttribute('href', `#${scope}${link.getAttribute('href').slice(1)}`);
  }
}

// Builds the article from the engine's `html` of a Markdown text.
export function renderReadingView(pageDocument, html, note, pictureLabel, table = null) {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  lowerHeadings(parsed);
  placePictures(parsed, pictureLabel, table);
  labelTaskBoxes(parsed);
  scopeFootnoteAnchors(parsed);
  const article = pageDocument.createElement('article');
  article.className = 'qro-reader';
  const noteParagraph = pageDocument.createElement('p');
  noteParagraph.className = 'qro-note';
  noteParagraph.textContent = note;
  article.append(noteParagraph);
  for (const node of parsed.body.childNodes) article.append(pageDocument.importNode(node, true));
  return article;
}
