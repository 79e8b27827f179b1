// The browser's side of the page's HttpClient (HttpClientWeb.cpp): one fetch per
// request, bounded as the desktop's curl is (overall time, low speed, size), its
// outcome kept here until the game's frame reads it. Nothing waits on the game.
mergeInto(LibraryManager.library, {
  // Plain objects: the library's values are written out as literals.
  $vlHttp: { next: 1, requests: {} },

  vl_http_start__deps: ["$vlHttp"],
  vl_http_start: function (method, url, headerLines, body, bodySize, totalMs, lowBytes, lowSeconds, maxBytes,
                           redirects) {
    var address = UTF8ToString(url);
    var headers = new Headers();
    try {
      UTF8ToString(headerLines).split("\n").forEach(function (line) {
        var at = line.indexOf(": ");
        if (at > 0) headers.append(line.substring(0, at), line.substring(at + 2));
      });
    } catch (e) {
      return 0;
    }
    var id = vlHttp.next++;
    var controller = new AbortController();
    var r = { done: false, status: 0, error: "", chunks: [], size: 0, controller: controller, timers: [] };
    vlHttp.requests[id] = r;
    var end = function (error) {
      if (r.done) return;
      r.done = true;
      r.error = error;
      if (error) r.chunks = [];
      r.timers.forEach(function (t) { clearTimeout(t); clearInterval(t); });
      if (error) controller.abort();
    };
    var tooLarge = "the response is larger than " + maxBytes + " bytes";
    r.timers.push(setTimeout(function () { end("Timeout was reached"); }, totalMs));
    // Slower than lowBytes a second over lowSeconds, waiting for an answer included.
    var windowStart = performance.now(), windowBytes = 0;
    r.timers.push(setInterval(function () {
      if (performance.now() - windowStart < lowSeconds * 1000) return;
      if (windowBytes < lowBytes * lowSeconds) return end("Timeout was reached");
      windowStart = performance.now();
      windowBytes = 0;
    }, 250));
    var init = {
      method: UTF8ToString(method), headers: headers, signal: controller.signal, mode: "cors",
      credentials: "omit", cache: "no-store", referrerPolicy: "no-referrer",
      redirect: redirects > 0 ? "follow" : "error"
    };
    if (init.method === "POST" || init.method === "PUT") init.body = HEAPU8.slice(body, body + bodySize);
    var secure = address.indexOf("https://") === 0;
    fetch(address, init).then(function (response) {
      if (r.done) return;
      r.status = response.status;
      // Once on TLS, never back to plain text, after redirects too.
      var landed = response.url || address;
      if (secure && landed.indexOf("https://") !== 0) return end("a redirect left https");
      if (landed.indexOf("https://") !== 0 && landed.indexOf("http://") !== 0) return end("not an http or https address");
      var announced = Number(response.headers.get("Content-Length"));
      if (announced > maxBytes) return end(tooLarge);
      windowBytes += 1; // the answer's head counts as progress
      if (!response.body) return end(response.status >= 400 ? "HTTP status " + response.status : "");
      var reader = response.body.getReader();
      var next = function () {
        return reader.read().then(function (part) {
          if (r.done) return reader.cancel().catch(function () {});
          if (part.done) return end(response.status >= 400 ? "HTTP status " + response.status : "");
          // Counted as it comes: a server that sends no length, or lies, is cut off all the same.
          if (part.value.length > maxBytes - r.size) return end(tooLarge);
          r.size += part.value.length;
          windowBytes += part.value.length;
          r.chunks.push(part.value);
          return next();
        });
      };
      return next();
    }).catch(function () {
      // The browser says no more than that it failed (a refused connection, CORS, TLS).
      end("the request failed");
    });
    return id;
  },

  vl_http_done__deps: ["$vlHttp"],
  vl_http_done: function (id) {
    var r = vlHttp.requests[id];
    return !r || r.done ? 1 : 0;
  },

  vl_http_status__deps: ["$vlHttp"],
  vl_http_status: function (id) {
    var r = vlHttp.requests[id];
    return r ? r.status : 0;
  },

  vl_http_body_size__deps: ["$vlHttp"],
  vl_http_body_size: function (id) {
    var r = vlHttp.requests[id];
    return r && !r.error ? r.size : 0;
  },

  vl_http_body_copy__deps: ["$vlHttp"],
  vl_http_body_copy: function (id, into) {
    var r = vlHttp.requests[id];
    if (!r) return;
    var at = into;
    r.chunks.forEach(function (c) { HEAPU8.set(c, at); at += c.length; });
    r.chunks = [];
  },

  vl_http_error__deps: ["$vlHttp"],
  vl_http_error: function (id, into, room) {
    var r = vlHttp.requests[id];
    var text = r ? r.error : "the request was lost";
    return stringToUTF8(text, into, room);
  },

  vl_http_drop__deps: ["$vlHttp"],
  vl_http_drop: function (id) {
    var r = vlHttp.requests[id];
    if (!r) return;
    if (!r.done) {
      r.done = true;
      r.timers.forEach(function (t) { clearTimeout(t); clearInterval(t); });
      r.controller.abort();
    }
    delete vlHttp.requests[id];
  }
});
