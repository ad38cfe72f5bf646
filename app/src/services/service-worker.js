// The engine's offline worker (service worker) behind a small interface.

const MISSING = 'serviceWorker: navigator.serviceWorker is not available';

export function createServiceWorker(nav = globalThis.navigator) {
  const container = nav && nav.serviceWorker;
  const need = () => {
    if (!container) throw new Error(MISSING);
    return container;
  };
  return {
    isSupported: () => Boolean(container),
    controller: () => (container ? container.controller : null),
    register: (url, options) => need().register(url, options),
    async unregister() {
      const registrations = await need().getRegistrations();
      await Promise.all(registrations.map((registration) => registration.unregister()));
    },
    ready: () => need().ready,
    update: async () => {
      const registration = await need().getRegistration();
      return registration ? registration.update() : undefined;
    },
    // Calls `handler` whenever a new worker takes control; returns the remover.
    onUpdate(handler) {
      need().addEventListener('controllerchange', handler);
      return () => container.removeEventListener('controllerchange', handler);
    },
    postMessage(message, transfer) {
      const controller = need().controller;
      if (!controller) throw new Error('serviceWorker: no active controller');
      controller.postMessage(message, transfer || []);
    },
    onMessage(handler) {
      const listener = (event) => handler(event.data, event);
      need().addEventListener('message', listener);
      return () => container.removeEventListener('message', listener);
    },
  };
}

export const serviceWorkerModule = {
  name: 'serviceWorker',
  version: '1.0.0',
  type: 'fw.dom.worker',
  factory: () => createServiceWorker(),
};
