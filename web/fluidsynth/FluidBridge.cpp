// Forwards the FluidSynth calls of the game's module to the synthesizer's module, which the
// page hands over as Module.synth. Strings and buffers are copied between the two heaps;
// the sound font is copied once from the game's preloaded files into the synthesizer's.
#include <emscripten.h>

#include <cstdint>

#include "fluidsynth.h"

namespace {

// clang-format off
EM_JS(int, VdSynthReady, (), { return Module.synth && Module.synth._new_fluid_settings ? 1 : 0; });

// Calls `name` of the synthesizer with the arguments; strings become its heap's copies,
// freed after the call.
EM_JS(int, VdSynthCall, (const char* name, int a, int b, int c), {
  return Module.synth["_" + UTF8ToString(name)](a, b, c);
});

// Both strings are copied into the synthesizer's heap because its code can't read addresses of the
// game's. Each copy takes the UTF-8 length plus one byte for the terminator, so "abc" takes 4. A
// null `value` is passed on as 0 rather than as an empty string.
EM_JS(int, VdSynthCallStr, (const char* name, int handle, const char* key, const char* value), {
  const s = Module.synth;
  const copy = (p) => {
    const text = UTF8ToString(p);
    const n = lengthBytesUTF8(text) + 1;
    const q = s._malloc(n);
    s.stringToUTF8(text, q, n);
    return q;
  };
  const k = copy(key);
  const v = value ? copy(value) : 0;
  const r = s["_" + UTF8ToString(name)](handle, k, v);
  s._free(k);
  if (v) s._free(v);
  return r;
});

// Separate from VdSynthCall because the value is a double, which that function's int parameters
// would truncate.
EM_JS(int, VdSynthSetNum, (int settings, const char* key, double value), {
  const s = Module.synth;
  const text = UTF8ToString(key);
  const n = lengthBytesUTF8(text) + 1;
  const k = s._malloc(n);
  s.stringToUTF8(text, k, n);
  const r = s._fluid_settings_setnum(settings, k, value);
  s._free(k);
  return r;
});

// The font keeps the same path in both file systems. Its directory has to exist before the write:
// "/a/b.sf2" first creates "/a", while "/b.sf2" or "b.sf2" gives an empty `dir` and skips that
// step.
EM_JS(int, VdSynthLoadFont, (int synth, const char* filename, int reset), {
  const s = Module.synth;
  const path = UTF8ToString(filename);
  let bytes;
  try {
    bytes = FS.readFile(path);
  } catch (e) {
    // Equals FLUID_FAILED, so a file that can't be read looks to the caller like a font the
    // synthesizer refused.
    return -1;
  }
  const dir = path.substring(0, path.lastIndexOf("/"));
  if (dir) s.FS.mkdirTree(dir);
  s.FS.writeFile(path, bytes);
  const n = lengthBytesUTF8(path) + 1;
  const p = s._malloc(n);
  s.stringToUTF8(path, p, n);
  const id = s._fluid_synth_sfload(synth, p, reset);
  s._free(p);
  return id;
});

EM_JS(int, VdSynthAddMem, (int player, const void* buffer, int len), {
  const s = Module.synth;
  const p = s._malloc(len);
  s.HEAPU8.set(HEAPU8.subarray(buffer, buffer + len), p);
  const r = s._fluid_player_add_mem(player, p, len);
  s._free(p);  // the player keeps its own copy
  return r;
});

// Renders `len` frames into the synthesizer's two scratch buffers, then copies them into
// the game's at their offsets and strides.
EM_JS(int, VdSynthWrite, (int synth, int len, float* lout, int loff, int lincr, float* rout,
                          int roff, int rincr), {
  const s = Module.synth;
  if (!s.vdScratch || s.vdScratchLen < len) {
    // Nothing in the old buffer is needed after a call, so it is freed rather than grown with its
    // contents.
    if (s.vdScratch) s._free(s.vdScratch);
    // Two channels of 4-byte floats: 64 frames take 512 bytes, with the right channel starting at
    // byte 256. A later, shorter call reuses the buffer and places the right channel by its own
    // `len`.
    s.vdScratch = s._malloc(len * 8);
    s.vdScratchLen = len;
  }
  const l = s.vdScratch, r = s.vdScratch + len * 4;
  const res = s._fluid_synth_write_float(synth, len, l, 0, 1, r, 0, 1);
  const src = s.HEAPF32;
  const put = (from, to, off, incr) => {
    const at = (to >> 2) + off;
    if (incr === 1) {
      HEAPF32.set(src.subarray(from >> 2, (from >> 2) + len), at);
    } else {
      // Interleaved output comes this way: with both pointers equal, offsets 0 and 1 and strides
      // of 2, frame 3 lands at floats 6 and 7.
      for (let i = 0; i < len; i++) HEAPF32[at + i * incr] = src[(from >> 2) + i];
    }
  };
  put(l, lout, loff, lincr);
  put(r, rout, roff, rincr);
  return res;
});
// clang-format on

int Handle(const void* p) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(p));
}

