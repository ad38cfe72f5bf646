// Named message channels between pages of the same application.

export function createBroadcastChannels(scope = globalThis) {
  const isSupported = () => typeof scope.BroadcastChannel === 'function';
  return {
    isSupported,
    create(name) {
      if (!isSupported()) throw new Error('broadcastChannel: BroadcastChannel is not available in this environment');
      const channel = new scope.BroadcastChannel(name);
      const handlers = new Map();
      return {
        name,
        post(message) { channel.postMessage(message); },
        on(handler) {
          const listener = (event) => handler(event.data, event);
          handlers.set(handler, listener);
          channel.addEventListener('message', listener);
        },
        off(handler) {
          const listener = handlers.get(handler);
          if (listener) channel.removeEventListener('message', listener);
          handlers.delete(handler);
        },
        close() { handlers.clear(); channel.close(); },
      };
    },
  };
}

export const broadcastChannelModule = {
  name: 'broadcastChannel',
  type: 'fw.dom.net',
  factory: () => createBroadcastChannels(),
};
