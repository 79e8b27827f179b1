// The browser test's own driver: Debian's Chromium started headless with a fresh profile
// and driven through its DevTools protocol over one WebSocket (Debian's node-ws), one
// page attached in flat mode. Only what web.test.mjs uses; every wait has a time limit.

import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(import.meta.url);
function loadWebSocket() {
  try {
    return require("ws");
  } catch {
    // A Node.js from elsewhere does not look in Debian's folder of node packages.
    return require("/usr/share/nodejs/ws");
  }
}
const WebSocket = loadWebSocket();

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves as the promise does, or fails after ms with what was awaited.
function within(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The protocol's messages: calls answered by id, events by method, both per session
// (the browser's own has none).
class Connection {
  constructor(ws) {
    this.ws = ws;
    this.nextId = 1;
    this.calls = new Map();
    this.listeners = new Set();
    this.closed = null;
    ws.on("message", (data) => this.receive(JSON.parse(data.toString())));
    ws.on("close", () => this.fail(new Error("the browser's DevTools connection closed")));
    ws.on("error", (e) => this.fail(e));
  }
  static async open(url, ms) {
    const ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 512 * 1024 * 1024 });
    await within(new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("error", reject);
    }), ms, `connecting to ${url}`);
    return new Connection(ws);
  }
  fail(e) {
    if (this.closed) return;
    this.closed = e;
    for (const c of this.calls.values()) {
      clearTimeout(c.timer);
      c.reject(e);
    }
    this.calls.clear();
  }
  receive(m) {
    if (m.id !== undefined) {
      const c = this.calls.get(m.id);
      if (!c) return; // answered after its caller gave up
      this.calls.delete(m.id);
      clearTimeout(c.timer);
      if (m.error) c.reject(new Error(`${c.method}: ${m.error.message}${m.error.data ? ` (${m.error.data})` : ""}`));
      else c.resolve(m.result);
      return;
    }
    for (const l of [...this.listeners]) l(m.method, m.params, m.sessionId);
  }
  send(method, params = {}, sessionId = undefined, ms = 30000) {
    if (this.closed) return Promise.reject(this.closed);
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.calls.delete(id);
        reject(new Error(`${method}: no answer within ${ms} ms`));
      }, ms);
      this.calls.set(id, { resolve, reject, timer, method });
      this.ws.send(JSON.stringify(sessionId ? { id, method, params, sessionId } : { id, method, params }));
    });
  }
  // Calls fn(method, params, sessionId) for every event until the returned function is called.
  listen(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
  close() {
    this.fail(new Error("closed"));
    this.ws.terminate();
  }
}

// The keys the test presses: Chromium types a key's text, and acts on a key without
// text (Backspace) by its key code.
const keys = {
  Backspace: { code: "Backspace", keyCode: 8 },
  Enter: { code: "Enter", keyCode: 13, text: "\r" },
  Tab: { code: "Tab", keyCode: 9 },
  Escape: { code: "Escape", keyCode: 27 },
};

