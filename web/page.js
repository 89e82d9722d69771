// The page's side of the game: loads the synthesizer in its own scope, starts the game
// module on the canvas, shows the error box as a dialog, shows when the game has ended, and
// keeps what a test reads in window.valdrune.
"use strict";

const vdPage = (window.valdrune = {
  phase: "loading",  // loading, running, ended or failed
  firstFrameMs: null,  // time from navigation start to the first picture
  exitCode: null,
  errorBoxes: [],  // every error box's caption and text
  module: null,
});

const notice = document.getElementById("notice");

// The canvas as large as the window allows with its 4:3 proportions, at whole page pixels
// (a width in fours keeps the proportions exact), so that a pointer position maps to the
// game pixel under it.
function layout() {
  const canvas = document.getElementById("canvas");
  const w = Math.max(4, Math.floor(Math.min(innerWidth, (innerHeight * 4) / 3) / 4) * 4);
  const h = (w * 3) / 4;
  Object.assign(canvas.style, {
    width: `${w}px`, height: `${h}px`,
    left: `${Math.floor((innerWidth - w) / 2)}px`, top: `${Math.floor((innerHeight - h) / 2)}px`,
  });
}
addEventListener("resize", layout);
layout();

// The synthesizer (FluidSynth built for the browser) is an emscripten module of its own: it
// runs in a function scope with its own Module object, so that it does not clash with the
// game's.
async function loadSynth(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  const text = await response.text();
  return new Promise((resolve, reject) => {
    const synth = {
      onRuntimeInitialized: () => resolve(synth),
      onAbort: (what) => reject(new Error(`synthesizer: ${what}`)),
      print: (t) => console.log(`synth: ${t}`),
      printErr: (t) => console.warn(`synth: ${t}`),
    };
    new Function("Module", text)(synth);
  });
}

// The error box: one dialog at a time, in the order the game raised them. The game's loop
// waits while one is open.
const dialog = document.getElementById("errorbox");
const waitingBoxes = [];
function showNextBox() {
  if (dialog.open || waitingBoxes.length === 0) return;
  const box = waitingBoxes.shift();
  document.getElementById("errorbox-caption").textContent = box.caption;
  document.getElementById("errorbox-text").textContent = box.text;
  dialog.showModal();
}
dialog.addEventListener("close", () => {
  showNextBox();
  if (!dialog.open) document.getElementById("canvas").focus();
});
// Keys that dismiss the box are not the game's.
for (const type of ["keydown", "keyup", "keypress"]) {
  window.addEventListener(type, (e) => { if (dialog.open) e.stopPropagation(); }, true);
}

// Browsers start sound only after a click or a key; until then the page says so. The
// click or key itself still goes to the game.
function audioContext() {
  const sdl = vdPage.module && vdPage.module.SDL2;
  return sdl && sdl.audioContext;
}
function updateNotice() {
  if (vdPage.phase !== "running") return;
  const ctx = audioContext();
  notice.textContent = ctx && ctx.state === "suspended" ? "Click or press a key for sound." : "";
}
setInterval(updateNotice, 250);

async function start() {
  try {
    const synth = await loadSynth("libfluidsynth.js");
    vdPage.module = await Valdrune({
      canvas: document.getElementById("canvas"),
      synth,
      showErrorBox: (caption, text) => {
        // An error before the first picture: the page is no longer loading, it is waiting
        // for the player to read the box.
        if (vdPage.phase !== "running") notice.textContent = "";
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
      },
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
      // A test may change the game's files before the game starts.
      onRuntimeInitialized() {
        if (window.valdruneBeforeMain) window.valdruneBeforeMain(this);
      },
    });
  } catch (e) {
    vdPage.phase = "failed";
    notice.textContent = `The game could not start: ${e.message || e}`;
    console.error(e);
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
vdPage.presentCount = () => vdPage.module._vd_web_present_count();

start();
