// The game's page in headless Chromium, driven through the DevTools protocol and checked
// against the native replay driver given the same input: in a tab, inside another site's
// frame, on an emulated phone, over a slow network, and when its files or the browser
// fall short.
//
//   node browser-test.mjs SITE_DIR REPLAY RUN_DIR
//
// SITE_DIR is the built page, REPLAY the native replay driver, RUN_DIR the folder of the
// game's assets it runs from. Chromium is VALDRUNE_CHROMIUM or `chromium` on PATH. Every
// wait polls for what it needs, within a limit; on a failure the page's console log is
// printed. Prints the figures it measured and "N passed, N failed"; exit status 1 on any
// failure.
import { execFileSync, spawnSync } from "node:child_process";
import http from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../serve.mjs";
import { pathToFileURL } from "node:url";

const [siteDir, replay, runDir] = process.argv.slice(2);
if (!siteDir || !replay || !runDir) {
  console.error("usage: node browser-test.mjs SITE_DIR REPLAY RUN_DIR");
  process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), "valdrune-web-"));
const log = [];  // the page's console, in order
let passed = 0, failed = 0;

function check(name, ok, detail = "") {
  if (ok) {
    passed++;
    console.log(`ok: ${name}${detail ? ` (${detail})` : ""}`);
  } else {
    failed++;
    console.log(`FAILED: ${name}${detail ? `: ${detail}` : ""}`);
  }
  return ok;
}

// Polls `probe` until it answers something truthy; the answer, or null after `limitMs`.
async function until(probe, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 25));
  }
}

// The native replay driver on a script; its state JSON and its screenshot, when asked for.
function reference(name, lines, dir = runDir) {
  const script = join(work, `${name}.txt`);
  const bmp = join(work, `${name}.bmp`), json = join(work, `${name}.json`);
  writeFileSync(script, [...lines, `screenshot ${bmp}`, `state ${json}`, ""].join("\n"));
  execFileSync(replay, [script], { cwd: dir, stdio: ["ignore", "inherit", "ignore"] });
  return { picture: readBmp(readFileSync(bmp)), state: JSON.parse(readFileSync(json, "utf8")) };
}

// A 24-bit bottom-up BMP as { width, height, rgb(x, y) }.
function readBmp(b) {
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), height = b.readInt32LE(22);
  const stride = Math.ceil((width * 3) / 4) * 4;
  return {
    width, height,
    rgb(x, y) {
      const at = offset + (height - 1 - y) * stride + x * 3;
      return [b[at + 2], b[at + 1], b[at]];
    },
  };
}

// The display's pixels are 5-6-5: two pictures show the same pixel when the 8-bit
// channels agree in those bits, whatever widening each took on the way.
const same565 = (a, b) => a[0] >> 3 === b[0] >> 3 && a[1] >> 2 === b[1] >> 2 && a[2] >> 3 === b[2] >> 3;

// Pixels of the rectangle that differ between the canvas (RGBA rows) and the BMP.
function differing(canvas, bmp, [x0, y0, w, h]) {
  let n = 0, box = null;
  for (let y = y0; y < y0 + h; y++) {
    for (let x = x0; x < x0 + w; x++) {
      const at = (y * 800 + x) * 4;
      if (!same565([canvas[at], canvas[at + 1], canvas[at + 2]], bmp.rgb(x, y))) {
        n++;
        box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    }
  }
  if (n) console.log(`  differing pixels within ${box.join(", ")}`);
  return n;
}

const chromium = process.env.VALDRUNE_CHROMIUM ||
  execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const { server, url } = await serve(siteDir, 0);
// The page inside a frame of another site, as game portals embed games.
const hostDir = join(work, "host");
execFileSync("mkdir", ["-p", hostDir]);
writeFileSync(join(hostDir, "index.html"), `<!doctype html><title>A portal</title>
<body style="margin:0;background:#333"><p>A game portal <input id="search"></p>
<iframe id="game" src="${url}" width="800" height="600" style="border:0" allow="autoplay"></iframe>`);
const host = await serve(hostDir, 0);
const hostUrl = host.url.replace("127.0.0.1", "localhost");

const args = ["--window-size=800,600"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, args, defaultViewport: { width: 800, height: 600 },
});