template <class T>
T* FromHandle(int h) {
  // The step through unsigned keeps an address with its top bit set, which is negative as an int,
  // from being sign-extended. Handle 0 becomes a null pointer.
  return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<unsigned>(h)));
}

}  // namespace

extern "C" {

fluid_settings_t* new_fluid_settings(void) {
  // The only check that the synthesizer is there. The other functions use Module.synth directly,
  // so they may be called only once this one has returned a handle.
  if (!VdSynthReady()) return nullptr;
  return FromHandle<fluid_settings_t>(VdSynthCall("new_fluid_settings", 0, 0, 0));
}

// To be called after the synths made from these settings are deleted, since they still refer to
// them.
void delete_fluid_settings(fluid_settings_t* settings) {
  VdSynthCall("delete_fluid_settings", Handle(settings), 0, 0);
}

int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double value) {
  return VdSynthSetNum(Handle(settings), name, value);
}

int fluid_settings_setstr(fluid_settings_t* settings, const char* name, const char* value) {
  return VdSynthCallStr("fluid_settings_setstr", Handle(settings), name, value);
}

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings) {
  return FromHandle<fluid_synth_t>(VdSynthCall("new_fluid_synth", Handle(settings), 0, 0));
}

// Players made on this synth must be deleted before it.
void delete_fluid_synth(fluid_synth_t* synth) {
  VdSynthCall("delete_fluid_synth", Handle(synth), 0, 0);
}

int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets) {
  return VdSynthLoadFont(Handle(synth), filename, reset_presets);
}

// Offsets and strides count floats, not bytes, and both buffers must be float-aligned because
// their addresses are turned into float indices.
int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr,
                            void* rout, int roff, int rincr) {
  return VdSynthWrite(Handle(synth), len, static_cast<float*>(lout), loff, lincr,
                      static_cast<float*>(rout), roff, rincr);
}

fluid_player_t* new_fluid_player(fluid_synth_t* synth) {
  return FromHandle<fluid_player_t>(VdSynthCall("new_fluid_player", Handle(synth), 0, 0));
}

void delete_fluid_player(fluid_player_t* player) {
  VdSynthCall("delete_fluid_player", Handle(player), 0, 0);
}

// The bytes are copied before this returns, so the caller may release `buffer` straight away.
int fluid_player_add_mem(fluid_player_t* player, const void* buffer, size_t len) {
  return VdSynthAddMem(Handle(player), buffer, static_cast<int>(len));
}

int fluid_player_play(fluid_player_t* player) {
  return VdSynthCall("fluid_player_play", Handle(player), 0, 0);
}

int fluid_player_stop(fluid_player_t* player) {
  return VdSynthCall("fluid_player_stop", Handle(player), 0, 0);
}

int fluid_player_seek(fluid_player_t* player, int ticks) {
  return VdSynthCall("fluid_player_seek", Handle(player), ticks, 0);
}

// The synthesizer's number comes back untranslated, so the order of fluid_player_status in the
// header must match the module's.
int fluid_player_get_status(fluid_player_t* player) {
  return VdSynthCall("fluid_player_get_status", Handle(player), 0, 0);
}

int fluid_player_get_current_tick(fluid_player_t* player) {
  return VdSynthCall("fluid_player_get_current_tick", Handle(player), 0, 0);
}
}
