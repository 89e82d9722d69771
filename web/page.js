// The page's side of the game: loads the program, its files and the synthesizer with a
// progress bar and plain words when something fails; starts the game module on the canvas
// (again after it has ended, on "Play again"); fits the canvas to the screen; turns
// touches into the game's clicks; lets the browser have the keys the game does not use;
// silences the sound while the game is in the background; shows the error box as a dialog;
// and keeps what a test reads in window.valdrune.
"use strict";

const vdPage = (window.valdrune = {
  phase: "loading",  // loading, running, ended or failed
  firstFrameMs: null,  // time from navigation start to the first picture
  exitCode: null,
  errorBoxes: [],  // every error box's caption and text
  failure: null,  // the sentence shown when the game could not load or start
  progress: [],  // [bytes received, of total] as the bar showed them
  module: null,
  output: null,  // the gain node between the game's sound and the speakers
  heldBySilence: false,  // the audio context suspended by the page, the game being away
  games: 0,  // games started
});

const $ = (id) => document.getElementById(id);
const canvas = $("canvas"), notice = $("notice");
const pictureW = 800, pictureH = 600, displayW = 600;

// --- Failures -----------------------------------------------------------------------------

// What the player reads when the game cannot load or start: one sentence, naming what
// failed.
function fail(sentence, detail) {
  if (vdPage.phase === "failed") return;
  vdPage.phase = "failed";
  vdPage.failure = sentence;
  $("failure-text").textContent = sentence;
  document.body.classList.remove("loading");
  document.body.classList.add("failed");
  notice.textContent = "";
  console.error(`${sentence}${detail ? ` (${detail})` : ""}`);
}

class LoadError extends Error {}

// --- Fitting the screen -------------------------------------------------------------------

// The canvas as large as the visible part of the page allows with its 4:3 proportions, its
// width a multiple of four device pixels (so that the proportions stay exact and game pixels
// map to the same screen pixels everywhere), centred.
function layout() {
  const vv = window.visualViewport;
  const W = vv ? vv.width : innerWidth, H = vv ? vv.height : innerHeight;
  const dpr = window.devicePixelRatio || 1;
  const device = Math.max(4, Math.floor((Math.min(W, (H * 4) / 3) * dpr) / 4) * 4);
  const w = device / dpr, h = (w * 3) / 4;
  const snap = (v) => Math.floor(v * dpr) / dpr;  // on a device pixel
  Object.assign(canvas.style, {
    width: `${w}px`, height: `${h}px`,
    left: `${snap((vv ? vv.offsetLeft : 0) + (W - w) / 2)}px`,
    top: `${snap((vv ? vv.offsetTop : 0) + (H - h) / 2)}px`,
  });
}
addEventListener("resize", layout);
if (window.visualViewport) {
  visualViewport.addEventListener("resize", layout);
  visualViewport.addEventListener("scroll", layout);
}
layout();

// --- Loading ------------------------------------------------------------------------------

// The files and their sizes (uncompressed: what the page receives once the browser has
// decoded the transfer), as the build wrote them into the page.
const fileSizes = (() => {
  try {
    return JSON.parse(document.querySelector('meta[name="valdrune-files"]').content);
  } catch {
    return {};
  }
})();
const received = {};
function showProgress() {
  const total = Object.values(fileSizes).reduce((a, b) => a + b, 0);
  const got = Object.values(received).reduce((a, b) => a + b, 0);
  const bar = $("progress");
  bar.max = Math.max(total, got, 1);
  bar.value = got;
  const mb = (n) => (n / 1e6).toFixed(1);
  $("loading-text").textContent = `Loading… ${mb(got)} of ${mb(bar.max)} MB`;
  vdPage.progress.push([got, bar.max]);
}

// Fetches one file of the page's folder, counting its bytes as they arrive.
async function fetchFile(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (e) {
    throw new LoadError(`The game could not be loaded: ${name} could not be fetched (the connection failed).`);
  }
  if (!response.ok) {
    const what = response.status === 404 ? "is missing on the server" : "could not be fetched";
    throw new LoadError(`The game could not be loaded: ${name} ${what} (HTTP ${response.status}${
      response.statusText ? ` ${response.statusText}` : ""}).`);
  }
  const chunks = [];
  let n = 0;
  try {
    if (!response.body) {  // a browser without streamed bodies: all at once
      chunks.push(new Uint8Array(await response.arrayBuffer()));
      n = chunks[0].length;
      received[name] = n;
      showProgress();
    }
    const reader = response.body && response.body.getReader();
    while (reader) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      n += value.length;
      received[name] = n;
      showProgress();
    }
  } catch (e) {
    throw new LoadError(`The game could not be loaded: ${name} was cut off while it loaded (the connection failed).`);
  }
  // A file of another size is not the one this page was built with (a folder mixed from
  // two builds, or a server answering with another page).
  if (fileSizes[name] !== undefined && n !== fileSizes[name]) {
    throw new LoadError(`The game could not be loaded: ${name} is not the file this page expects (${n} bytes instead of ${fileSizes[name]}).`);
  }
  const bytes = new Uint8Array(n);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return bytes;
}

