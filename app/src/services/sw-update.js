// The page's side of the offline worker: registers "sw.js", tells the page
// when a new version waits or when the worker takes control, checks for
// updates, asks the running worker for its version and switches versions on
// request.

import { serviceWorkerModule } from './service-worker.js';

const INSTALL_WAIT_MS = 30000;
const VERSION_WAIT_MS = 2000;

function whenInstalled(worker, limitMs) {
  if (!worker || worker.state !== 'installing') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    worker.addEventListener('statechange', () => {
      if (worker.state !== 'installing') {
        clearTimeout(timer);
        resolve();
      }
    });
  });
}

// `sw` is the `serviceWorker` service. Options: `url` of the worker script
// (relative to the page), `onReady` when a new version waits while the page
// is controlled, `onControlled` when the page is or becomes controlled,
// `reload` to restart the page on the new version, `nav` for the network state.
export function createSwUpdate(sw, {
  url = 'sw.js', onReady = () => {}, onControlled = () => {}, reload = () => globalThis.location.reload(),
  nav = globalThis.navigator,
} = {}) {
  const removers = [];
  let registration = null;
  let readyShown = false;
  let disposed = false;
  let switching = false;
  let reloading = false;
  const controller = {
    state: sw.isSupported() ? 'registered' : 'unsupported',
    updateReady: false,
    get controlled() { return Boolean(sw.isSupported() && sw.controller()); },
    checkForUpdates,
    applyUpdate,
    version,
    dispose,
  };

  const markReady = () => {
    if (!registration || !registration.waiting || !controller.controlled) return false;
    controller.updateReady = true;
    if (!readyShown) {
      readyShown = true;
      onReady();
    }
    return true;
  };

  const watch = (worker) => {
    if (!worker) return;
    worker.addEventListener('statechange', () => {
      if (worker.state === 'installed') markReady();
    });
  };

  if (controller.state === 'registered') {
    if (controller.controlled) onControlled();
    removers.push(sw.onUpdate(() => {
      onControlled();
      if (switching && !reloading) {
        reloading = true;
        reload();
      }
    }));
    sw.register(new URL(url, globalThis.document ? document.baseURI : undefined).href, { type: 'module', updateViaCache: 'none' })
      .then((registered) => {
        if (disposed) return;
        registration = registered;
        markReady();
        watch(registered.installing);
        registered.addEventListener('updatefound', () => watch(registered.installing));
      })
      .catch(() => { controller.state = 'failed'; });
  }

  async function checkForUpdates() {
    if (controller.state !== 'registered' || !registration) return 'unavailable';
    if (nav && nav.onLine === false) return 'offline';
    try {
      await registration.update();
    } catch {
      return 'offline';
    }
    await whenInstalled(registration.installing, INSTALL_WAIT_MS);
    return markReady() ? 'ready' : 'current';
  }

  function applyUpdate() {
    if (!registration || !registration.waiting) return false;
    switching = true;
    registration.waiting.postMessage({ type: 'qor-sw-skip-waiting' });
    return true;
  }

  async function version() {
    if (controller.state !== 'registered' || !controller.controlled) return null;
    const channel = new MessageChannel();
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), VERSION_WAIT_MS);
      channel.port1.onmessage = (event) => {
        clearTimeout(timer);
        const answer = event.data && event.data.version;
        resolve(typeof answer === 'string' ? answer : null);
      };
      try {
        sw.postMessage({ type: 'qor-sw-version' }, [channel.port2]);
      } catch {
        clearTimeout(timer);
        resolve(null);
      }
    });
  }

  function dispose() {
    disposed = true;
    for (const remove of removers.splice(0)) remove();
  }

  return controller;
}

export const swUpdateModule = {
  name: 'swUpdate',
  version: '1.0.0',
  type: 'fw.dom.pwa',
  dependencies: ['serviceWorker'],
  deps: [serviceWorkerModule],
  factory: (sw) => ({ create: (options) => createSwUpdate(sw, options) }),
};
