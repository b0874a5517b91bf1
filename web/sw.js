// The page's service worker: it keeps the files of this build of the game, so the page loads and
// plays with no network once it has been opened. The build writes the version and the file list;
// a new build is a new worker, which takes the new files whole before it replaces the old ones.
'use strict';

const kVersion = '@GUESS_WEB_VERSION@';
const kFiles = [@GUESS_WEB_FILES@];
const kCache = 'guess-game-' + kVersion;
// The page's own addresses, kept as the page too: the browser's router serves them straight from
// the cache. Any other query still comes to the fetch handler below.
const kPageAddresses = ['./', './?autostart', 'index.html?autostart'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then(async (cache) => {
    await cache.addAll(kFiles);
    const page = await cache.match('index.html');
    await Promise.all(kPageAddresses.map((address) => cache.put(new URL(address, self.registration.scope).href, page.clone())));
  }).then(() => self.skipWaiting()));
  // Where the browser has a router, this build's files come from its cache with no start of this
  // worker at all, which a load otherwise waits for with every file; what is not in the cache
  // goes to the network.
  if (typeof event.addRoutes === 'function' && typeof URLPattern === 'function') {
    const scope = new URL(self.registration.scope);
    const rule = (address) => {
      const url = new URL(address, scope);
      return {condition: {urlPattern: new URLPattern({protocol: url.protocol.slice(0, -1), hostname: url.hostname,
                                                      port: url.port, pathname: url.pathname, search: url.search.slice(1)})},
              source: {cacheName: kCache}};
    };
    event.waitUntil(event.addRoutes([...kFiles, ...kPageAddresses].map(rule))
      .catch((error) => console.warn('guess-game: no router for the cached files (' + error.message + ')')));
  }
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
