// The page's stored settings: read and written as JSON through the storage
// service; a refusing or missing store is ignored and defaults apply.

export const SETTING_KEYS = Object.freeze({
  locale: 'qor-revivi-ra-zo.locale',
  options: 'qor-revivi-ra-zo.options',
  tab: 'qor-revivi-ra-zo.tab',
});

export function createSettings(store) {
  return {
    read(name) {
      try { return store ? store.get(SETTING_KEYS[name]) : undefined; } catch { return undefined; }
    },
    write(name, value) {
      try { if (store) store.set(SETTING_KEYS[name], value); } catch { /* settings are best effort */ }
    },
  };
}
