// Boot script of the desktop app: runs in the page before any page script,
// right after the host description. It relaxes the one lockdown guard the
// bridge needs, keeps service workers away, installs `launchQueue` over the
// host bridge, and reports the steps it took to the host.
(() => {
  'use strict';
  const bridge = globalThis.webkit && globalThis.webkit.messageHandlers && globalThis.webkit.messageHandlers.qor;
  const post = bridge ? bridge.postMessage.bind(bridge) : null;
  const report = (native, steps) => {
    if (post) post({ cmd: 'boot', report: { native, steps } }).catch(() => {});
    return { native, steps };
  };

  const info = globalThis.__qorNativeInfo;
  if (!info || info.native !== true) return report(false, []);
  const steps = [];
  const define = (name, value, enumerable) =>
    Object.defineProperty(globalThis, name, { value, writable: false, configurable: false, enumerable });

  // The page's lockdown lets JSON.stringify take a replacer only with this option.
  if (!Object.prototype.hasOwnProperty.call(globalThis, '__fwSanity')) {
    define('__fwSanity', Object.freeze({ allowJsonReplacer: true }), false);
    steps.push('fwSanity:allowJsonReplacer');
  }

  // The files come from memory: no worker cached by an earlier visit may serve them.
  const workers = globalThis.navigator && globalThis.navigator.serviceWorker;
  if (workers && typeof workers.getRegistrations === 'function') {
    workers.getRegistrations().then((all) => all.forEach((r) => r.unregister())).catch(() => {});
  }
  try {
    delete Navigator.prototype.serviceWorker;
  } catch { /* not removable */ }
  if (!('serviceWorker' in globalThis.navigator)) steps.push('serviceWorker:removed');

  // Launch files: the host answers each "launch" request with the next batch
  // of files, each readable once at an unguessable address of the app.
  if (post) {
    const fetchBytes = globalThis.fetch.bind(globalThis);
    const FileType = globalThis.File;
    const handleOf = (f) => {
      let file = null;
      return Object.freeze({
        kind: 'file',
        name: String(f.name),
        getFile() {
          file = file || fetchBytes(f.url)
            .then((response) => {
              if (!response.ok) throw new Error(`launchQueue: ${f.name} could not be read`);
              return response.blob();
            })
            .then((blob) => new FileType([blob], String(f.name), { type: String(f.type || ''), lastModified: Number(f.lastModified) || 0 }));
          return file;
        },
      });
    };
    const waiting = [];
    let consumer = null;
    const deliver = (launch) => {
      if (consumer) {
        try { consumer(launch); } catch { /* the page's own failure */ }
      } else {
        waiting.push(launch);
      }
    };
    const listen = () => post({ cmd: 'launch' }).then((answer) => {
      if (!answer || !Array.isArray(answer.files)) return;
      if (answer.files.length > 0) deliver(Object.freeze({ files: Object.freeze(answer.files.map(handleOf)) }));
      listen();
    }, () => {});
    define('launchQueue', Object.freeze({
      setConsumer(fn) {
        if (typeof fn !== 'function') throw new TypeError('launchQueue.setConsumer: the consumer must be a function');
        consumer = fn;
        while (waiting.length > 0) deliver(waiting.shift());
      },
    }), true);
    listen();
    steps.push('launchQueue:native');
  }

  return report(true, steps);
})();