// A new tab whose console goes to the log, under `name`.
async function newPage(name, context = browser) {
  const p = await context.newPage();
  p.on("console", (m) => log.push(`${name} ${m.type()}: ${m.text()}`));
  p.on("pageerror", (e) => log.push(`${name} page error: ${e.message}`));
  p.on("requestfailed", (r) => log.push(`${name} request failed: ${r.url()}`));
  p.on("response", (r) => { if (r.status() >= 400) log.push(`${name} ${r.status()}: ${r.url()}`); });
  return p;
}
// Puts an analyser after the page's last audio node (what goes to the speakers);
// window.outputLevel() then answers the largest sample magnitude of its last 2048 samples.
function listenToOutput() {
  const out = window.valdrune.output, a = out.context.createAnalyser();
  a.fftSize = 2048;
  out.connect(a);
  const buf = new Float32Array(a.fftSize);
  window.outputLevel = () => {
    a.getFloatTimeDomainData(buf);
    return buf.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  };
}
// Running: a picture presented and the frame timer ticking (a game presents only the
// frames that changed, so presentations do not count ticks).
const running = (p) => until(() => p.evaluate(() => window.valdrune.phase === "running" &&
  window.valdrune.presentCount() >= 1 && window.valdrune.tickCount() >= 5), 30000);

