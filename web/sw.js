// The page's service worker: it keeps the files of this build of the game, so the page loads and
// plays with no network once it has been opened. The build writes the version and the file list;
// a new build is a new worker, which takes the new files whole before it replaces the old ones.
'use strict';

const kVersion = '@GUESS_WEB_VERSION@';
const kFiles = [@GUESS_WEB_FILES@];
const kCache = 'guess-game-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('guess-game-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The build's own files come from the cache; a page of the site (with ?autostart or any other
// query) is the cached page. Anything else goes to the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  const index = new URL('index.html', scope);
  const page = request.mode === 'navigate' && (url.pathname === scope.pathname || url.pathname === index.pathname)
    ? index.href : null;
  // One look in this version's cache, the quickest way there is: every file of the page passes here.
  event.respondWith(caches.match(page || request, {cacheName: kCache, ignoreSearch: page !== null})
    .then((cached) => cached || fetch(request)));
});
