#include "valdrune/audio/MidiSequencer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/core/SysUtils.h"
#include "valdrune/object/Streams.h"

namespace vd {

namespace {

// FluidSynth's default gain (0.2) is too quiet beside the samples.
constexpr double kSynthGain = 1.0;
// Also the size of the engine's left and right buffers, so MixInto must never render more frames
// than this in one call.
constexpr int32_t kRenderChunk = 1024;

// What the player needs of a standard MIDI file: its timing.
struct TMidiTiming {
  // The raw header word: ticks per quarter note, or SMPTE timing when the top bit is set.
  // ParseMidi refuses zero, since TicksToMs divides by it.
  uint16_t Division = 96;
  uint64_t LengthTicks = 0;
  struct Tempo {
    uint64_t Tick;
    uint32_t MicrosPerQuarter;
  };
  std::vector<Tempo> Tempos;  // sorted by tick
};

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Reads a variable-length quantity (at most 4 bytes) inside [p, end).
bool ReadVlq(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  // Seven bits per byte, high bit set on all but the last: 0x81 0x48 gives 1 << 7 | 0x48 = 200. On
  // failure p has still moved, so callers give up on the track.
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Walks every track for its length and the tempo changes. Every length is checked against
// the bytes present; a damaged track ends where the damage starts.
bool ParseMidi(const std::vector<uint8_t>& b, TMidiTiming& t) {
  if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) return false;
  uint32_t headerLength = Be32(&b[4]);
  // The size is at least 14 here, so the subtraction cannot wrap.
  if (headerLength < 6 || headerLength > b.size() - 8) return false;
  uint16_t tracks = Be16(&b[10]);
  t.Division = Be16(&b[12]);
  if (tracks == 0 || t.Division == 0) return false;
  size_t pos = 8 + size_t{headerLength};
  int found = 0;
  while (found < tracks && b.size() - pos >= 8) {
    uint32_t length = Be32(&b[pos + 4]);
    bool isTrack = std::memcmp(&b[pos], "MTrk", 4) == 0;
    size_t body = pos + 8;
    size_t avail = b.size() - body;
    const uint8_t* p = b.data() + body;
    const uint8_t* end = p + std::min<size_t>(length, avail);
    // Clamping to the file size keeps pos from passing the end, which the unsigned subtraction in
    // the loop condition relies on.
    pos = length > avail ? b.size() : body + length;
    // Other chunk types are stepped over and do not count towards the header's number of tracks.
    if (!isTrack) continue;
    ++found;
    uint64_t tick = 0;
    uint8_t status = 0;
    while (p < end) {
      uint32_t delta;
      if (!ReadVlq(p, end, delta)) break;
      tick += delta;
      if (p >= end) break;
      uint8_t s = *p;
      if (s & 0x80) {
        ++p;
        // Only channel messages are remembered for running status; meta and system exclusive
        // events clear it further down.
        if (s < 0xF0) status = s;
      } else if (status) {
        s = status;  // running status
      } else {
        break;
      }
      if (s == 0xFF) {
        if (p >= end) break;
        uint8_t type = *p++;
        uint32_t len;
        if (!ReadVlq(p, end, len) || len > static_cast<size_t>(end - p)) break;
        // The tempo is a 24-bit big-endian number: 07 A1 20 is 500000 microseconds per quarter
        // note.
        if (type == 0x51 && len >= 3)
          t.Tempos.push_back({tick, uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]});
        p += len;
        status = 0;
        if (type == 0x2F) break;  // end of track
      } else if (s == 0xF0 || s == 0xF7) {
        uint32_t len;
        if (!ReadVlq(p, end, len) || len > static_cast<size_t>(end - p)) break;
        p += len;
        status = 0;
      } else if (s >= 0xF0) {
        break;  // not an event a file holds
      } else {
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two.
        size_t n = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
        if (static_cast<size_t>(end - p) < n) break;
        p += n;
      }
    }
    // Each track counts from tick 0, so the longest one gives the length of the piece.
    t.LengthTicks = std::max(t.LengthTicks, tick);
  }
  if (found == 0) return false;
  // Tempos are gathered track by track, so they need sorting. Being stable, the sort lets the last
  // of several changes at one tick take effect.
  std::stable_sort(
      t.Tempos.begin(), t.Tempos.end(),
      [](const TMidiTiming::Tempo& a, const TMidiTiming::Tempo& b) { return a.Tick < b.Tick; });
  return true;
}

[[noreturn]] void DeviceError(const std::string& text) {
  throw EMCIDeviceError(text);
}

}  // namespace

