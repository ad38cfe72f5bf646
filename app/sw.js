// The offline worker: keeps the page's files and its WebAssembly core in a
// cache named after the build's version and answers from it, so the page
// works without a network after one visit. A new version installs beside the
// running one and takes over only when the page sends "qor-sw-skip-waiting".

import { files, version } from './src/build-info.js';

const CACHE_PREFIX = 'qor-revivi-ra-zo-';
const CACHE = `${CACHE_PREFIX}${version}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const cached = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
    return cached || fetch(request);
  })());
});

self.addEventListener('message', (event) => {
  const type = event.data && event.data.type;
  if (type === 'qor-sw-skip-waiting') {
    self.skipWaiting();
  } else if (type === 'qor-sw-version') {
    const reply = event.ports && event.ports[0];
    if (reply) reply.postMessage({ type: 'qor-sw-version', version });
    else if (event.source) event.source.postMessage({ type: 'qor-sw-version', version });
  }
});
