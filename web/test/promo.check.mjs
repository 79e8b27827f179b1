// The cross-promotion in the page, against the project's local service
// (tools/promo-server) on a 127.0.0.1 port of its own: the button shows the promoted
// app fed through the browser's requests, a click reports to the service and opens the
// app's address; answers that are bad bytes (not JSON, another key, a broken icon) leave
// the button hidden with one log line each, and a page from an origin the service does
// not allow gets nothing and logs nothing. Called by web.test.mjs.

import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// Starts the service with `args` on a free port in 19100-19899; its address and its
// output lines (one JSON line a request after the first).
async function startService(binary, args, env) {
  for (let attempt = 0; attempt < 8; attempt++) {
    const port = 19100 + Math.floor(Math.random() * 800);
    const child = spawn(binary, [...args, "--port", String(port)], { env, stdio: ["ignore", "pipe", "pipe"] });
    const lines = [];
    let text = "";
    const address = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), 10000);
      child.stdout.on("data", (d) => {
        text += d;
        let at;
        while ((at = text.indexOf("\n")) >= 0) {
          const line = text.slice(0, at);
          text = text.slice(at + 1);
          const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
          if (m) {
            clearTimeout(timer);
            resolve(m[1]);
          } else if (line) {
            lines.push(JSON.parse(line));
          }
        }
      });
      child.on("exit", () => {
        clearTimeout(timer);
        resolve(null);
      });
    });
    if (address) return { address, lines, child };
    child.kill();
  }
  throw new Error("the promotion service did not start on a port in 19100-19899");
}

async function stopService(service) {
  if (!service || service.child.exitCode !== null) return;
  const gone = new Promise((r) => service.child.on("exit", r));
  service.child.kill();
  await Promise.race([gone, new Promise((r) => setTimeout(r, 5000))]);
}

