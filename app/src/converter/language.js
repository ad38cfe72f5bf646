// The page language: the first of the stored choice and the engine's
// preferred languages whose primary subtag has a catalog, else English.

export function primarySubtag(tag) {
  return typeof tag === 'string' ? tag.split(/[-_]/)[0].toLowerCase() : '';
}

export function chooseLocale(stored, preferred, available) {
  for (const tag of [stored, ...(preferred || [])]) {
    const primary = primarySubtag(tag);
    if (primary && available.includes(primary)) return primary;
  }
  return 'en';
}
