// A registry of engine event listeners by name: registering a name again
// first removes the earlier listener, so a name never leaks a listener.

export function createEvents() {
  const registry = new Map();
  const presets = new Map();

  const off = (name) => {
    const entry = registry.get(name);
    if (!entry) return false;
    entry.target.removeEventListener(entry.type, entry.listener, entry.options);
    registry.delete(name);
    return true;
  };
  const on = (name, target, type, listener, options) => {
    off(name);
    target.addEventListener(type, listener, options);
    registry.set(name, { target, type, listener, options });
    return () => off(name);
  };

  const api = {
    on,
    off,
    has: (name) => registry.has(name),
    clear() { for (const name of [...registry.keys()]) off(name); },
    emit(target, type, detail) { return target.dispatchEvent(new CustomEvent(type, { detail, bubbles: true })); },
    preset(name, init) { presets.set(name, init); },
    unset(name) { return presets.delete(name); },
    dispatch(target, name, detail) {
      const init = presets.get(name) || {};
      return target.dispatchEvent(new CustomEvent(init.type || name, { bubbles: true, ...init, detail }));
    },
    delegate(name, root, type, selector, listener) {
      return on(name, root, type, (event) => {
        const match = event.target instanceof Element ? event.target.closest(selector) : null;
        if (match && root.contains(match)) listener(event, match);
      });
    },
    scope(prefix) {
      const names = new Set();
      return {
        on(name, ...rest) { names.add(`${prefix}:${name}`); return on(`${prefix}:${name}`, ...rest); },
        off(name) { names.delete(`${prefix}:${name}`); return off(`${prefix}:${name}`); },
        clear() { for (const name of names) off(name); names.clear(); },
      };
    },
    autoCleanup(element, name) {
      const observer = new MutationObserver(() => {
        if (!element.isConnected) { off(name); observer.disconnect(); }
      });
      observer.observe(document.documentElement, { childList: true, subtree: true });
      return () => observer.disconnect();
    },
  };
  return api;
}

export const eventsModule = { name: 'events', type: 'fw.dom.query', factory: createEvents };
