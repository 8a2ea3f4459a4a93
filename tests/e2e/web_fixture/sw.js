// A service worker that keeps one of the application's files in the Cache API.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open('fixture').then((cache) => cache.add('data/info.json')));
});
