// The game's page in headless Chromium, driven through the DevTools protocol and checked
// against the native replay driver given the same input.
//
//   node browser-test.mjs SITE_DIR REPLAY RUN_DIR
//
// SITE_DIR is the built page, REPLAY the native replay driver, RUN_DIR the folder of the
// game's assets it runs from. Chromium is VALDRUNE_CHROMIUM or `chromium` on PATH. Every
// wait polls for what it needs, within a limit; on a failure the page's console log is
// printed. Prints the figures it measured and "N passed, N failed"; exit status 1 on any
// failure.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../serve.mjs";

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
  let n = 0;
  for (let y = y0; y < y0 + h; y++) {
    for (let x = x0; x < x0 + w; x++) {
      const at = (y * 800 + x) * 4;
      if (!same565([canvas[at], canvas[at + 1], canvas[at + 2]], bmp.rgb(x, y))) n++;
    }
  }
  return n;
}

const chromium = process.env.VALDRUNE_CHROMIUM ||
  execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const { server, url } = await serve(siteDir, 0);
const args = ["--window-size=800,600"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, args, defaultViewport: { width: 800, height: 600 },
});

try {
  const page = await browser.newPage();
  page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => log.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => log.push(`request failed: ${r.url()}`));
  page.on("response", (r) => { if (r.status() >= 400) log.push(`${r.status()}: ${r.url()}`); });
  const evaluate = (fn, ...a) => page.evaluate(fn, ...a);
  const presents = () => evaluate(() => (window.valdrune.module ? window.valdrune.presentCount() : 0));
  const state = () => evaluate(() => window.valdrune.state());
  // Waits until `n` more pictures have been presented.
  const frames = async (n) => {
    const from = await presents();
    return until(async () => (await presents()) >= from + n, 10000);
  };

  await page.goto(url);
  const started = await until(() => evaluate(() => window.valdrune.phase !== "loading" &&
    window.valdrune.presentCount() >= 5), 30000);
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

  // Leaving the foreground stops the frame cycle; coming back starts it again.
  const other = await browser.newPage();
  await other.bringToFront();
  const away = await until(() => evaluate(() => !window.valdrune.module._vd_web_active()), 5000);
  const atLeave = await presents();
  await other.close();
  await page.bringToFront();
  const back = await frames(5);
  check("a hidden page is in the background and comes back", away && back,
    `${away ? "left" : "never left"} the foreground at picture ${atLeave}`);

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

  // Escape ends the game's loop, and the page says so.
  await page.keyboard.press("Escape");
  const ended = await until(() => evaluate(() => window.valdrune.phase === "ended" &&
    document.body.classList.contains("ended")), 10000);
  check("Escape ends the game and the page shows it", ended,
    `exit code ${await evaluate(() => window.valdrune.exitCode)}`);

  // An error in the main window's start-up (a missing sound archive): the page's dialog
  // shows what the native error box shows, the program waits while it is open, and then
  // goes on, as the native program does.
  const noSounds = join(work, "no-sounds");
  execFileSync("cp", ["-r", runDir, noSounds]);
  rmSync(join(noSounds, "SND1.dxw"));
  const broken = reference("broken", ["tick 1"], noSounds);
  const failing = await browser.newPage();
  failing.on("console", (m) => log.push(`second page ${m.type()}: ${m.text()}`));
  await failing.evaluateOnNewDocument(() => {
    window.valdruneBeforeMain = (m) => m.FS.unlink("/SND1.dxw");
  });
  await failing.goto(url);
  const shown = await until(() => failing.evaluate(() => {
    const d = document.getElementById("errorbox");
    return d.open && { caption: document.getElementById("errorbox-caption").textContent,
      text: document.getElementById("errorbox-text").textContent,
      notice: document.getElementById("notice").textContent };
  }), 30000);
  check("an error at start is shown in the page's dialog", shown &&
    shown.caption === "Dezuve_VoZ" && shown.text === broken.state.errors[0],
    shown ? `"${shown.caption}: ${shown.text}", native "${broken.state.errors[0]}"` : "no dialog");
  check("the page stops saying it is loading once the dialog shows", shown && shown.notice === "",
    shown ? `notice "${shown.notice}"` : "no dialog");
  const heldAt = await failing.evaluate(() => window.valdrune.presentCount());
  await failing.keyboard.press("Enter");
  const goesOn = await until(() => failing.evaluate(() =>
    !document.getElementById("errorbox").open && window.valdrune.presentCount() >= 5), 10000);
  check("the program waits while the dialog is open, then goes on", heldAt === 0 && goesOn,
    `${heldAt} pictures while open`);
} catch (e) {
  check("the test ran to its end", false, e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

if (failed) {
  console.log("--- the page's console log:");
  for (const line of log) console.log(line);
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
