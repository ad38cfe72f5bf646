// Clipboard writing (plain and rich), reading and sharing.

export function createClipboard() {
  const nav = globalThis.navigator || {};
  const hasRich = () => Boolean(nav.clipboard && nav.clipboard.write && globalThis.ClipboardItem);
  return {
    isSupported() {
      return {
        read: Boolean(nav.clipboard && nav.clipboard.readText),
        write: Boolean(nav.clipboard && nav.clipboard.writeText),
        richWrite: hasRich(),
        share: typeof nav.share === 'function',
      };
    },
    async set(text) {
      if (!nav.clipboard || !nav.clipboard.writeText) throw new Error('clipboard: write unsupported');
      await nav.clipboard.writeText(String(text));
    },
    async setRich({ html, text }) {
      if (!hasRich()) {
        throw new Error('clipboard: rich write unsupported (navigator.clipboard.write or ClipboardItem missing)');
      }
      const item = new ClipboardItem({
        'text/html': new Blob([html], { type: 'text/html' }),
        'text/plain': new Blob([text], { type: 'text/plain' }),
      });
      await nav.clipboard.write([item]);
    },
    async get() {
      if (!nav.clipboard || !nav.clipboard.readText) throw new Error('clipboard: read unsupported');
      return nav.clipboard.readText();
    },
    async share(data) {
      if (typeof nav.share !== 'function') throw new Error('clipboard: share unsupported');
      return nav.share(data);
    },
  };
}

export const clipboardModule = { name: 'clipboard', version: '1.0.0', type: 'fw.dom.utils', factory: createClipboard };