export async function checkCrossPromotion({ page, root, pageDir, out, url, open, status, tap, check, logs, sleep }) {
  const binary = process.env.VL_PROMO_SERVER || join(root, "build", "tools", "vorlance-promo-server");
  if (!existsSync(binary)) throw new Error(`no promotion service at ${binary} (set VL_PROMO_SERVER)`);
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const key = Array.from({ length: 32 }, () => alphabet[Math.floor(Math.random() * alphabet.length)]).join("");
  const env = { ...process.env, VORLANCE_CROSS_PROMOTION_KEY: key };
  const folder = join(out, "promotion");
  rmSync(folder, { recursive: true, force: true });
  execFileSync(binary, ["--sample", folder]);
  const promotion = JSON.parse(readFileSync(join(folder, "promotion.json"), "utf8"));
  const origin = new URL(url).origin;
  const settingsFile = join(pageDir, "settings.json");
  const settingsBefore = existsSync(settingsFile) ? readFileSync(settingsFile) : null;
  const promotionOf = () => page.evaluate(() => JSON.parse(Module.ccall("vl_web_promotion", "string", [], [])));
  const gameLines = (from) => logs.slice(from).filter((l) => /cross-promotion/.test(l));
  let service = null;
  // The page as a deployment sets it up: the service's address and key in its settings.json.
  const serve = async (args) => {
    await stopService(service);
    service = await startService(binary, ["--folder", folder, ...args], env);
    writeFileSync(settingsFile, JSON.stringify({ crossPromotionURL: service.address, crossPromotionKey: key,
                                                 appIdentifier: "org.vorlance.webtest" }) + "\n");
  };
  // A fresh start, with the how-to card out of the way.
  const start = async (seed) => {
    await open(`?seed=${seed}`);
    const s = await status();
    if (s.howToClose[0] >= 0) await tap(s.howToClose);
  };
  try {
    // Answered 2 s late, so the page is up and its frame cost counted afresh when the
    // promotion arrives: with no worker thread, the icon is decoded in a frame.
    const late = 2000;
    await serve(["--allow-origin", origin, "--fault", `late:${late / 1000}`]);
    const t0 = Date.now();
    await start(21);
    await page.evaluate(() => Module.ccall("vl_web_reset_frame_cost", null, [], []));
    let shown = null;
    for (const end = Date.now() + 15000; Date.now() < end; await sleep(100)) {
      const p = await promotionOf();
      if (p.loaded && p.button[0] >= 0) {
        shown = p;
        break;
      }
    }
    const arrivedMs = Date.now() - t0 - late;
    if (shown) {
      const s = await status();
      console.log(`     the worst frame while the promotion and its icon arrived: ${s.frameMsMax.toFixed(1)} ms ` +
                  `(${s.frameMsAvg.toFixed(2)} ms average over ${s.costFrames} frames)`);
    }
    check(shown && shown.name === promotion.appName,
          `the page shows the cross-promotion button for "${shown && shown.name}", fed by the local service`);
    const asked = service.lines.find((l) => l.path === "/api/ads" && l.record);
    check(asked && asked.record.bundleId === "org.vorlance.webtest" && asked.record.sessionId > 0 &&
          service.lines.some((l) => /^\/icons\//.test(l.path)),
          `the page asked the service with its own record (${JSON.stringify(asked && asked.record)}) and got the icon`);
    if (shown) {
      await sleep(700); // the slide in
      await page.screenshot({ path: join(out, "09-cross-promotion.png") });
      await page.evaluate(() => {
        window.vorlanceOpened = [];
        window.open = (u) => { window.vorlanceOpened.push(u); return null; };
      });
      await tap((await promotionOf()).button);
      await page.waitForFunction(() => window.vorlanceOpened.length > 0, null, { timeout: 10000 });
      const opened = await page.evaluate(() => window.vorlanceOpened);
      const clicked = service.lines.find((l) => l.path === "/api/action" && l.record);
      check(opened.length === 1 && opened[0] === promotion.appUrl && clicked && clicked.record.type === "click" &&
            clicked.record.appBundleId === promotion.appBundleId,
            `a tap reports the click to the service and opens ${opened[0]}`);
    }

    // Bad bytes: each leaves the button hidden and says so once. The broken icon comes
    // with a new version, so the icon cached above is not what is shown. Then the bounds
    // of the browser's requests: an endless answer is cut at the size cap (quietly, as a
    // failed request; read whole it would be a bad envelope, and logged), an icon larger
    // than its cap is refused, and an answer that never comes is dropped after the 5 s
    // of frame time.
    const icon = (v) => ({ ...promotion, version: promotion.version + v });
    const bad = [
      { faults: ["garbage"], what: "an answer that is not JSON", said: /envelope is not JSON/ },
      { faults: ["wrong-key"], what: "an answer under another key", said: /does not decrypt/ },
      { faults: ["icon-broken"], what: "an icon cut short", promotion: icon(1), said: /icon: the PNG does not decode/ },
      { faults: ["huge"], what: "an endless answer", said: null },
      { faults: ["icon-huge"], what: "an icon of 4 MiB", promotion: icon(2), said: /icon: the response is larger than 1048576 bytes/ },
      { faults: ["stall"], what: "an answer that never comes", said: null, wait: 7000 },
    ];
    const wait = Math.max(4000, 3 * arrivedMs);
    for (const c of bad) {
      writeFileSync(join(folder, "promotion.json"), JSON.stringify(c.promotion || promotion));
      await serve(["--allow-origin", origin, ...c.faults.flatMap((f) => ["--fault", f])]);
      const from = logs.length;
      await start(22);
      await sleep(c.wait || wait);
      const p = await promotionOf();
      const said = gameLines(from);
      const told = c.said ? said.length === 1 && c.said.test(said[0]) : said.length === 0;
      check(!p.loaded && p.button[0] < 0 && p.requests === 0 && told,
            `${c.what} leaves the button hidden, with ${c.said ? "one log line" : "nothing logged"}` +
            ` (${said.join(" | ")})`);
    }
    writeFileSync(join(folder, "promotion.json"), JSON.stringify(promotion));

    // Another page's origin: the browser is refused at the preflight and the game hears
    // only that the request failed, which it does not log.
    await serve(["--allow-origin", "http://127.0.0.1:1"]);
    const from = logs.length;
    await start(23);
    await sleep(wait);
    const p = await promotionOf();
    check(!p.loaded && p.button[0] < 0 && gameLines(from).length === 0 &&
          service.lines.some((l) => /origin not allowed/.test(l.refused || "")) &&
          !service.lines.some((l) => l.path === "/api/ads" && l.record),
          "a page from an origin the service does not allow gets no promotion and logs nothing");
  } finally {
    await stopService(service);
    if (settingsBefore) writeFileSync(settingsFile, settingsBefore);
    else rmSync(settingsFile, { force: true });
  }
}
