// JSON values in the engine's local and session stores, with change
// listeners that also hear other pages of the application.

const PROBE = '__probe__';

function decode(raw) {
  if (raw === null || raw === undefined) return undefined;
  try { return JSON.parse(raw); } catch { return raw; }
}

function probe(store) {
  try {
    if (!store) return null;
    store.setItem(PROBE, PROBE);
    store.removeItem(PROBE);
    return store;
  } catch {
    return null;
  }
}

// A wrapper over one engine store. `cross` carries changes between pages
// (local store only): { post(change), start(receive), stop() } or null.
export function createStoreWrapper(store, cross = null) {
  const listeners = new Map();
  const notify = (change) => {
    for (const handler of listeners.values()) handler(change);
  };
  const changed = (change) => {
    notify({ ...change, cross: false });
    if (cross && cross.enabled()) cross.post(change);
  };
  return {
    set(key, value) {
      store.setItem(key, JSON.stringify(value));
      changed({ type: 'set', key, value });
    },
    get(key) { return decode(store.getItem(key)); },
    has(key) { return store.getItem(key) !== null; },
    del(key) {
      store.removeItem(key);
      changed({ type: 'del', key, value: undefined });
    },
    clear() {
      store.clear();
      changed({ type: 'clear', key: null, value: undefined });
    },
    keys() {
      const keys = [];
      for (let i = 0; i < store.length; i += 1) keys.push(store.key(i));
      return keys;
    },
    length() { return store.length; },
    listen: {
      add(name, handler) {
        const first = listeners.size === 0;
        listeners.set(name, handler);
        if (first && cross && cross.enabled()) cross.start((change) => notify({ ...change, cross: true }));
        if (cross) cross.lock();
      },
      del(name) {
        listeners.delete(name);
        if (listeners.size === 0 && cross) cross.stop();
      },
    },
  };
}

export function createStorage(broadcast, scope = globalThis) {
  const settings = { crossTab: true, namespace: '' };
  let locked = false;
  const safeStore = (name) => { try { return probe(scope[name]); } catch { return null; } };
  const localStore = safeStore('localStorage');
  const sessionStore = safeStore('sessionStorage');

  let stopReceiving = null;
  let channel = null;
  const channelName = () => (settings.namespace ? `storage:${settings.namespace}:local` : 'storage:local');
  const useChannel = () => Boolean(broadcast && broadcast.isSupported());
  const cross = {
    enabled: () => settings.crossTab,
    lock: () => { locked = true; },
    post(change) {
      if (!useChannel()) return;
      channel = channel || broadcast.create(channelName());
      channel.post(change);
    },
    start(receive) {
      if (useChannel()) {
        channel = channel || broadcast.create(channelName());
        const handler = (change) => receive(change);
        channel.on(handler);
        stopReceiving = () => channel.off(handler);
      } else if (typeof scope.addEventListener === 'function') {
        const handler = (event) => {
          if (event.storageArea !== localStore) return;
          if (event.key === null) receive({ type: 'clear', key: null, value: undefined });
          else if (event.newValue === null) receive({ type: 'del', key: event.key, value: undefined });
          else receive({ type: 'set', key: event.key, value: decode(event.newValue) });
        };
        scope.addEventListener('storage', handler);
        stopReceiving = () => scope.removeEventListener('storage', handler);
      }
    },
    stop() {
      if (stopReceiving) stopReceiving();
      stopReceiving = null;
    },
  };

  return {
    local: localStore ? createStoreWrapper(localStore, cross) : null,
    session: sessionStore ? createStoreWrapper(sessionStore) : null,
    isSupported: () => Boolean(localStore || sessionStore),
    configure({ crossTab, namespace } = {}) {
      if (locked) throw new Error('storage: configure must be called before any listen.add');
      if (crossTab !== undefined) {
        if (typeof crossTab !== 'boolean') throw new Error('storage: crossTab must be a boolean');
        settings.crossTab = crossTab;
      }
      if (namespace !== undefined) {
        if (typeof namespace !== 'string' || namespace.includes(':')) {
          throw new Error('storage: namespace must be a string without ":"');
        }
        settings.namespace = namespace;
      }
    },
  };
}

export const storageModule = {
  name: 'storage',
  version: '1.0.0',
  type: 'fw.dom.fs',
  dependencies: ['broadcastChannel'],
  factory: (broadcast) => createStorage(broadcast),
};