try {
  // The server says in one line when its port is taken, before anything is built.
  {
    const port = new URL(url).port;
    const r = spawnSync(process.execPath, [new URL("../serve.mjs", import.meta.url).pathname,
      "--check", siteDir, port], { encoding: "utf8" });
    check("a busy port is one line", r.status === 1 && r.stdout === "" &&
      r.stderr === `serve: port ${port} on 127.0.0.1 is in use by another program; set VALDRUNE_WEB_PORT to another port\n`,
      `exit ${r.status}: ${JSON.stringify(r.stderr)}`);
  }

  // The server sends the compressed copy the request accepts, with what lets browsers keep
  // and revalidate it.
  {
    const get = (path, headers) => new Promise((ok, fail) => {
      http.get(new URL(path, url), { headers }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      }).on("error", fail);
    });
    const file = (name) => readFileSync(join(siteDir, name));
    const cases = [
      ["br, gzip", "br", "valdrune.wasm.br"], ["gzip, deflate", "gzip", "valdrune.wasm.gz"],
      ["br;q=0, gzip", "gzip", "valdrune.wasm.gz"], ["identity", undefined, "valdrune.wasm"],
    ];
    const wrong = [];
    for (const [accept, encoding, sent] of cases) {
      const r = await get("valdrune.wasm", { "Accept-Encoding": accept });
      if (r.status !== 200 || r.headers["content-encoding"] !== encoding || !r.body.equals(file(sent)) ||
        r.headers["content-type"] !== "application/wasm" || r.headers["cache-control"] !== "no-cache" ||
        !r.headers.etag || !r.headers["last-modified"] || r.headers.vary !== "Accept-Encoding") {
        wrong.push(`${accept}: ${r.status} ${r.headers["content-encoding"]} ${r.body.length} bytes`);
        continue;
      }
      const again = await get("valdrune.wasm", { "Accept-Encoding": accept, "If-None-Match": r.headers.etag });
      const since = await get("valdrune.wasm", { "Accept-Encoding": accept,
        "If-Modified-Since": r.headers["last-modified"] });
      if (again.status !== 304 || since.status !== 304) wrong.push(`${accept}: ${again.status} and ${since.status} on asking again`);
    }
    // A path that leaves the folder once decoded.
    const outside = await get("/..%2fharness%2fserve.mjs", {});
    check("the server sends the accepted encoding with ETag, Last-Modified and Cache-Control",
      wrong.length === 0 && outside.status === 403, wrong.join("; ") || `outside the folder: ${outside.status}`);
  }

  // --- A first load over a slow link, in a fresh profile -------------------------------------
  {
    const context = await browser.createBrowserContext();
    const p = await newPage("slow", context);
    const cdp = await p.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", {
      offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8,
    });
    let transferred = 0;
    const encodings = {};
    cdp.on("Network.responseReceived", (e) => {
      encodings[e.response.url.split("/").pop() || "index.html"] =
        e.response.headers["content-encoding"] || e.response.headers["Content-Encoding"] || "none";
    });
    cdp.on("Network.loadingFinished", (e) => { transferred += e.encodedDataLength; });
    await p.goto(url);
    const started = await running(p);
    const info = await p.evaluate(() => ({ first: window.valdrune.firstFrameMs,
      progress: window.valdrune.progress }));
    check("over 10 Mbit/s with 40 ms latency the page starts", started);
    console.log(`figure: first picture ${info.first.toFixed(0)} ms after navigation start at 10 Mbit/s, 40 ms`);
    console.log(`figure: ${transferred} bytes transferred on a first load`);
    check("a first load transfers at most 3 MB", transferred > 0 && transferred <= 3e6,
      `${transferred} bytes; ${Object.entries(encodings).map(([f, e]) => `${f} ${e}`).join(", ")}`);
    // A browser or host with gzip only: the folder's .gz copies, as they would be sent.
    const gzipped = ["index.html", "page.js", "valdrune.js", "valdrune.wasm", "valdrune.data",
      "libfluidsynth.js"].reduce((n, f) => n + statSync(join(siteDir, `${f}.gz`)).size, 0);
    console.log(`figure: ${gzipped} bytes of gzip copies`);
    check("with gzip a first load is at most 3 MB too", gzipped <= 3e6, `${gzipped} bytes`);
    check("the files come compressed", ["valdrune.wasm", "valdrune.data", "valdrune.js",
      "libfluidsynth.js"].every((f) => encodings[f] === "br"), JSON.stringify(encodings));
    const steps = info.progress;
    const rising = steps.every((s, i) => i === 0 || s[0] >= steps[i - 1][0]);
    const last = steps[steps.length - 1] || [0, 1];
    check("the progress bar counts the bytes up to the total",
      steps.length > 5 && rising && steps[0][0] === 0 && last[0] === last[1],
      `${steps.length} steps, last ${last[0]} of ${last[1]}`);
    // A reload asks again and is answered "not modified".
    const statuses = [];
    p.on("response", (r) => statuses.push(r.status()));
    await p.reload();
    await running(p);
    check("a reload is answered from the cache (304)", statuses.length > 0 &&
      statuses.filter((s) => s === 304).length >= 5, statuses.join(" "));
    await context.close();
  }

  const page = await newPage("page");
  const evaluate = (fn, ...a) => page.evaluate(fn, ...a);
  const presents = () => evaluate(() => window.valdrune.presentCount());
  const ticks = () => evaluate(() => window.valdrune.tickCount());
  const state = () => evaluate(() => window.valdrune.state());
  // Waits until the game has handled `n` more ticks (each shows its frame: presented when
  // it changed, else the one shown stays).
  const frames = async (n) => {
    const from = await ticks();
    return until(async () => (await ticks()) >= from + n, 10000);
  };

  await page.goto(url);
  const started = await running(page);
  if (!check("the page starts and presents frames", started,
    await evaluate(() => window.valdrune.phase))) throw new Error("no frames");
  const firstFrameMs = await evaluate(() => window.valdrune.firstFrameMs);
  console.log(`figure: first picture ${firstFrameMs.toFixed(0)} ms after navigation start`);

  // The first frame, as the replay driver draws it: the mouse over the side panel, where
  // the drawn cursor hides.
  await page.mouse.move(700, 500);
  await frames(5);
  const pixels = await evaluate(() => Array.from(document.getElementById("canvas")
    .getContext("2d").getImageData(0, 0, 800, 600).data));
  const first = reference("first", ["move 700 500", "tick 5"]);
  const regions = {
    "the scene below the overlay": [0, 220, 600, 380],
    "the side panel": [600, 0, 200, 600],
    "the wall": [300, 20, 60, 60],
    "the pebbles": [20, 20, 10, 120],
    // The overlay's text, drawn with the game's own faces: everything above the scene but
    // line 2 (the clock, at 30, 30, 14 pixels high), which the two programs read at
    // different times.
    "the overlay above the clock": [0, 0, 600, 30],
    "the overlay below the clock": [0, 44, 600, 176],
  };
  for (const [name, rect] of Object.entries(regions)) {
    const n = differing(pixels, first.picture, rect);
    check(`${name} has the native pixels`, n === 0, `${n} of ${rect[2] * rect[3]} differ`);
  }

  // The overlay's frame rate, after a second of running.
  await frames(60);
  const s1 = await state();
  const fpsLine = s1.overlay.find((l) => l.startsWith("FPS")) || "";
  const fps = Number((/=\s*(\d+)\s*\//.exec(fpsLine) || [])[1]);
  check("the overlay shows the frame rate", fps > 0 && fps === s1.frameRate &&
    /\/\s*50$/.test(fpsLine), fpsLine);
  console.log(`figure: overlay frame rate ${fps} per second`);

  // Sound waits for the first click; that click still selects the archer. Headless
  // Chromium lets pages sound at once whatever its autoplay setting, so the sound is held
  // here as a person's browser holds it until a gesture.
  await evaluate(() => window.valdrune.module.SDL2.audioContext.suspend());
  const audioBefore = (await evaluate(() => window.valdrune.audio())).context;
  await page.mouse.move(450, 275);
  await page.mouse.down({ button: "left" });
  await page.mouse.up({ button: "left" });
  await frames(3);
  const s2 = await state();
  check("the first click selects the archer", s2.selected === 3, `selected ${s2.selected}`);
  const audioAfter = (await evaluate(() => window.valdrune.audio())).context;
  check("the first click starts the sound", audioBefore === "suspended" && audioAfter === "running",
    `${audioBefore} before, ${audioAfter} after`);

  // The archer walks to the right click's point and stops where the replay driver puts it.
  await page.mouse.move(560, 560);
  await page.mouse.down({ button: "right" });
  await page.mouse.up({ button: "right" });
  await page.mouse.move(700, 500);
  const walked = reference("walk", ["move 700 500", "tick 1", "move 450 275",
    "down left 450 275", "up left 450 275", "move 560 560", "down right 560 560",
    "up right 560 560", "move 700 500", "tick 1000"]);
  const want = walked.state.sprites[3];
  const arrived = await until(async () => {
    const a = (await state()).sprites[3];
    return !a.moving && a.actionKind === 0 ? a : null;
  }, 60000);
  check("the archer arrives where the replay driver puts it",
    arrived && arrived.x === want.x && arrived.y === want.y,
    `at ${arrived ? `${arrived.x}, ${arrived.y}` : "no stop"}, native ${want.x}, ${want.y}`);

  // A hidden page is silent at the audio output (an analyser after the page's last node)
  // and leaves the foreground; back in front it sounds again and runs.
  await evaluate(listenToOutput);
  const level = () => evaluate(() => window.outputLevel());
  const heard = await until(async () => (await level()) > 0.001, 10000);
  const other = await browser.newPage();
  const hiddenAt = Date.now();
  await other.bringToFront();
  const hidden = await until(() => evaluate(() => document.visibilityState === "hidden"), 5000);
  const silentAfter = await until(async () => ((await level()) === 0 ? Date.now() - hiddenAt : null), 5000);
  const away = await until(() => evaluate(() => !window.valdrune.module._vd_web_active()), 5000);
  const atLeave = await presents();
  await other.close();
  await page.bringToFront();
  const back = await frames(5);
  const heardAgain = await until(async () => (await level()) > 0.001, 10000);
  if (silentAfter !== null) console.log(`figure: output silent ${silentAfter} ms after the tab was hidden`);
  check("a hidden tab is silent at the audio output, and sounds again in front",
    heard && hidden && silentAfter !== null && heardAgain,
    `${heard ? "heard" : "never heard"} before, ${silentAfter === null ? "never silent" : "silent"}, ${heardAgain ? "heard" : "not heard"} after`);
  check("a hidden page is in the background and comes back", away && back,
    `${away ? "left" : "never left"} the foreground at picture ${atLeave}`);

  // F12 pauses the music; once the output is silent, F3's voice is heard.
  await page.keyboard.press("F12");
  const silent = await until(async () => {
    await evaluate(() => window.valdrune.resetAudio());
    await frames(10);
    const a = await evaluate(() => window.valdrune.audio());
    return a.frames > 0 && a.audibleFrames === 0;
  }, 20000);
  check("F12 pauses the music (the output falls silent)", silent,
    `midi ${(await state()).midi}`);
  await evaluate(() => window.valdrune.resetAudio());
  await page.keyboard.press("F3");
  const voiced = await until(async () => {
    const a = await evaluate(() => window.valdrune.audio());
    return a.audibleFrames > 0 ? a : null;
  }, 10000);
  check("F3 plays its voice", voiced && (await state()).sounds.length > 0,
    voiced ? `${voiced.audibleFrames} frames not silent, peak ${voiced.peak}` : "silence");

  // Only the game's keys keep their browser action from happening.
  const keys = await evaluate(() => {
    const press = (code, key, ctrlKey = false) => {
      const e = new KeyboardEvent("keydown", { code, key, ctrlKey, bubbles: true, cancelable: true });
      document.activeElement.dispatchEvent(e);
      document.activeElement.dispatchEvent(new KeyboardEvent("keyup", { code, key, ctrlKey, bubbles: true }));
      return e.defaultPrevented;
    };
    return {
      browser: [["Tab", "Tab"], ["F5", "F5"], ["KeyR", "r", true], ["KeyL", "l", true]]
        .filter(([c, k, ctrl]) => press(c, k, ctrl)).map(([c, , ctrl]) => `${ctrl ? "Ctrl+" : ""}${c}`),
      game: [["F7", "F7"], ["ArrowUp", "ArrowUp"], ["KeyK", "k"]]
        .filter(([c, k]) => !press(c, k)).map(([c]) => c),
    };
  });
  check("Tab, F5, Ctrl+R and Ctrl+L are left to the browser; the game's keys are not",
    keys.browser.length === 0 && keys.game.length === 0,
    `held back: ${keys.browser.join(" ") || "none"}; left: ${keys.game.join(" ") || "none"}`);

  // In a larger window the picture is scaled with its proportions kept and its pixels
  // crisp, and the mouse still lands on the game's pixels.
  await page.setViewport({ width: 1200, height: 700 });
  const box = await until(() => evaluate(() => {
    const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
    return r.width !== 800 && { left: r.left, top: r.top, width: r.width, height: r.height,
      rendering: getComputedStyle(c).imageRendering };
  }), 5000) || { width: 800, height: 600, left: 0, top: 0, rendering: "unchanged" };
  // The page pixel nearest the middle of game pixel (123, 456).
  const scale = box.width / 800;
  await page.mouse.move(box.left + Math.round(123.5 * scale), box.top + Math.round(456.5 * scale));
  const mouse = await until(async () => {
    const m = (await state()).mouse;
    return m.absX === 123 && m.absY === 456 ? m : null;
  }, 5000);
  check("the scaled picture keeps its proportions and maps the mouse",
    box.height * 4 === box.width * 3 && box.height > 690 &&
    box.rendering === "pixelated" && mouse,
    `${box.width} x ${box.height} at ${box.left}, ${box.top}, ${box.rendering}, mouse at ${(await state()).mouse.absX}, ${(await state()).mouse.absY}`);
  await page.setViewport({ width: 800, height: 600 });

  // Escape ends the game's loop, and the page says so; "Play again" starts a new game.
  await page.keyboard.press("Escape");
  const ended = await until(() => evaluate(() => window.valdrune.phase === "ended" &&
    document.body.classList.contains("ended")), 10000);
  check("Escape ends the game and the page shows it", ended,
    `exit code ${await evaluate(() => window.valdrune.exitCode)}`);
  await page.click("#again");
  const again = await until(() => evaluate(() => window.valdrune.games === 2 &&
    window.valdrune.phase === "running" && window.valdrune.presentCount() >= 1 &&
    window.valdrune.tickCount() >= 5 && window.valdrune.state().engine.allCount), 20000);
  await page.mouse.move(450, 275);
  await page.mouse.down({ button: "left" });
  await page.mouse.up({ button: "left" });
  const reselected = await until(async () => (await state()).selected === 3, 5000);
  check("Play again starts a new game that takes clicks", again === 8 && reselected,
    `${again} sprites, selected ${(await state()).selected}`);
  await page.close();

  // --- Inside another site's frame ------------------------------------------------------
  {
    const p = await newPage("frame");
    await p.goto(hostUrl);
    const frame = await until(async () => p.frames().find((f) => f.url().startsWith(url)), 10000);
    const ready = frame && await until(() => frame.evaluate(() => window.valdrune &&
      window.valdrune.phase === "running"), 30000);
    // The game waits for a click, and says so.
    const idle = ready && await until(() => frame.evaluate(() =>
      window.valdrune.module._vd_web_active() === 0 &&
      document.getElementById("notice").textContent === "Click or tap the game to play."), 5000);
    const r = await (await p.$("#game")).boundingBox();
    await p.mouse.click(r.x + 450, r.y + 275);
    const active = ready && await until(() => frame.evaluate(() =>
      window.valdrune.module._vd_web_active() === 1), 5000);
    const runs = active && await until(async () => {
      const from = await frame.evaluate(() => window.valdrune.tickCount());
      await new Promise((res) => setTimeout(res, 200));
      return (await frame.evaluate(() => window.valdrune.tickCount())) > from + 3;
    }, 10000);
    await p.keyboard.press("a");
    const slower = active && await until(() => frame.evaluate(() =>
      window.valdrune.state().interval === 21), 5000);
    check("in another site's frame a click focuses the game, which runs and takes keys",
      ready && idle && active && runs && slower,
      `${ready ? "started" : "no start"}, ${idle ? "idle" : "active"} before the click, ${active ? "active" : "inactive"} after, ${runs ? "running" : "not running"}, ${slower ? "A reached it" : "A did not reach it"}`);
    // When the portal takes the focus back (the game's window blurred), the game is silent.
    await frame.evaluate(listenToOutput);
    const level = () => frame.evaluate(() => window.outputLevel());
    const heard = await until(async () => (await level()) > 0.001, 10000);
    await p.focus("#search");
    const quiet = await until(async () => (await level()) === 0, 5000);
    await p.mouse.click(r.x + 300, r.y + 500);
    const loud = await until(async () => (await level()) > 0.001, 10000);
    check("the game in a frame is silent at the output while the portal has the focus",
      heard && quiet && loud, `${heard ? "heard" : "not heard"}, ${quiet ? "silent" : "not silent"} when blurred, ${loud ? "heard" : "not heard"} again`);
    await p.close();
  }

  // --- A phone, upright -----------------------------------------------------------------
  {
    const p = await newPage("phone");
    await p.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
      hasTouch: true, isLandscape: false },
    userAgent: "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36" });
    await p.goto(url);
    await running(p);
    // The picture within the screen, as large as it allows (within a pixel on its limiting
    // side), its proportions kept, its pixels crisp, and the page no wider or taller.
    const fits = async (how) => {
      const f = await until(() => p.evaluate(() => {
        const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height,
          pageWidth: document.documentElement.scrollWidth, pageHeight: document.documentElement.scrollHeight,
          viewWidth: innerWidth, viewHeight: innerHeight, rendering: getComputedStyle(c).imageRendering };
      }).then((f) => (Math.abs(f.width - Math.min(f.viewWidth, (f.viewHeight * 4) / 3)) < 1 ? f : null)), 5000) ||
        { width: 0, height: 0, left: 0, top: 0, viewWidth: 0, viewHeight: 0, pageWidth: 0 };
      check(`${how} on a phone the picture fits the screen, its proportions kept`,
        f.width > 0 && f.pageWidth <= f.viewWidth && f.pageHeight <= f.viewHeight &&
        Math.abs(f.height - (f.width * 3) / 4) < 0.5 && f.left >= 0 && f.top >= 0 &&
        f.left + f.width <= f.viewWidth && f.top + f.height <= f.viewHeight && f.rendering === "pixelated",
        `${f.width} x ${f.height} at ${f.left}, ${f.top} in ${f.viewWidth} x ${f.viewHeight}, page ${f.pageWidth} wide, ${f.rendering}`);
      return f;
    };
    const fit = await fits("upright");
    const at = (x, y) => ({ x: fit.left + ((x + 0.5) * fit.width) / 800, y: fit.top + ((y + 0.5) * fit.height) / 600 });
    const pstate = () => p.evaluate(() => window.valdrune.state());
    // A tap on the archer selects it and starts the sound (held here as a phone holds it);
    // the drawn cursor is where the finger was.
    await p.evaluate(() => window.valdrune.module.SDL2.audioContext.suspend());
    let pt = at(450, 275);
    await p.touchscreen.tap(pt.x, pt.y);
    const sounding = await until(() => p.evaluate(() => window.valdrune.audio().context === "running"), 5000);
    check("the first tap starts the sound", sounding, await p.evaluate(() => window.valdrune.audio().context));
    const picked = await until(async () => {
      const s = await pstate();
      return s.selected === 3 ? s : null;
    }, 5000);
    check("a tap selects the unit under the finger, and the cursor follows it",
      picked && Math.abs(picked.mouse.absX - 450) <= 2 && Math.abs(picked.mouse.absY - 275) <= 2,
      picked ? `cursor at ${picked.mouse.absX}, ${picked.mouse.absY}` : `selected ${(await pstate()).selected}`);
    // With the archer selected, a tap on the ground sends it there (the right click's order).
    pt = at(560, 560);
    await p.touchscreen.tap(pt.x, pt.y);
    const ordered = await until(async () => {
      const a = (await pstate()).sprites[3];
      return a.actionKind === 2 || (a.moving && a.targetX !== undefined) ? a : null;
    }, 5000);
    const s3 = await pstate();
    check("with a unit selected, a tap on the ground gives the move order",
      ordered && s3.selected === 3 && Math.abs(ordered.targetX - (s3.mouse.x - 20)) <= 2,
      ordered ? `target ${ordered.targetX}, ${ordered.targetY}` : "no order");
    // A long press is a right click as well: the archer turns to the new point.
    pt = at(200, 400);
    await p.touchscreen.touchStart(pt.x, pt.y);
    const pressed = await until(async () => {
      const a = (await pstate()).sprites[3];
      return a.actionKind === 2 && Math.abs(a.targetX - ((await pstate()).mouse.x - 20)) <= 2 &&
        a.targetY < 400 ? a : null;
    }, 5000);
    await p.touchscreen.touchEnd();
    check("a long press gives the move order too", pressed,
      pressed ? `target ${pressed.targetX}, ${pressed.targetY}` : "no order");
    // So is a two-finger tap (the order lands under the first finger).
    pt = at(300, 450);
    const one = await p.touchscreen.touchStart(pt.x, pt.y);
    const two = await p.touchscreen.touchStart(pt.x + 40, pt.y);
    await two.end();
    await one.end();
    const twoFingers = await until(async () => {
      const s = await pstate(), a = s.sprites[3];
      return a.actionKind === 2 && Math.abs(s.mouse.absX - 300) <= 2 && a.targetX === Math.trunc((s.mouse.x - 20) / 2) * 2 ? a : null;
    }, 5000);
    check("a two-finger tap gives the move order too", twoFingers,
      twoFingers ? `target ${twoFingers.targetX}, ${twoFingers.targetY}` : "no order");
    // A finger held on a side panel arrow scrolls until it is lifted.
    pt = at(742, 289);
    const x0 = (await pstate()).engine.x;
    await p.touchscreen.touchStart(pt.x, pt.y);
    const scrolled = await until(async () => (await pstate()).engine.x <= x0 - 40, 5000);
    await p.touchscreen.touchEnd();
    const stopped = await until(async () => (await pstate()).scroll.dx === 0, 5000);
    const xStop = (await pstate()).engine.x;
    await new Promise((res) => setTimeout(res, 200));
    check("a finger held on an arrow scrolls the world until it is lifted",
      scrolled && stopped && (await pstate()).engine.x === xStop, `from ${x0} to ${xStop}`);
    await p.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
      hasTouch: true, isLandscape: true });
    await fits("sideways");
    await p.close();
  }

  // --- Failures, in words a player understands -----------------------------------------
  const wrongBody = "<!doctype html><title>Home</title><p>Welcome to the portal.";
  const failures = [
    { what: "a missing data file", missing: "valdrune.data",
      text: "The game could not be loaded: valdrune.data is missing on the server (HTTP 404 Not Found)." },
    { what: "a missing program", missing: "valdrune.wasm",
      text: "The game could not be loaded: valdrune.wasm is missing on the server (HTTP 404 Not Found)." },
    // A host that answers every unknown path with its home page.
    { what: "another file in place of the program's script", wrong: "valdrune.js",
      text: `The game could not be loaded: valdrune.js is not the file this page expects (${wrongBody.length} bytes instead of ${statSync(join(siteDir, "valdrune.js")).size}).` },
    { what: "no WebAssembly", before: () => { delete window.WebAssembly; },
      text: "This browser cannot run the game: it has no WebAssembly (it may be turned off in its settings)." },
    { what: "the page opened from a file", at: pathToFileURL(join(siteDir, "index.html")).href,
      text: "The game cannot be loaded from a file: open this page through a web server: bash scripts/web.sh" },
  ];
  for (const f of failures) {
    const p = await newPage(f.what);
    if (f.missing || f.wrong) {
      await p.setRequestInterception(true);
      p.on("request", (r) => (r.url().endsWith(`/${f.missing}`)
        ? r.respond({ status: 404, contentType: "text/plain", body: "Not Found" })
        : r.url().endsWith(`/${f.wrong}`) ? r.respond({ status: 200, contentType: "text/html", body: wrongBody })
          : r.continue()));
    }
    if (f.before) await p.evaluateOnNewDocument(f.before);
    await p.goto(f.at || url);
    const shown = await until(() => p.evaluate(() => window.valdrune && window.valdrune.phase === "failed" &&
      getComputedStyle(document.getElementById("failure")).display !== "none" &&
      document.getElementById("failure-text").textContent), 20000);
    check(`${f.what} is said plainly`, shown === f.text, `"${shown}"`);
    await p.close();
  }
  {
    const p = await newPage("no JavaScript");
    await p.setJavaScriptEnabled(false);
    await p.goto(url);
    const text = await p.evaluate(() => document.body.innerText.trim());
    check("without JavaScript the page says it needs it",
      text === "The game needs JavaScript: allow JavaScript for this page and reload it.", `"${text}"`);
    await p.close();
  }

  // An error in the main window's start-up (a missing sound archive): the page's dialog
  // shows what the native error box shows, the program waits while it is open, and then
  // goes on, as the native program does.
  const noSounds = join(work, "no-sounds");
  execFileSync("cp", ["-r", runDir, noSounds]);
  rmSync(join(noSounds, "SND1.dxw"));
  const broken = reference("broken", ["tick 1"], noSounds);
  const failing = await newPage("second page");
  await failing.evaluateOnNewDocument(() => {
    window.valdruneBeforeMain = (m) => m.FS.unlink("/SND1.dxw");
  });
  await failing.goto(url);
  const shown = await until(() => failing.evaluate(() => {
    const d = document.getElementById("errorbox");
    return d.open && { caption: document.getElementById("errorbox-caption").textContent,
      text: document.getElementById("errorbox-text").textContent,
      loading: getComputedStyle(document.getElementById("loading")).display !== "none" };
  }), 30000);
  check("an error at start is shown in the page's dialog", shown &&
    shown.caption === "Dezuve_VoZ" && shown.text === broken.state.errors[0],
    shown ? `"${shown.caption}: ${shown.text}", native "${broken.state.errors[0]}"` : "no dialog");
  check("the page stops saying it is loading once the dialog shows", shown && !shown.loading,
    shown ? `loading ${shown.loading}` : "no dialog");
  const heldAt = await failing.evaluate(() => window.valdrune.presentCount());
  await failing.keyboard.press("Enter");
  const goesOn = await until(() => failing.evaluate(() =>
    !document.getElementById("errorbox").open && window.valdrune.presentCount() >= 1 &&
    window.valdrune.tickCount() >= 5), 10000);
  check("the program waits while the dialog is open, then goes on", heldAt === 0 && goesOn,
    `${heldAt} pictures while open`);
} catch (e) {
  check("the test ran to its end", false, e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  host.server.close();
  rmSync(work, { recursive: true, force: true });
}

if (failed) {
  console.log("--- the page's console log:");
  for (const line of log) console.log(line);
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