// The synthesiser, its file player and the file's timing.
struct TMidiSequencer::TEngine final : public IMixSource {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  TMidiTiming timing;
  bool playing = false;  // started and not paused or stopped since
  bool paused = false;
  int64_t pendingSeek = -1;  // a seek the synthesiser has not yet carried out
  // Set once the mixer has been acquired; tells the destructor whether it has a source to remove
  // and an output to release.
  bool mixing = false;
  std::vector<float> left = std::vector<float>(kRenderChunk),
                     right = std::vector<float>(kRenderChunk);

  // Copes with a half-built engine, as the constructor may throw at any step. The source leaves
  // the mix first so that no render can reach a deleted synthesiser; then the player goes before
  // the synthesiser it drives, and the settings last.
  ~TEngine() {
    if (mixing) {
      auto lock = Mixer().Lock();
      Mixer().RemoveSource(*this);
    }
    if (player) {
      fluid_player_stop(player);
      delete_fluid_player(player);
    }
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    if (mixing) Mixer().Release();
  }

  void MixInto(float* mix, int32_t frames) override {
    while (frames > 0) {
      int32_t n = std::min(frames, kRenderChunk);
      // Rendered even while the player is stopped, so notes still dying away are heard.
      fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
      for (int32_t i = 0; i < n; ++i) {
        // FluidSynth's floats are around -1 to 1, while the mix is in 16-bit sample units. Adding
        // keeps what other sources have put there.
        mix[2 * i] += left[size_t(i)] * 32767.0f;
        mix[2 * i + 1] += right[size_t(i)] * 32767.0f;
      }
      mix += 2 * n;
      frames -= n;
    }
    // The player carries out a seek on its first pass while playing.
    if (playing && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) pendingSeek = -1;
  }

  uint64_t CurrentTick() const {
    // Until a seek is carried out the player still reports its old tick, so the pending target
    // takes precedence.
    int64_t t = pendingSeek >= 0 ? pendingSeek : fluid_player_get_current_tick(player);
    return static_cast<uint64_t>(
        std::clamp<int64_t>(t, 0, static_cast<int64_t>(timing.LengthTicks)));
  }
  bool AtEnd() const { return CurrentTick() >= timing.LengthTicks; }

  void Seek(uint64_t tick) {
    fluid_player_seek(player, static_cast<int>(tick));
    pendingSeek = static_cast<int64_t>(tick);
  }

  // Milliseconds at a tick, by the tempo map (or by SMPTE frames when the division says so).
  double TicksToMs(uint64_t tick) const {
    if (timing.Division & 0x8000) {
      // The high byte is the negated frame rate and the low byte the ticks per frame: 0xE728 is 25
      // frames of 40 ticks, 1000 ticks a second.
      int fps = -static_cast<int8_t>(timing.Division >> 8);
      double perSecond = (fps == 29 ? 29.97 : fps) * (timing.Division & 0xFF);
      return perSecond > 0 ? tick * 1000.0 / perSecond : 0;
    }
    double ms = 0;
    uint64_t at = 0;
    // The MIDI default of 120 beats a minute, in force until the first tempo change.
    uint32_t tempo = 500000;
    // Adds up the stretches between tempo changes. With division 96 and a change to 250000 at tick
    // 192, tick 288 is 192 ticks at 500000 (1000 ms) plus 96 at 250000 (250 ms), so 1250 ms.
    for (const auto& c : timing.Tempos) {
      if (c.Tick >= tick) break;
      ms += (c.Tick - at) * tempo / (1000.0 * timing.Division);
      at = c.Tick;
      tempo = c.MicrosPerQuarter;
    }
    return ms + (tick - at) * tempo / (1000.0 * timing.Division);
  }

  uint64_t MsToTicks(double ms) const {
    // The map is monotonic: search it.
    uint64_t lo = 0, hi = timing.LengthTicks;
    // Finds the first tick at or after ms, or LengthTicks when ms lies beyond the end. At division
    // 96 and the default tempo a tick lasts about 5.2 ms, so 10 ms gives tick 2.
    while (lo < hi) {
      uint64_t mid = lo + (hi - lo) / 2;
      if (TicksToMs(mid) < ms)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
};

TMidiSequencer::TMidiSequencer(const std::string& fileName, const std::string& soundFontPath) {
  std::vector<uint8_t> bytes;
  try {
    TMemoryStream file;
    file.LoadFromFile(fileName);
    bytes = file.Bytes();
  } catch (const EStreamError& e) {
    DeviceError(Format("Cannot open %s: %s", {fileName, e.Message}));  // what the stream met
  }
  auto seq = std::make_unique<TEngine>();
  if (!ParseMidi(bytes, seq->timing))
    DeviceError(Format("Cannot open %s: it is not a standard MIDI file", {fileName}));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundFontPath, ec))
    DeviceError(
        Format("Cannot open %s: the sound font %s was not found", {fileName, soundFontPath}));