// An emscripten module's script `name`, evaluated in a function scope so that its globals
// stay its own; answers a function that runs it and answers what `result` names there.
function evaluate(name, bytes, result) {
  try {
    return new Function("Module", `${new TextDecoder().decode(bytes)}\nreturn ${result};`);
  } catch (e) {
    throw new LoadError(`The game could not be loaded: ${name} is damaged (${e.message}).`);
  }
}

// Everything a game needs, loaded once: the program's script, its compiled WebAssembly, its
// file package and the synthesizer's script.
let loaded = null;
async function load() {
  const [script, wasm, data, synth] = await Promise.all(
    ["valdrune.js", "valdrune.wasm", "valdrune.data", "libfluidsynth.js"].map(fetchFile));
  let compiled;
  try {
    compiled = await WebAssembly.compile(wasm);
  } catch (e) {
    throw new LoadError(`The game could not be loaded: valdrune.wasm is damaged (${e.message}).`);
  }
  return { factory: evaluate("valdrune.js", script, "Valdrune")(), compiled, data: data.buffer, synth };
}

// The synthesizer (FluidSynth built for the browser) is an emscripten module of its own,
// with its own Module object, so that it does not clash with the game's.
function startSynth(bytes) {
  return new Promise((resolve, reject) => {
    const synth = {
      onRuntimeInitialized: () => resolve(synth),
      onAbort: (what) => reject(new LoadError(`The game could not start: the synthesizer stopped (${what}).`)),
      print: (t) => console.log(`synth: ${t}`),
      printErr: (t) => console.warn(`synth: ${t}`),
    };
    evaluate("libfluidsynth.js", bytes, "Module")(synth);
  });
}

// --- The error box ------------------------------------------------------------------------

// One dialog at a time, in the order the game raised them. The game's loop waits while one
// is open.
const dialog = $("errorbox");
const waitingBoxes = [];
function showNextBox() {
  if (dialog.open || waitingBoxes.length === 0) return;
  const box = waitingBoxes.shift();
  $("errorbox-caption").textContent = box.caption;
  $("errorbox-text").textContent = box.text;
  dialog.showModal();
}
dialog.addEventListener("close", () => {
  showNextBox();
  if (!dialog.open) canvas.focus();
});

// --- Keys ---------------------------------------------------------------------------------

// The keys the game reads (its commands and the direction and button keys), without Ctrl,
// Alt or the system key: their browser actions are held back. Every other key is left to
// the browser (Tab, F5, Ctrl+R, Ctrl+L...) and kept from the game's keyboard handler, which
// would hold back its action too. Releases always reach the game, so that no key sticks.
const gameKeys = new Set([
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Escape",
  "F3", "F4", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
  "KeyA", "KeyZ", "KeyH", "KeyJ", "KeyK", "KeyL", "KeyX", "Space", "Enter",
  "Numpad2", "Numpad4", "Numpad6", "Numpad8", "NumpadEnter",
]);
window.addEventListener("keydown", (e) => {
  // Keys that dismiss the error box are not the game's.
  if (dialog.open || vdPage.phase !== "running") {
    e.stopImmediatePropagation();
    return;
  }
  if (gameKeys.has(e.code) && !e.ctrlKey && !e.altKey && !e.metaKey) e.preventDefault();
  else e.stopImmediatePropagation();
}, true);
window.addEventListener("keyup", (e) => { if (dialog.open) e.stopImmediatePropagation(); }, true);
// The game reads no typed text.
window.addEventListener("keypress", (e) => e.stopImmediatePropagation(), true);

// --- Focus --------------------------------------------------------------------------------

// The game runs while its page has the focus. Its mouse handler holds back the browser's
// action of a press, which is what would focus a page inside another site's frame: a press
// on the canvas focuses it here instead.
function focusGame() {
  if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
}
canvas.addEventListener("mousedown", focusGame);

// --- Touch --------------------------------------------------------------------------------