class Page {
  constructor(browser, sessionId, options) {
    this.browser = browser;
    this.conn = browser.conn;
    this.sessionId = sessionId;
    this.options = options;
    this.handlers = { console: [], pageerror: [] };
    this.keyboard = { press: (key) => this.press(key) };
    this.conn.listen((method, params, sid) => {
      if (sid !== this.sessionId) return;
      if (method === "Runtime.consoleAPICalled") {
        const text = params.args.map((a) => ("value" in a ? String(a.value)
                                                        : a.unserializableValue || a.description || a.type)).join(" ");
        for (const h of this.handlers.console) h({ type: params.type, text });
      } else if (method === "Runtime.exceptionThrown") {
        const d = params.exceptionDetails;
        const message = (d.exception && d.exception.description) || d.text;
        for (const h of this.handlers.pageerror) h({ message });
      } else if (method === "Page.javascriptDialogOpening") {
        this.send("Page.handleJavaScriptDialog", { accept: true }).catch(() => {});
      }
    });
  }
  async init() {
    await this.send("Page.enable");
    await this.send("Page.setLifecycleEventsEnabled", { enabled: true });
    await this.send("Runtime.enable");
    // A headless page has no focus of its own: the inputs would not take the keys.
    await this.send("Emulation.setFocusEmulationEnabled", { enabled: true });
    const { frameTree } = await this.send("Page.getFrameTree");
    this.frameId = frameTree.frame.id;
    await this.setViewportSize(this.options.viewport);
  }
  send(method, params = {}, ms = 30000) {
    return this.conn.send(method, params, this.sessionId, ms);
  }
  on(event, handler) {
    this.handlers[event].push(handler);
  }
  // Waits for the new document's load event.
  async goto(url, { timeout = 30000 } = {}) {
    const events = [];
    let wake = null;
    const stop = this.conn.listen((method, params, sid) => {
      if (sid !== this.sessionId || method !== "Page.lifecycleEvent") return;
      events.push(params);
      if (wake) wake();
    });
    try {
      const end = Date.now() + timeout;
      const nav = await this.send("Page.navigate", { url }, timeout);
      if (nav.errorText) throw new Error(`${url}: ${nav.errorText}`);
      const loaded = () => events.some((e) => e.name === "load" && e.frameId === nav.frameId &&
                                              (!nav.loaderId || e.loaderId === nav.loaderId));
      while (!loaded()) {
        const left = end - Date.now();
        if (left <= 0) throw new Error(`${url} did not load within ${timeout} ms`);
        await new Promise((r) => {
          wake = r;
          setTimeout(r, Math.min(left, 250));
        });
        wake = null;
      }
    } finally {
      stop();
    }
  }
  // fn runs in the page with arg (a JSON value); its result, awaited, comes back as JSON.
  async evaluate(fn, arg, { timeout = 30000 } = {}) {
    const expression = `(${fn.toString()})(${arg === undefined ? "" : JSON.stringify(arg)})`;
    const r = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true,
                                                    userGesture: true }, timeout);
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`in the page: ${(d.exception && d.exception.description) || d.text}`);
    }
    return r.result.value;
  }
  // Polls fn until it returns something true; an error in the page (say, while the next
  // document loads) counts as not yet.
  async waitForFunction(fn, arg, { timeout = 30000, polling = 100 } = {}) {
    const end = Date.now() + timeout;
    let last = "";
    for (;;) {
      try {
        const v = await this.evaluate(fn, arg, { timeout: Math.max(1000, Math.min(30000, end - Date.now())) });
        if (v) return v;
        last = `returned ${JSON.stringify(v)}`;
      } catch (e) {
        last = e.message;
      }
      if (Date.now() >= end) throw new Error(`timed out after ${timeout} ms waiting for ${fn.toString()} (${last})`);
      await sleep(polling);
    }
  }
  waitForTimeout(ms) {
    return sleep(ms);
  }
  async screenshot({ path }) {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    writeFileSync(path, Buffer.from(data, "base64"));
  }
  // A phone's screen: its size in CSS pixels at the density, touch, and the orientation
  // that goes with the size.
  async setViewportSize({ width, height }) {
    const { deviceScaleFactor = 1, isMobile = false, hasTouch = false } = this.options;
    const landscape = width > height;
    await this.send("Emulation.setDeviceMetricsOverride", {
      width, height, deviceScaleFactor, mobile: isMobile, screenWidth: width, screenHeight: height,
      screenOrientation: !isMobile ? { angle: 0, type: "landscapePrimary" }
        : landscape ? { angle: 90, type: "landscapePrimary" } : { angle: 0, type: "portraitPrimary" },
    });
    await this.send("Emulation.setTouchEmulationEnabled", hasTouch ? { enabled: true, maxTouchPoints: 5 }
                                                                   : { enabled: false });
  }
  async press(key) {
    const k = keys[key];
    if (!k) throw new Error(`no such key in the driver: ${key}`);
    const common = { key, code: k.code, windowsVirtualKeyCode: k.keyCode, nativeVirtualKeyCode: k.keyCode };
    await this.send("Input.dispatchKeyEvent", k.text ? { type: "keyDown", text: k.text, unmodifiedText: k.text, ...common }
                                                     : { type: "rawKeyDown", ...common });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...common });
  }
  // The network off (or on again) for the page and the service workers there are now.
  async setOffline(offline) {
    const conditions = { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };
    await this.send("Network.enable");
    await this.send("Network.emulateNetworkConditions", conditions);
    for (const sid of await this.browser.serviceWorkerSessions()) {
      await this.conn.send("Network.enable", {}, sid).catch(() => {});
      await this.conn.send("Network.emulateNetworkConditions", conditions, sid).catch(() => {});
    }
  }
  // The next download, once it is complete: its suggested name and a copy to save.
  waitForDownload({ timeout = 10000 } = {}) {
    let stop = () => {};
    const done = new Promise((resolve, reject) => {
      let begun = null;
      stop = this.conn.listen((method, params, sid) => {
        if (sid) return;
        if (method === "Browser.downloadWillBegin" && !begun) begun = params;
        else if (method === "Browser.downloadProgress" && begun && params.guid === begun.guid) {
          const file = join(this.browser.downloads, begun.guid);
          if (params.state === "completed") resolve({
            suggestedFilename: () => begun.suggestedFilename,
            saveAs: (path) => copyFileSync(file, path),
          });
          else if (params.state === "canceled") reject(new Error(`the download of ${begun.suggestedFilename} was cancelled`));
        }
      });
    });
    return within(done, timeout, "a download").finally(() => stop());
  }
}