  seq->settings = new_fluid_settings();
  if (!seq->settings)
    DeviceError(Format("Cannot open %s: the synthesiser cannot be made", {fileName}));
  fluid_settings_setnum(seq->settings, "synth.sample-rate", TMixer::Rate);
  fluid_settings_setnum(seq->settings, "synth.gain", kSynthGain);
  // Without an audio driver the player advances by the samples rendered.
  fluid_settings_setstr(seq->settings, "player.timing-source", "sample");
  seq->synth = new_fluid_synth(seq->settings);
  if (!seq->synth)
    DeviceError(Format("Cannot open %s: the synthesiser cannot be made", {fileName}));
  if (fluid_synth_sfload(seq->synth, soundFontPath.c_str(), 1) == FLUID_FAILED)
    DeviceError(
        Format("Cannot open %s: the sound font %s cannot be loaded", {fileName, soundFontPath}));
  seq->player = new_fluid_player(seq->synth);
  if (!seq->player || fluid_player_add_mem(seq->player, bytes.data(), bytes.size()) != FLUID_OK)
    DeviceError(Format("Cannot open %s: the sequencer cannot be made", {fileName}));

  if (Mixer().Acquire() != TAudioOpenResult::Ok)
    DeviceError(Format("Cannot open %s: no sound output can be opened", {fileName}));
  seq->mixing = true;
  {
    auto lock = Mixer().Lock();
    Mixer().AddSource(*seq);
  }
  e_ = std::move(seq);
}

TMidiSequencer::~TMidiSequencer() = default;

void TMidiSequencer::Play(bool autoRewind) {
  auto lock = Mixer().Lock();
  TEngine& s = *e_;
  // A track that ran to its end still has playing set, so AtEnd is needed to let it be started
  // again.
  if (s.playing && !s.AtEnd()) return;
  if (autoRewind && s.AtEnd()) s.Seek(0);
  // A player that reached its end may still count as playing for a while: stop it first so
  // that the play below starts it again.
  if (fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING) fluid_player_stop(s.player);
  // Hands the kept position to the player again before starting it, so play resumes where Pause,
  // Stop or SetPosition left it.
  if (s.pendingSeek >= 0) fluid_player_seek(s.player, static_cast<int>(s.pendingSeek));
  fluid_player_play(s.player);
  s.playing = true;
  s.paused = false;
}

void TMidiSequencer::Pause() {
  auto lock = Mixer().Lock();
  TEngine& s = *e_;
  if (!s.playing || s.AtEnd()) return;
  // Taken before the stop and then held in pendingSeek, so Position stays put while paused.
  uint64_t at = s.CurrentTick();
  fluid_player_stop(s.player);
  s.pendingSeek = static_cast<int64_t>(at);
  s.playing = false;
  s.paused = true;
}

// Unlike Pause, this acts in every state and turns a paused track into a stopped one.
void TMidiSequencer::Stop() {
  auto lock = Mixer().Lock();
  TEngine& s = *e_;
  uint64_t at = s.CurrentTick();
  if (fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING) fluid_player_stop(s.player);
  s.pendingSeek = static_cast<int64_t>(at);
  s.playing = false;
  s.paused = false;
}

TMidiSequencer::TState TMidiSequencer::State() {
  auto lock = Mixer().Lock();
  if (e_->playing) return e_->AtEnd() ? TState::Stopped : TState::Playing;
  return e_->paused ? TState::Paused : TState::Stopped;
}

int32_t TMidiSequencer::Position() {
  auto lock = Mixer().Lock();
  return static_cast<int32_t>(std::lround(e_->TicksToMs(e_->CurrentTick())));
}

// Leaves playing and paused alone: a playing track carries on from the new place, a paused one
// stays paused there.
void TMidiSequencer::SetPosition(int32_t ms) {
  auto lock = Mixer().Lock();
  e_->Seek(e_->MsToTicks(std::max(ms, 0)));
}

// Needs no lock, as the timing is not changed after construction.
int32_t TMidiSequencer::Length() {
  return static_cast<int32_t>(std::lround(e_->TicksToMs(e_->timing.LengthTicks)));
}

}  // namespace vd