// A touch becomes the game's mouse: the drawn cursor follows the finger; a tap is a left
// click, or a right click (the move order) when a unit is selected and the tap is on the
// ground; a long press and a two-finger tap are right clicks; on the side panel the left
// button is held for as long as the finger (an arrow scrolls while it is held).
const longPressMs = 500, slopPx = 10;
let touch = null;
function gamePoint(t) {
  const r = canvas.getBoundingClientRect();
  return {
    x: Math.min(pictureW - 1, Math.max(0, Math.floor(((t.clientX - r.left) * pictureW) / r.width))),
    y: Math.min(pictureH - 1, Math.max(0, Math.floor(((t.clientY - r.top) * pictureH) / r.height))),
  };
}
function pointer(kind, button, p) {
  if (vdPage.phase === "running") vdPage.module._vd_web_pointer(kind, button, p.x, p.y);
}
function click(button, p) {
  pointer(1, button, p);
  pointer(2, button, p);
}
function onTouch(e) {
  if (e.target !== canvas || vdPage.phase !== "running" || dialog.open) return;
  e.preventDefault();  // no scrolling, zooming or emulated mouse events
  e.stopPropagation();  // nor the game's own touch handling
  if (e.type === "touchstart") {
    focusGame();
    if (touch || e.touches.length > 1) {
      // A second finger on the display makes the touch a two-finger tap (a right click
      // when the first finger lifts); on the side panel it ends the press.
      if (touch && !touch.panel && !touch.done) {
        clearTimeout(touch.timer);
        touch.twoFingers = true;
      } else if (touch) {
        cancelTouch();
      }
      return;
    }
    const t = e.changedTouches[0], p = gamePoint(t);
    touch = { id: t.identifier, x0: t.clientX, y0: t.clientY, p, moved: false, done: false,
      panel: p.x >= displayW, timer: 0 };
    pointer(0, 0, p);
    if (touch.panel) {
      pointer(1, 0, p);
    } else {
      touch.timer = setTimeout(() => {
        if (!touch || touch.moved) return;
        click(1, touch.p);
        touch.done = true;
      }, longPressMs);
    }
    return;
  }
  const t = Array.from(e.changedTouches).find((c) => touch && c.identifier === touch.id);
  if (!t) return;
  touch.p = gamePoint(t);
  if (Math.hypot(t.clientX - touch.x0, t.clientY - touch.y0) > slopPx) touch.moved = true;
  if (e.type === "touchmove") {
    pointer(0, 0, touch.p);
    return;
  }
  const done = touch;
  touch = null;
  clearTimeout(done.timer);
  startAudio();  // the end of a touch is what browsers count as the player's gesture
  if (e.type === "touchcancel") {
    if (done.panel) pointer(2, 0, done.p);
    return;
  }
  pointer(0, 0, done.p);
  if (done.panel) pointer(2, 0, done.p);
  else if (!done.done && !done.moved)
    click(done.twoFingers || vdPage.module._vd_web_tap_orders(done.p.x, done.p.y) ? 1 : 0, done.p);
}
function cancelTouch() {
  clearTimeout(touch.timer);
  if (touch.panel) pointer(2, 0, touch.p);
  touch = null;
}
for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
  window.addEventListener(type, onTouch, { capture: true, passive: false });
}

// --- Sound --------------------------------------------------------------------------------

// Browsers start sound only after a click, a tap or a key; until then the page says so.
function audioContext() {
  const sdl = vdPage.module && vdPage.module.SDL2;
  return sdl && sdl.audioContext;
}
function startAudio() {
  const ctx = audioContext();
  if (ctx && ctx.state === "suspended" && foreground()) ctx.resume();
}
// The game's sound goes to the speakers through a gain node of the page, which mutes it
// at once when the game leaves the foreground; the audio context is then suspended, so
// that the music stays where it was.
function routeAudio() {
  const sdl = vdPage.module && vdPage.module.SDL2;
  const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
  if (!node || node === routeAudio.node) return;
  const ctx = sdl.audioContext;
  const gain = ctx.createGain();
  gain.gain.value = foreground() ? 1 : 0;
  gain.connect(ctx.destination);
  node.disconnect();
  node.connect(gain);
  routeAudio.node = node;
  vdPage.output = gain;
}
function foreground() {
  return document.visibilityState !== "hidden" && document.hasFocus();
}
let suspendTimer = 0;
function followForeground() {
  routeAudio();
  const ctx = audioContext(), gain = vdPage.output;
  if (!ctx || !gain || ctx.state === "closed") return;
  clearTimeout(suspendTimer);
  if (foreground()) {
    if (ctx.state === "suspended" && vdPage.heldBySilence) ctx.resume();
    vdPage.heldBySilence = false;
    gain.gain.setValueAtTime(1, ctx.currentTime);
  } else {
    gain.gain.setValueAtTime(0, ctx.currentTime);
    // Once the silence has reached the output, the clock stops.
    suspendTimer = setTimeout(() => {
      if (!foreground() && ctx.state === "running") {
        vdPage.heldBySilence = true;
        ctx.suspend();
      }
    }, 100);
  }
}
document.addEventListener("visibilitychange", followForeground);
addEventListener("blur", followForeground);
addEventListener("focus", followForeground);

