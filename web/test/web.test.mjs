// The web page in Debian's Chromium on a phone-sized touch screen: the first visit on
// an emulated phone line (loading screen, bytes sent, first frame), installability, the
// repeat visit, the records screen, a match steered by touch (joystick under the left
// thumb, BOOST held under the right), the wake lock, the tab going to the background
// and back, the name typed through the page's input (the phone keyboard's path), a
// scoring match played by the autopilot on a CPU slowed four times (its frame cost),
// share (download and share sheet), the records after a reload, the game started with
// the server gone, upright and sideways, and a damaged storage file set aside.
// Started by scripts/web-test.sh, which builds the page: VL_WEB_DIR is the page's
// folder, VL_WEB_OUT the folder for screenshots and figures. The test serves the page
// itself on 127.0.0.1 (scripts/web-serve.py), so it can stop the server for the
// offline start. It drives Chromium through its DevTools protocol (cdp.mjs).

import { Browser } from "./cdp.mjs";
import { checkCrossPromotion } from "./promo.check.mjs";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const pageDir = process.env.VL_WEB_DIR || join(root, "build-web", "web");
const out = process.env.VL_WEB_OUT || join(root, "build-web", "web-test");
mkdirSync(out, { recursive: true });
const nameLimit = JSON.parse(readFileSync(join(root, "assets", "scene.json"), "utf8")).screens.nameLimit;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

let failures = 0, passes = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (ok) passes++;
  else failures++;
}

