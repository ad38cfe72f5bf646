// Text lookup in nested catalogs with placeholders, plural forms and
// locale-aware formatting.

function deepCopy(value) {
  if (value === null || typeof value !== 'object') return value;
  const copy = {};
  for (const [k, v] of Object.entries(value)) copy[k] = deepCopy(v);
  return copy;
}

function deepMerge(into, from) {
  for (const [k, v] of Object.entries(from || {})) {
    const isRecord = v !== null && typeof v === 'object';
    if (isRecord && into[k] !== null && typeof into[k] === 'object') deepMerge(into[k], v);
    else into[k] = deepCopy(v);
  }
  return into;
}

function walk(catalog, key) {
  let node = catalog;
  for (const part of key.split('.')) {
    if (node === null || typeof node !== 'object' || !(part in node)) return undefined;
    node = node[part];
  }
  return node;
}

// Replaces each {word} whose word is a member of `values`; others stay.
export function fillPlaceholders(text, values) {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, word) =>
    Object.prototype.hasOwnProperty.call(values, word) ? String(values[word]) : whole);
}

export function createI18n({ locale = 'en', fallback = 'en', catalogs = {} } = {}) {
  const books = deepCopy(catalogs);
  let current = locale;

  const lookup = (key) => {
    const found = walk(books[current], key);
    return found !== undefined ? found : walk(books[fallback], key);
  };

  return {
    get locale() { return current; },
    get fallback() { return fallback; },
    setLocale(next) { current = next; },
    has(key) { return lookup(key) !== undefined; },
    t(key, values) {
      const text = lookup(key);
      return typeof text === 'string' ? fillPlaceholders(text, values) : key;
    },
    tn(key, count, values) {
      const forms = lookup(key);
      if (forms === null || typeof forms !== 'object') return key;
      const rule = new Intl.PluralRules(current).select(count);
      const text = typeof forms[rule] === 'string' ? forms[rule] : forms.other;
      return typeof text === 'string' ? fillPlaceholders(text, { ...values, count }) : key;
    },
    addCatalog(name, catalog) {
      books[name] = deepMerge(books[name] || {}, catalog);
    },
    format(value, type, options = {}) {
      switch (type) {
        case 'number': return new Intl.NumberFormat(current, options).format(value);
        case 'currency':
          return new Intl.NumberFormat(current, { style: 'currency', currency: 'USD', ...options }).format(value);
        case 'date': return new Intl.DateTimeFormat(current, options).format(value);
        case 'relative': {
          const { unit = 'day', numeric = 'auto', ...rest } = options;
          return new Intl.RelativeTimeFormat(current, { numeric, ...rest }).format(value, unit);
        }
        default: throw new Error(`i18n.format: unknown type "${type}"`);
      }
    },
  };
}

export const i18nModule = {
  name: 'i18n',
  version: '1.0.0',
  type: 'fw.io.i18n',
  factory: () => ({ create: createI18n }),
};
