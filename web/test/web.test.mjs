// The web page in Debian's Chromium on a phone-sized touch screen: the records
// screen, a match steered by touch (joystick under the left thumb, BOOST held under
// the right), a game over, the tab going to the background and back, and the stored
// records found again after a reload. Started by scripts/web-test.sh, which builds
// and serves the page: VL_WEB_URL is its address, VL_WEB_OUT the screenshots' folder.

import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const url = process.env.VL_WEB_URL || "http://127.0.0.1:8080/";
const out = process.env.VL_WEB_OUT || "screenshots";
mkdirSync(out, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
}

const profile = mkdtempSync(join(tmpdir(), "vorlance-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  headless: true,
  args: [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
  ],
  viewport: { width: 844, height: 390 },
  deviceScaleFactor: 2,
  hasTouch: true,
  isMobile: true,
});
const page = context.pages()[0] || (await context.newPage());
const logs = [];
page.on("console", (m) => logs.push(`${m.type()}: ${m.text()}`));
page.on("pageerror", (e) => logs.push(`pageerror: ${e.message}`));
page.on("dialog", (d) => d.accept());
const cdp = await context.newCDPSession(page);

const status = () => page.evaluate(() => JSON.parse(Module.ccall("vl_web_status", "string", [], [])));
const sleep = (ms) => page.waitForTimeout(ms);
async function open(query) {
  await page.goto(url + (query || ""));
  await page.waitForFunction(() => window.vorlanceReady === true, null, { timeout: 60000 });
  await page.waitForFunction(() => JSON.parse(Module.ccall("vl_web_status", "string", [], [])).frames > 30,
                             null, { timeout: 60000 });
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

try {
  // 1. First launch: the how-to-play card over the records screen; close it.
  await open("?seed=5");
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
  await sleep(500);
  await page.screenshot({ path: join(out, "02-records.png") });
  check(s.play[0] > 0, "the records screen shows the play button");

  // 2. Tap play; steer with the joystick under the left thumb, boost under the right.
  await tap(s.play);
  s = await waitFor((t) => t.playing, "the match to start", 5000);
  await sleep(600);
  s = await status();
  const from = s.player;
  const thumb = [150, 300];
  await touch("touchStart", [[thumb[0], thumb[1], 1]]);
  for (let i = 1; i <= 10; i++) {
    await touch("touchMove", [[thumb[0] + 7 * i, thumb[1] - 5 * i, 1]]);
    await sleep(30);
  }
  const held = [thumb[0] + 70, thumb[1] - 50, 1];
  await sleep(700);
  s = await status();
  check(s.boost[0] > 422, `the boost button sits on the right (${s.boost})`);
  const boost = [s.boost[0], s.boost[1], 2];
  await touch("touchStart", [held, boost]);
  await sleep(400);
  const boosted = await status();
  await page.screenshot({ path: join(out, "03-match.png") });
  await sleep(400);
  await touch("touchEnd", [held]);
  await sleep(200);
  await touch("touchEnd", []);
  s = await status();
  check(boosted.playing, "the match is in progress while steering");
  check(boosted.boosting, "holding BOOST boosts");
  const moved = Math.hypot(s.player[0] - from[0], s.player[1] - from[1]);
  check(moved > 1, `the knight moved under the joystick (${moved.toFixed(1)} units)`);

  // 3. The tab going to the background pauses the game, and coming back resumes it.
  await hidden(true);
  s = await status();
  check(s.paused === true, "a hidden tab pauses the game");
  await hidden(false);
  await sleep(300);
  s = await status();
  check(s.paused === false, "the tab coming back resumes it");

  // 4. A game over: the autopilot plays one match to its end, then leaves the
  // records screen alone. The frame cost is measured over that match.
  await open("?autopilot=1&seed=3");
  await waitFor((t) => t.playing, "the autopilot's match to start", 15000);
  await page.evaluate(() => Module.ccall("vl_web_reset_frame_cost", null, [], []));
  const matchStart = Date.now();
  s = await waitFor((t) => t.matchesEnded >= 1, "the autopilot's knight to die", 240000);
  const cost = s;
  const matchSeconds = (Date.now() - matchStart) / 1000;
  await waitFor((t) => t.play[0] >= 0 || t.biggerStart[0] >= 0, "the records screen after the death", 10000);
  await sleep(1500);
  const afterDeath = await status();
  await page.screenshot({ path: join(out, "04-after-death.png") });
  check(afterDeath.lastScore > 0 || afterDeath.lastSurvive > 0, `the death left its records (${JSON.stringify({
    lastScore: afterDeath.lastScore, lastKill: afterDeath.lastKill, lastSurvive: afterDeath.lastSurvive })})`);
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
  // The storage copy started with the frame that committed; give it a moment.
  await page.waitForFunction(() => !Module.vlSyncPending(), null, { timeout: 10000 });

  // 5. Reload: the records come back from the browser's storage.
  await open("?seed=9");
  s = await status();
  check(s.lastScore === afterDeath.lastScore && s.bestScore === afterDeath.bestScore &&
        s.lastSurvive === afterDeath.lastSurvive && s.lastKill === afterDeath.lastKill,
        `the reloaded page finds the stored records (last ${s.lastScore}, best ${s.bestScore})`);
  check(s.howToClose[0] < 0, "the how-to card stays closed after the reload");
  await sleep(800);
  await page.screenshot({ path: join(out, "05-reloaded-records.png") });

  // 6. The phone turned upright: the canvas and the game's screen follow.
  await page.setViewportSize({ width: 390, height: 844 });
  s = await waitFor((t) => t.window[0] === 390 && t.window[1] === 844, "the window to turn upright", 5000);
  check(s.pixels[0] === 780 && s.pixels[1] === 1688, `upright, at the screen's density (${s.pixels})`);
  await sleep(500);
  s = await status();
  check(s.play[0] > 0 && s.play[0] < 390 && s.play[1] < 844, `the play button is on the upright screen (${s.play})`);
  await page.screenshot({ path: join(out, "06-portrait.png") });

  const report = {
    frameMsAverage: cost.frameMsAvg, frameMsMax: cost.frameMsMax, frames: cost.costFrames,
    matchSeconds, viewport: "844x390 at 2x, touch", note: "game frame: events, step, draw, present",
  };
  writeFileSync(join(out, "frame-cost.json"), JSON.stringify(report, null, 2) + "\n");
  console.log(`frame cost over a match: ${cost.frameMsAvg.toFixed(2)} ms average, ` +
              `${cost.frameMsMax.toFixed(1)} ms worst, ${cost.costFrames} frames in ${matchSeconds.toFixed(0)} s`);
} catch (e) {
  failures++;
  console.log(`FAIL ${e.message}`);
  await page.screenshot({ path: join(out, "failure.png") }).catch(() => {});
} finally {
  writeFileSync(join(out, "console.log"), logs.join("\n") + "\n");
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failures) {
  console.log(`${failures} check(s) failed; the page's console is in ${join(out, "console.log")}`);
  process.exit(1);
}
console.log(`web test passed; screenshots in ${out}`);
