// The page's service worker: the page, its script, module, data, manifest and icons
// kept under one version (scripts/web-package.py writes it and the list in), so the
// game starts with the network off and a new build replaces the set whole.
const VERSION = "VL_VERSION";
const CACHED = /*VL_CACHED*/[];
const PREFIX = "vorlance-";
const CACHE = PREFIX + VERSION;
// Put last, once every file is in: a cache without it is never read.
const COMPLETE = "./.vorlance-complete";

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // A set left half written by an earlier try starts again from nothing.
    await caches.delete(CACHE);
    const cache = await caches.open(CACHE);
    // The versioned files may come from the browser's cache (their names change with
    // their contents); the rest are asked of the server.
    const responses = await Promise.all(CACHED.map(async (url) => {
      const versioned = /^vorlance\.[0-9a-f]{12}\./.test(url);
      const r = await fetch(url, { cache: versioned ? "default" : "no-cache" });
      if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
      return [url, r];
    }));
    for (const [url, r] of responses) await cache.put(url, r);
    await cache.put(COMPLETE, new Response(VERSION));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function completeCache() {
  if (!(await caches.has(CACHE))) return null;
  const cache = await caches.open(CACHE);
  return (await cache.match(COMPLETE)) ? cache : null;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await completeCache();
    if (cache) {
      // The page itself whatever its parameters (?autopilot, ?seed).
      const page = request.mode === "navigate" && /\/(index\.html)?$/.test(url.pathname);
      const hit = page
        ? await cache.match("./")
        : await cache.match(request, { ignoreSearch: true });
      if (hit) return hit;
    }
    return fetch(request);
  })());
});