// The server, on a port the system picks the first time and the same one after a stop.
const serverLog = join(out, "requests.log");
let server = null, port = 0;
async function startServer() {
  server = spawn("python3", [join(root, "scripts", "web-serve.py"), pageDir, String(port), "--log", serverLog],
                 { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the server did not start within 10 s")), 10000);
    let text = "";
    server.stdout.on("data", (d) => {
      text += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    server.on("exit", () => reject(new Error("the server stopped at once")));
  });
  port = Number(line[1]);
}
async function stopServer() {
  if (!server) return;
  const s = server;
  server = null;
  const gone = new Promise((r) => s.on("exit", r));
  s.kill();
  await Promise.race([gone, new Promise((r) => setTimeout(r, 5000))]);
}
function bytesSent() {
  try {
    return readFileSync(serverLog, "utf8").split("\n").filter(Boolean)
      .reduce((sum, l) => sum + Number(l.split(" ")[2] || 0), 0);
  } catch {
    return 0;
  }
}

await startServer();
const url = `http://127.0.0.1:${port}/`;
let browser;
try {
  browser = await Browser.launch({
    executablePath: findChromium(),
    args: [
      "--disable-gpu", "--enable-unsafe-swiftshader", "--disable-quic", "--no-first-run", "--no-default-browser-check",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-extensions",
      "--disable-default-apps", "--disable-dev-shm-usage", "--disable-breakpad", "--password-store=basic",
      "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding", "--disable-back-forward-cache", "--disable-hang-monitor",
      "--disable-ipc-flooding-protection", "--disable-features=Translate,MediaRouter,OptimizationHints",
      "--hide-scrollbars", "--mute-audio", "--force-color-profile=srgb",
      // Chromium's sandbox does not start as root (a container's user).
      ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
    ],
    viewport: { width: 844, height: 390 },
    deviceScaleFactor: 2,
    hasTouch: true,
    isMobile: true,
  });
} catch (e) {
  await stopServer();
  console.log(`FAIL ${e.message}`);
  console.log("web-test: 0 passed, 1 failed");
  process.exit(1);
}
const page = browser.page;
const logs = [];
page.on("console", (m) => logs.push(`${m.type}: ${m.text}`));
page.on("pageerror", (e) => logs.push(`pageerror: ${e.message}`));
// The page's session takes the protocol's own calls too (touch, network, throttling).
const cdp = page;

const status = () => page.evaluate(() => JSON.parse(Module.ccall("vl_web_status", "string", [], [])));
const sleep = (ms) => page.waitForTimeout(ms);
async function open(query, timeout = 60000) {
  await page.goto(url + (query || ""));
  await page.waitForFunction(() => window.vorlanceReady === true, null, { timeout });
  await page.waitForFunction(() => JSON.parse(Module.ccall("vl_web_status", "string", [], [])).frames > 30,
                             null, { timeout });
}
async function waitFor(pred, what, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const s = await status();
    if (pred(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(s)}`);
    await sleep(100);
  }
}
// Touches go through Chromium's own touch input (CDP), several fingers at once.
async function touch(type, points) {
  await cdp.send("Input.dispatchTouchEvent", {
    type,
    touchPoints: points.map(([x, y, id]) => ({ x, y, id, radiusX: 8, radiusY: 8, force: 1 })),
  });
}
async function tap([x, y]) {
  await touch("touchStart", [[x, y, 0]]);
  await sleep(80);
  await touch("touchEnd", []);
  await sleep(150);
}
async function hidden(isHidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, isHidden);
}
// A phone line: 9 Mbit/s each way, 150 ms round trips.
const phoneLine = { offline: false, latency: 150, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 };
const noLine = { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };
const figures = {};

try {
  // 1. The first visit on the phone line: the loading screen shows a bar that fills,
  // then the game's first frame; what was sent is counted at the server, the service
  // worker's copies included.
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", phoneLine);
  writeFileSync(serverLog, "");
  await page.goto(url + "?seed=5");
  const seen = new Set();
  let shot = false, rawCounts = false;
  for (let i = 0; i < 300; i++) {
    const l = await page.evaluate(() => ({
      shown: getComputedStyle(document.getElementById("loading")).display !== "none",
      percent: window.vorlanceLoadPercent || 0, first: window.vorlanceFirstFrame || 0,
      text: document.getElementById("loading").textContent,
    }));
    if (l.first) break;
    if (l.shown) seen.add(l.percent);
    if (l.shown && !shot && l.percent >= 30 && l.percent < 100) {
      await page.screenshot({ path: join(out, "00-loading.png") });
      shot = true;
    }
    if (/\d+\/\d+/.test(l.text)) rawCounts = true;
    await sleep(100);
  }
  const firstVisitMs = await page.evaluate(() => window.vorlanceFirstFrame || 0);
  const partial = [...seen].filter((p) => p > 0 && p < 100);
  check(partial.length >= 2, `the loading screen's bar fills as the files come (${[...seen].sort((a, b) => a - b).join(" ")} %)`);
  check(firstVisitMs > 0, "the first frame is drawn and the loading screen goes");
  check(!rawCounts, "the loading screen shows no byte counts");
  await page.waitForFunction(() => window.vorlanceReady === true, null, { timeout: 60000 });
  // The offline copy is complete once the worker is active and controls the page.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async () => {
    for (const name of await caches.keys()) {
      const c = await caches.open(name);
      if (await c.match("./.vorlance-complete")) return true;
    }
    return false;
  }, null, { timeout: 60000, polling: 250 });
  figures.firstVisit = { firstFrameMs: Math.round(firstVisitMs), bytesSent: bytesSent() };
  check(figures.firstVisit.bytesSent <= 2.5e6,
        `a first visit sends at most 2.5 MB (${(figures.firstVisit.bytesSent / 1e6).toFixed(2)} MB)`);
  console.log(`     first visit on 9 Mbit/s, 150 ms: first frame ${figures.firstVisit.firstFrameMs} ms (aim 2500)`);

  // 2. Installable: Chromium's own check through its DevTools protocol.
  const installability = await cdp.send("Page.getInstallabilityErrors");
  check(installability.installabilityErrors.length === 0,
        `Chromium finds the page installable (${JSON.stringify(installability.installabilityErrors)})`);
  const manifest = await cdp.send("Page.getAppManifest");
  check(manifest.errors.length === 0 && /"display": "fullscreen"/.test(manifest.data || ""),
        "the manifest reads without errors, full screen");

  // 3. The repeat visit on the same line: everything comes from the offline copy.
  writeFileSync(serverLog, "");
  await page.goto(url + "?seed=5");
  await page.waitForFunction(() => window.vorlanceFirstFrame > 0, null, { timeout: 60000 });
  figures.repeatVisit = { firstFrameMs: Math.round(await page.evaluate(() => window.vorlanceFirstFrame)),
                          bytesSent: bytesSent() };
  console.log(`     repeat visit: first frame ${figures.repeatVisit.firstFrameMs} ms (aim 1000), ` +
              `${figures.repeatVisit.bytesSent} bytes sent`);
  check(figures.repeatVisit.bytesSent < 20000, `a repeat visit sends almost nothing (${figures.repeatVisit.bytesSent} bytes)`);
  await cdp.send("Network.emulateNetworkConditions", noLine);

  // 4. First launch: the how-to-play card over the records screen; close it. The first
  // tap asks for the full screen.
  await page.waitForFunction(() => window.vorlanceReady === true, null, { timeout: 60000 });
  await waitFor((t) => t.frames > 30, "the game to run", 30000);
  let s = await status();
  check(s.lastScore === 0 && s.bestScore === 0, "a fresh browser profile starts with no records");
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("canvas");
    return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
  });
  check(canvas.cssW === 844 && canvas.cssH === 390, `the canvas fills the page (${canvas.cssW}x${canvas.cssH})`);
  check(canvas.w === 1688 && canvas.h === 780, `at the screen's pixel density (${canvas.w}x${canvas.h})`);
  if (s.howToClose[0] >= 0) {
    await page.screenshot({ path: join(out, "01-how-to-play.png") });
    await tap(s.howToClose);
    s = await waitFor((t) => t.howToClose[0] < 0, "the how-to card to close", 5000);
  }
  check(await page.evaluate(() => window.vorlanceFullscreenAsked === true), "the first tap asks for the full screen");
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen()).catch(() => {});
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(500);
  await page.screenshot({ path: join(out, "02-records.png") });
  check(s.play[0] > 0, "the records screen shows the play button");
  check(await page.evaluate(() => !window.vorlanceAwake), "no wake lock on the records screen");

  // 5. The name typed through the page's input, as a phone's keyboard types it.
  s = await status();
  await tap(s.nameField);
  await page.waitForFunction(() => window.vorlanceTyping === true, null, { timeout: 5000 });
  const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  check(focused === "vl-type", `tapping the name field focuses the page's input (${focused})`);
  const over = await page.evaluate(() => {
    const r = document.getElementById("vl-type").getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  check(Math.abs(over[0] - s.nameField[0]) < 4 && Math.abs(over[1] - s.nameField[1]) < 4,
        `the input lies over the field (${over.map((v) => v.toFixed(0))} / ${s.nameField})`);
  await cdp.send("Input.insertText", { text: "Sir Tap" });
  await sleep(300);
  let name = await page.evaluate(() => Module.ccall("vl_web_name", "string", [], []));
  check(name === "Sir Tap", `what the keyboard types lands in the game's field ("${name}")`);
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await cdp.send("Input.insertText", { text: "Lancelot of the Very Long Name" });
  await sleep(300);
  name = await page.evaluate(() => Module.ccall("vl_web_name", "string", [], []));
  const inputValue = await page.evaluate(() => document.getElementById("vl-type").value);
  check(name.startsWith("Sir ") && [...name].length === nameLimit && inputValue === name,
        `the name keeps its limit of ${nameLimit} characters, and the input follows ("${name}")`);
  await page.screenshot({ path: join(out, "03-typing.png") });
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.vorlanceTyping === false, null, { timeout: 5000 });
  check(await page.evaluate(() => document.activeElement.id !== "vl-type"), "Enter (Done) ends the edit");

  // 6. A match (Enter on a name plays); BOOST held under the right thumb while the left
  // holds the joystick, both put down the moment the match starts: the knight lands with
  // no bot near and none hunts it in its first seconds, so nothing can spear it before
  // BOOST takes hold. Then the left thumb steers.
  s = await waitFor((t) => t.playing, "the match to start", 5000);
  const awake = await page.evaluate(() => window.vorlanceAwake === true);
  const from = s.player;
  const thumb = [150, 300];
  const boost = [s.boost[0], s.boost[1], 2];
  await touch("touchStart", [[thumb[0], thumb[1], 1]]);
  await touch("touchStart", [[thumb[0], thumb[1], 1], boost]);
  // A loaded machine may take a few frames to see the second finger.
  const boosted = await waitFor((t) => t.boosting || !t.playing, "the boost to take hold", 3000);
  for (let i = 1; i <= 10; i++) {
    await touch("touchMove", [[thumb[0] + 7 * i, thumb[1] - 5 * i, 1], boost]);
    await sleep(30);
  }
  const held = [thumb[0] + 70, thumb[1] - 50, 1];
  await page.screenshot({ path: join(out, "04-match.png") });
  await touch("touchEnd", [held]);
  await sleep(700);
  s = await status();
  await touch("touchEnd", []);
  check(awake, "the screen is kept awake during the match");
  check(s.boost[0] > 422, `the boost button sits on the right (${s.boost})`);
  check(boosted.playing, "the match is in progress while steering");
  check(boosted.boosting, "holding BOOST boosts");
  const moved = Math.hypot(s.player[0] - from[0], s.player[1] - from[1]);
  check(moved > 1, `the knight moved under the joystick (${moved.toFixed(1)} units)`);

  // 7. The tab going to the background pauses the game and lets the screen sleep;
  // coming back resumes it.
  await hidden(true);
  s = await status();
  check(s.paused === true, "a hidden tab pauses the game");
  check(await page.evaluate(() => window.vorlanceAwake === false), "a hidden tab lets the screen sleep");
  await hidden(false);
  await sleep(300);
  s = await status();
  check(s.paused === false, "the tab coming back resumes it");

  // 8. A scoring match to its end: the autopilot plays one on a CPU slowed four times
  // (a mid-range phone); the frame cost is measured over it. The match steps on the
  // page's fixed clock, so this seed's match is the same one every run, however the
  // frames fall: one that scores.
  const autopilotSeed = 3;
  await open(`?autopilot=1&seed=${autopilotSeed}`);
  await waitFor((t) => t.playing, "the autopilot's match to start", 15000);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  await page.evaluate(() => Module.ccall("vl_web_reset_frame_cost", null, [], []));
  const matchStart = Date.now();
  s = await waitFor((t) => t.matchesEnded >= 1, "the autopilot's knight to die", 300000);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  const cost = s;
  const matchSeconds = (Date.now() - matchStart) / 1000;
  await waitFor((t) => t.play[0] >= 0 || t.biggerStart[0] >= 0, "the records screen after the death", 10000);
  await sleep(1500);
  const afterDeath = await status();
  await page.screenshot({ path: join(out, "05-records-after-death.png") });
  check(afterDeath.lastScore > 0, `the match scored, and its records are kept (${JSON.stringify({
    lastScore: afterDeath.lastScore, lastKill: afterDeath.lastKill, lastSurvive: afterDeath.lastSurvive })})`);
  check(await page.evaluate(() => !window.vorlanceAwake), "the records screen lets the screen sleep");
  // The analytics writer has no thread in the page: its lines are there, whole.
  const analytics = await page.evaluate(() => {
    try {
      return new TextDecoder().decode(Module.FS.readFile("/data/analytics.jsonl"));
    } catch (e) {
      return "";
    }
  });
  const lines = analytics.split("\n").filter((l) => l.length);
  check(lines.length > 0 && analytics.endsWith("\n") && lines.every((l) => JSON.parse(l).event),
        `analytics lines written as they come (${lines.length} whole lines)`);
  figures.slowedCpuFrame = { averageMs: +cost.frameMsAvg.toFixed(3), p99Ms: +cost.frameMsP99.toFixed(2),
                             worstMs: +cost.frameMsMax.toFixed(2), stepsMs: +cost.stepsMsAvg.toFixed(3),
                             presentMs: +cost.presentMsAvg.toFixed(3), frames: cost.costFrames, steps: cost.costSteps,
                             matchSeconds, seed: autopilotSeed };
  console.log(`     frame cost over a match, CPU slowed 4x: ${cost.frameMsAvg.toFixed(2)} ms average, ` +
              `${cost.frameMsP99.toFixed(2)} ms p99 (aim 8), ${cost.frameMsMax.toFixed(1)} ms worst, ` +
              `${cost.costFrames} frames drawn for ${cost.costSteps} steps of 1/60 s in ${matchSeconds.toFixed(0)} s; ` +
              `a frame's steps ${cost.stepsMsAvg.toFixed(2)} ms, its present ${cost.presentMsAvg.toFixed(2)} ms on average`);

  // 8a. The page's own record of the match replays natively to the same records.
  const kept = await page.evaluate(() =>
    Module.FS.readdir("/data/replays").filter((n) => n.startsWith("match-")).map((n) =>
      [n, Array.from(Module.FS.readFile("/data/replays/" + n))]));
  check(kept.length === 1, `the page keeps the match's record (${kept.map(([n]) => n)})`);
  if (kept.length === 1 && process.env.VL_VORLANCE) {
    const file = join(out, kept[0][0]);
    writeFileSync(file, Buffer.from(kept[0][1]));
    let said = "";
    try {
      said = execFileSync(process.env.VL_VORLANCE, ["--replay", file], { encoding: "utf8", timeout: 60000 });
    } catch (e) {
      said = `exit ${e.status}: ${e.stdout}${e.stderr}`;
    }
    check(/^reproduced/.test(said), `the page's record replays natively (${said.trim()})`);
  }

  // 8b. WATCH plays the match back; the keyboard's watch keys set its speed, pause it
  // and close it, as in the window, and the records stay as they were.
  s = await status();
  check(s.watch[0] >= 0, `the records screen offers WATCH (${s.watch})`);
  await tap(s.watch);
  await waitFor((t) => t.watching && t.watchSpeed === 1, "the match to play back", 10000);
  const key = async (k, code, vk) => {
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: k, code, windowsVirtualKeyCode: vk });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: k, code, windowsVirtualKeyCode: vk });
    await sleep(150);
  };
  await key("4", "Digit4", 52);
  s = await waitFor((t) => t.watchSpeed === 4 || !t.watching, "4 to speed the playback up", 5000);
  check(s.watchSpeed === 4, `the 4 key plays it back at 4x (${s.watchSpeed}x)`);
  await key(" ", "Space", 32);
  s = await waitFor((t) => t.watchPaused || !t.watching, "Space to pause the playback", 5000);
  check(s.watchPaused, `Space pauses the playback (${JSON.stringify({ watching: s.watching, speed: s.watchSpeed,
                                                                      ended: s.matchesEnded })})`);
  await page.screenshot({ path: join(out, "05-watch-paused.png") });
  await key("Escape", "Escape", 27);
  s = await waitFor((t) => !t.watching, "Escape to close the playback", 5000);
  check(s.lastScore === afterDeath.lastScore && s.bestScore === afterDeath.bestScore &&
        s.lastKill === afterDeath.lastKill && s.lastSurvive === afterDeath.lastSurvive,
        `Escape closes the playback, the records as they were (last ${s.lastScore})`);
  await waitFor((t) => t.share[0] >= 0, "the records screen after the playback", 5000);

  // 9. SHARE without a share sheet (Linux's Chromium has none): the picture downloads
  // as "shared img.png" and a message says so.
  s = await status();
  check(s.share[0] >= 0, `the records screen shows SHARE (${s.share})`);
  await tap(s.share);
  s = await waitFor((t) => t.shareShot[0] >= 0, "the screenshot card", 5000);
  const download = page.waitForDownload({ timeout: 10000 });
  await tap(s.shareShot);
  const file = await download;
  check(file.suggestedFilename() === "shared img.png", `SHARE downloads "${file.suggestedFilename()}"`);
  const saved = join(out, "shared img.png");
  file.saveAs(saved);
  const png = readFileSync(saved);
  check(png.length > 1000 && png.subarray(1, 4).toString() === "PNG", `the download is a PNG (${png.length} bytes)`);
  await sleep(300);
  await page.screenshot({ path: join(out, "05-shared-download.png") });
  check(logs.some((l) => /no share sheet/.test(l) && /downloaded as "shared img\.png"/.test(l)),
        "the game says the picture is downloaded as \"shared img.png\"");
  await page.waitForFunction(() => !Module.vlSyncPending(), null, { timeout: 10000 });

  // 10. Reload: the records come back from the browser's storage.
  await open("?seed=9");
  s = await status();
  check(s.lastScore === afterDeath.lastScore && s.bestScore === afterDeath.bestScore &&
        s.lastSurvive === afterDeath.lastSurvive && s.lastKill === afterDeath.lastKill,
        `the reloaded page finds the stored records (last ${s.lastScore}, best ${s.bestScore})`);
  check(s.howToClose[0] < 0, "the how-to card stays closed after the reload");
  await sleep(800);
  await page.screenshot({ path: join(out, "06-sideways.png") });

  // 11. SHARE with a share sheet that takes files: the picture goes to it.
  await page.evaluate(() => {
    window.vorlanceShared = null;
    navigator.canShare = (d) => !!(d && d.files && d.files.length);
    navigator.share = async (d) => {
      const f = d.files[0];
      const head = new Uint8Array(await f.slice(0, 8).arrayBuffer());
      window.vorlanceShared = { name: f.name, type: f.type, size: f.size, png: head[1] === 0x50 && head[2] === 0x4e,
                                title: d.title, text: d.text };
    };
  });
  s = await status();
  await tap(s.share);
  s = await waitFor((t) => t.shareShot[0] >= 0, "the screenshot card", 5000);
  await tap(s.shareShot);
  await page.waitForFunction(() => window.vorlanceShared, null, { timeout: 10000 });
  const shared = await page.evaluate(() => window.vorlanceShared);
  check(shared.name === "shared img.png" && shared.type === "image/png" && shared.png && shared.size > 1000,
        `SHARE hands the picture to the share sheet (${JSON.stringify(shared)})`);

  // 12. The phone turned upright: the canvas and the game's screen follow.
  await page.setViewportSize({ width: 390, height: 844 });
  s = await waitFor((t) => t.window[0] === 390 && t.window[1] === 844, "the window to turn upright", 5000);
  check(s.pixels[0] === 780 && s.pixels[1] === 1688, `upright, at the screen's density (${s.pixels})`);
  await sleep(500);
  s = await status();
  check(s.play[0] > 0 && s.play[0] < 390 && s.play[1] < 844, `the play button is on the upright screen (${s.play})`);
  await page.screenshot({ path: join(out, "07-upright.png") });

  // 12b. A display with a notch and rounded corners: Chromium's own safe-area insets (the
  // page's CSS env(safe-area-inset-*)) reach the game's canvas at the screen's density,
  // and the records screen keeps clear of them, upright and sideways. The insets are a
  // little larger than a phone's, so that the cards must move to keep clear.
  const notches = [
    { name: "upright", size: [390, 844], insets: { top: 59, right: 0, bottom: 40, left: 0 }, shot: "07-upright-notch.png" },
    { name: "sideways", size: [844, 390], insets: { top: 0, right: 47, bottom: 40, left: 47 }, shot: "06-sideways-notch.png" },
  ];
  for (const n of notches) {
    await page.setViewportSize({ width: n.size[0], height: n.size[1] });
    await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: n.insets });
    const want = [n.insets.top, n.insets.right, n.insets.bottom, n.insets.left].map((v) => v * 2);
    let reached = true;
    s = await waitFor((t) => t.window[0] === n.size[0] && t.safeInsets.every((v, i) => Math.abs(v - want[i]) < 0.5),
                      `the ${n.name} insets to reach the game`, 5000).catch(() => { reached = false; return status(); });
    check(reached, `the display's ${n.name} safe-area insets reach the game's canvas at the screen's density ` +
                   `(${s.safeInsets} for ${want})`);
    await sleep(300);
    s = await status();
    const [x, y, w, h] = s.shareBox;
    check(x >= n.insets.left && y >= n.insets.top && x + w <= n.size[0] - n.insets.right &&
          y + h <= n.size[1] - n.insets.bottom,
          `${n.name}, the records screen keeps clear of them (SHARE at ${s.shareBox})`);
    await page.screenshot({ path: join(out, n.shot) });
  }
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: { top: 0, right: 0, bottom: 0, left: 0 } });
  s = await waitFor((t) => t.safeInsets.every((v) => v === 0), "the insets to go", 5000);
  await page.setViewportSize({ width: 844, height: 390 });

  // 13. Offline: the server is gone, the game starts from the offline copy and finds its records.
  await stopServer();
  await page.setOffline(true);
  const t0 = Date.now();
  await open("?seed=11", 30000);
  figures.offline = { firstFrameMs: Math.round(await page.evaluate(() => window.vorlanceFirstFrame)),
                      startedInMs: Date.now() - t0 };
  s = await status();
  check(s.frames > 30 && s.lastScore === afterDeath.lastScore,
        `with the network off the game starts (first frame ${figures.offline.firstFrameMs} ms) and finds its records`);
  await page.screenshot({ path: join(out, "08-offline.png") });
  await page.setOffline(false);
  await startServer();

  // 14. A damaged or foreign storage file is set aside and the game starts afresh, saying so.
  const foreignDb = join(out, "foreign.db");
  rmSync(foreignDb, { force: true });
  execFileSync("python3", ["-c", "import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); " +
    "c.execute('CREATE TABLE prefs (name TEXT, data TEXT)'); c.execute(\"INSERT INTO prefs VALUES ('a', 'b')\"); " +
    "c.commit()", foreignDb]);
  const badFiles = [
    ["damaged", [...new TextEncoder().encode("not a database, only some text ".repeat(200))]],
    ["foreign", [...readFileSync(foreignDb)]],
  ];
  for (const [kind, bytes] of badFiles) {
    await page.evaluate(async (b) => {
      const before = Module.FS.readdir("/data").filter((f) => f.startsWith("prefs.db."));
      for (const f of before) Module.FS.unlink("/data/" + f);
      Module.FS.writeFile("/data/prefs.db", new Uint8Array(b));
      for (const f of ["/data/prefs.db-journal", "/data/prefs.db-wal"]) {
        try { Module.FS.unlink(f); } catch (e) {}
      }
      Module.vlSyncStorage();
    }, bytes);
    await page.waitForFunction(() => !Module.vlSyncPending(), null, { timeout: 10000 });
    logs.length = 0;
    await open("?seed=12");
    s = await status();
    const aside = await page.evaluate(() => Module.FS.readdir("/data").filter((f) => /^prefs\.db\..+/.test(f) &&
                                                                              !/-(journal|wal|shm)$/.test(f)));
    check(s.frames > 30 && s.bestScore === 0 && aside.length > 0,
          `a ${kind} storage file is kept aside (${aside.join(", ")}) and the game starts fresh`);
    check(logs.filter((l) => /kept it aside/.test(l)).length === 1, `and the page's log says so once (${kind})`);
  }
  check(!logs.some((l) => /watcher/.test(l)), "the page starts no notification watcher and logs nothing of it");

  // 15. The cross-promotion through the browser's requests (promo.check.mjs).
  await checkCrossPromotion({ page, root, pageDir, out, url, open, status, tap, check, logs, sleep });

  const report = { ...figures, viewport: "844x390 at 2x, touch", line: "9 Mbit/s each way, 150 ms round trip",
                   note: "game frame: events, step, draw, present" };
  writeFileSync(join(out, "figures.json"), JSON.stringify(report, null, 2) + "\n");
} catch (e) {
  failures++;
  console.log(`FAIL ${e.message}`);
  await page.screenshot({ path: join(out, "failure.png") }).catch(() => {});
} finally {
  writeFileSync(join(out, "console.log"), logs.join("\n") + "\n");
  await browser.close();
  await stopServer();
}
console.log(`screenshots and figures in ${out}`);
console.log(`web-test: ${passes} passed, ${failures} failed`);
if (failures) {
  console.log(`the page's console is in ${join(out, "console.log")}`);
  process.exit(1);
}
