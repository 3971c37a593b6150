// Keeps the page's files so that after one visit it opens with no network.
// Every request for them goes to the network first, so a newer page replaces
// the kept one as soon as it is there; without a network the kept files
// answer. Nothing else is fetched or kept: the page fetches nothing else.
"use strict";

const kCache = "vexillor-page";
const kFiles = ["./", "index.html", "style.css", "page.js", "engine.js", "manifest.webmanifest", "icon.svg"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(kCache).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())),
  );
});
