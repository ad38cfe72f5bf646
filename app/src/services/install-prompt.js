// The engine's install prompt and the host's launch queue.

export function install(win, { onAvailable = () => {}, onInstalled = () => {} } = {}) {
  let deferred = null;
  const available = (event) => {
    event.preventDefault();
    deferred = event;
    onAvailable();
  };
  const installed = () => {
    deferred = null;
    onInstalled();
  };
  win.addEventListener('beforeinstallprompt', available);
  win.addEventListener('appinstalled', installed);
  return {
    available: () => deferred !== null,
    async prompt() {
      if (!deferred) return 'unavailable';
      const event = deferred;
      deferred = null;
      await event.prompt();
      const choice = await event.userChoice;
      return choice && choice.outcome === 'accepted' ? 'accepted' : 'dismissed';
    },
    dispose() {
      win.removeEventListener('beforeinstallprompt', available);
      win.removeEventListener('appinstalled', installed);
    },
  };
}

// Hands each launch's list of file handles to `onFiles`.
export function launchQueue(win, onFiles) {
  const queue = win.launchQueue;
  if (!queue || typeof queue.setConsumer !== 'function') return false;
  queue.setConsumer((launch) => onFiles((launch && launch.files) || []));
  return true;
}

export const installPromptModule = {
  name: 'installPrompt',
  version: '1.0.0',
  type: 'fw.dom.pwa',
  factory: () => ({ install, launchQueue }),
};