function updateNotice() {
  if (vdPage.phase !== "running") return;
  followForeground();
  const ctx = audioContext();
  notice.textContent = document.visibilityState !== "hidden" && !document.hasFocus()
    ? "Click or tap the game to play."
    : ctx && ctx.state === "suspended" && !vdPage.heldBySilence ? "Click, tap or press a key for sound." : "";
}
setInterval(updateNotice, 250);

// --- The game -----------------------------------------------------------------------------

async function startGame() {
  vdPage.games++;
  vdPage.phase = "starting";
  vdPage.firstFrameMs = null;
  document.body.classList.remove("ended");
  routeAudio.node = null;
  const synth = await startSynth(loaded.synth);
  vdPage.module = await loaded.factory({
    canvas,
    synth,
    locateFile: (path) => path,
    // Each game gets its own copy of the files: a game may change them.
    getPreloadedPackage: () => loaded.data.slice(0),
    instantiateWasm(imports, ready) {
      WebAssembly.instantiate(loaded.compiled, imports).then((instance) => ready(instance),
        (e) => fail("The game could not start: its program does not run in this browser.", e.message));
      return {};
    },
    showErrorBox: (caption, text) => {
      vdPage.errorBoxes.push({ caption, text });
      console.error(`error box: ${caption}: ${text}`);
      waitingBoxes.push({ caption, text });
      showNextBox();
    },
    errorBoxOpen: () => dialog.open || waitingBoxes.length > 0,
    firstFrame: () => {
      vdPage.firstFrameMs = performance.now();
      vdPage.phase = "running";
      updateNotice();
    },
    gameEnded: () => {
      vdPage.phase = "ended";
      vdPage.exitCode = vdPage.module._vd_web_exit_code();
      notice.textContent = "";
      document.body.classList.add("ended");
      $("again").focus();
    },
    onAbort: (what) => fail("The game stopped because of an error in its program.", what),
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    // A test may change the game's files before the game starts.
    onRuntimeInitialized() {
      if (window.valdruneBeforeMain) window.valdruneBeforeMain(this);
    },
  });
  // Until the first picture, an error box may already be waiting for the player.
  document.body.classList.remove("loading");
  // A page of its own takes the keyboard; inside another site's frame the game waits for a
  // click or a tap rather than take the focus from the site.
  if (window.top === window) focusGame();
}

$("again").addEventListener("click", () => {
  startGame().catch((e) => fail(e instanceof LoadError ? e.message : "The game could not start.", e.message));
});

async function start() {
  if (location.protocol === "file:") {
    return fail("The game cannot be loaded from a file: open this page through a web server: bash scripts/web.sh");
  }
  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    return fail("This browser cannot run the game: it has no WebAssembly (it may be turned off in its settings).");
  }
  document.body.classList.add("loading");
  showProgress();
  try {
    loaded = await load();
    await startGame();
  } catch (e) {
    fail(e instanceof LoadError ? e.message : "The game could not start.", e.stack || e.message);
  }
}

// What a test reads: the game's state (as the replay driver writes it) and the sound
// output's counts.
vdPage.state = () => JSON.parse(vdPage.module.UTF8ToString(vdPage.module._vd_web_state()));
vdPage.audio = () => ({
  frames: vdPage.module._vd_web_audio_frames(),
  audibleFrames: vdPage.module._vd_web_audio_audible_frames(),
  peak: vdPage.module._vd_web_audio_peak(),
  context: audioContext() ? audioContext().state : "none",
});
vdPage.resetAudio = () => vdPage.module._vd_web_audio_reset();
vdPage.presentCount = () => (vdPage.module ? vdPage.module._vd_web_present_count() : 0);
vdPage.tickCount = () => (vdPage.module ? vdPage.module._vd_web_tick_count() : 0);

start();
