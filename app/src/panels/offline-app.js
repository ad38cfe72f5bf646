// The header's install button and update panel, and the offline note of the
// About dialog, driven by the install prompt and the offline worker.

export function startOfflineApp({ doc, win, installPrompt, swUpdate }) {
  const installButton = doc.getElementById('app-install');
  const panel = doc.getElementById('app-update');
  const offlineNote = doc.getElementById('app-offline');
  const showPanel = () => { panel.hidden = false; };

  const prompt = installPrompt.install(win, {
    onAvailable: () => { installButton.hidden = false; },
    onInstalled: () => { installButton.hidden = true; },
  });
  installButton.addEventListener('click', () => {
    installButton.hidden = true;
    prompt.prompt().catch(() => { /* a refused prompt leaves the page as it is */ });
  });

  const updates = swUpdate.create({
    url: 'sw.js',
    onReady: showPanel,
    onControlled: () => { offlineNote.hidden = false; },
  });
  doc.getElementById('app-update-apply').addEventListener('click', () => updates.applyUpdate());
  doc.getElementById('app-update-later').addEventListener('click', () => { panel.hidden = true; });
  return { updates, showPanel };
}