export class Browser {
  // Starts Chromium with a fresh profile and attaches to its first tab.
  static async launch({ executablePath, args = [], timeout = 30000, ...pageOptions }) {
    const b = new Browser();
    b.profile = mkdtempSync(join(tmpdir(), "vorlance-chromium-"));
    b.downloads = join(b.profile, "downloads");
    mkdirSync(b.downloads);
    let stderr = "";
    b.proc = spawn(executablePath, [
      "--headless", "--remote-debugging-port=0", `--user-data-dir=${b.profile}`, ...args, "about:blank",
    ], { stdio: ["ignore", "ignore", "pipe"] });
    b.proc.stderr.on("data", (d) => {
      stderr = (stderr + d).slice(-4000);
    });
    b.exited = new Promise((r) => b.proc.on("exit", r));
    try {
      const portFile = join(b.profile, "DevToolsActivePort");
      const end = Date.now() + timeout;
      let lines = null;
      while (!lines) {
        if (b.proc.exitCode !== null) throw new Error(`chromium stopped at once: ${stderr}`);
        if (Date.now() > end) throw new Error(`chromium opened no DevTools port within ${timeout} ms: ${stderr}`);
        if (existsSync(portFile)) {
          const l = readFileSync(portFile, "utf8").split("\n");
          if (l.length >= 2 && l[0] && l[1]) lines = l;
        }
        if (!lines) await sleep(50);
      }
      b.conn = await Connection.open(`ws://127.0.0.1:${lines[0].trim()}${lines[1].trim()}`, timeout);
      await b.conn.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: b.downloads,
                                                         eventsEnabled: true });
      let target = null;
      while (!target) {
        const { targetInfos } = await b.conn.send("Target.getTargets");
        target = targetInfos.find((t) => t.type === "page");
        if (!target) {
          if (Date.now() > end) throw new Error(`chromium opened no tab within ${timeout} ms`);
          await sleep(50);
        }
      }
      const { sessionId } = await b.conn.send("Target.attachToTarget", { targetId: target.targetId, flatten: true });
      b.page = new Page(b, sessionId, pageOptions);
      await b.page.init();
      return b;
    } catch (e) {
      await b.close();
      throw e;
    }
  }
  // Sessions on the service workers running now (attached once each).
  async serviceWorkerSessions() {
    this.workers = this.workers || new Map();
    const { targetInfos } = await this.conn.send("Target.getTargets");
    for (const t of targetInfos) {
      if (t.type !== "service_worker" || this.workers.has(t.targetId)) continue;
      const r = await this.conn.send("Target.attachToTarget", { targetId: t.targetId, flatten: true }).catch(() => null);
      if (r) this.workers.set(t.targetId, r.sessionId);
    }
    return [...this.workers.values()];
  }
  async close() {
    if (this.conn) {
      await this.conn.send("Browser.close", {}, undefined, 5000).catch(() => {});
      this.conn.close();
    }
    if (this.proc && this.proc.exitCode === null && this.proc.signalCode === null) {
      await within(this.exited, 5000, "chromium to stop").catch(() => {
        this.proc.kill("SIGKILL");
        return within(this.exited, 5000, "chromium to be killed").catch(() => {});
      });
    }
    if (this.profile) rmSync(this.profile, { recursive: true, force: true });
  }
}
