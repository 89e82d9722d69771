#include "tools/assetgen/Music.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assetgen/Midi.h"

namespace vd::assetgen {

namespace {

constexpr uint16_t kTicksPerQuarter = 480;
constexpr uint32_t kEighth = kTicksPerQuarter / 2;
constexpr uint32_t kBar = 6 * kEighth;  // 6/8

struct Pitch {
  int32_t Key;      // MIDI key; -1 for a rest
  int32_t Eighths;  // duration
};

// Parses "D5:2 E5:1 r:3 F#4:1 | ..." (note name, optional # or b, octave with C4 = 60,
// duration in eighths; bar lines are ignored).
std::vector<Pitch> Parse(const std::string& text) {
  static const int32_t base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  std::vector<Pitch> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '|') {
      ++i;
      continue;
    }
    int32_t key = -1;
    if (c == 'r') {
      ++i;
    } else {
      if (c < 'A' || c > 'G') throw std::invalid_argument("bad note in melody");
      key = base[c - 'A'];
      ++i;
      if (i < text.size() && text[i] == '#')
        key += 1, ++i;
      else if (i < text.size() && text[i] == 'b')
        key -= 1, ++i;
      if (i >= text.size() || text[i] < '0' || text[i] > '9')
        throw std::invalid_argument("bad octave in melody");
      key += (text[i] - '0' + 1) * 12;
      ++i;
    }
    if (i >= text.size() || text[i] != ':') throw std::invalid_argument("bad duration in melody");
    ++i;
    int32_t d = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') d = d * 10 + (text[i++] - '0');
    out.push_back({key, d});
  }
  return out;
}

// D dorian: D E F G A B C.
const int32_t kScale[7] = {2, 4, 5, 7, 9, 11, 0};

bool InMode(int32_t key) {
  for (int32_t pc : kScale)
    if (key % 12 == pc) return true;
  return false;
}

// Moves a key by `steps` degrees of the mode (negative: down), e.g. -2 is a third below.
int32_t Diatonic(int32_t key, int32_t steps) {
  const int32_t dir = steps < 0 ? -1 : 1;
  for (int32_t n = 0; n != steps; n += dir) {
    do key += dir;
    while (!InMode(key));
  }
  return key;
}

struct Chord {
  int32_t Root;  // low root, C3..B3
  bool Minor;
};
const Chord Dm{50, true}, C{48, false}, F{53, false}, G{55, false}, Am{57, true};

const char* const kThemeA =
    "D5:2 E5:1 F5:2 G5:1 | A5:3 G5:2 F5:1 | E5:2 F5:1 G5:2 E5:1 | D5:3 C5:3 |"
    "D5:2 E5:1 F5:2 A5:1 | G5:2 F5:1 E5:2 C5:1 | D5:2 C5:1 A4:2 C5:1 | D5:6";
const Chord kChordsA[8] = {Dm, Dm, C, Dm, Dm, C, Am, Dm};

const char* const kThemeB =
    "A5:2 A5:1 C6:2 A5:1 | G5:2 F5:1 G5:3 | A5:2 G5:1 F5:2 E5:1 | F5:3 D5:3 |"
    "C5:2 D5:1 E5:2 F5:1 | G5:2 A5:1 G5:2 F5:1 | E5:2 D5:1 C5:2 E5:1 | D5:6";
const Chord kChordsB[8] = {F, C, Dm, Dm, C, G, Am, Dm};

enum class Part { Intro, A, B, Interlude, Ending };
struct Section {
  Part Kind;
  int32_t Bars;
  int32_t Lead;  // 0 recorder, 1 shawm, 2 recorder with the shawm a third below, -1 none
  bool Harp, Drums;
};

// Intro, A, A, B, B, interlude, A (shawm), B (both), A, ending: 66 bars, about two minutes.
const Section kForm[] = {
    {Part::Intro, 4, -1, false, false}, {Part::A, 8, 0, false, true},
    {Part::A, 8, 0, true, true},        {Part::B, 8, 0, true, true},
    {Part::B, 8, 2, true, true},        {Part::Interlude, 4, -1, false, true},
    {Part::A, 8, 1, true, true},        {Part::B, 8, 2, true, true},
    {Part::A, 8, 0, true, true},        {Part::Ending, 2, -1, true, false},
};

// A small, fixed swell in loudness so that repeated notes do not sound mechanical.
uint8_t Humanise(int32_t velocity, uint32_t tick) {
  const int32_t wobble = static_cast<int32_t>((tick / kEighth * 7 + tick / kBar * 3) % 5) - 2;
  return static_cast<uint8_t>(std::max(1, std::min(127, velocity + wobble)));
}

void PlayMelody(MidiTrack& t, uint8_t ch, uint32_t start, const std::vector<Pitch>& line,
                int32_t shift, int32_t velocity) {
  uint32_t tick = start;
  for (const Pitch& p : line) {
    const uint32_t len = static_cast<uint32_t>(p.Eighths) * kEighth;
    if (p.Key >= 0) {
      const int32_t key = shift == 0 ? p.Key : Diatonic(p.Key, shift);
      // Slightly detached, as a wind player breathes between notes.
      const int32_t accent = (tick % kBar == 0) ? 8 : ((tick % kBar) == 3 * kEighth ? 4 : 0);
      t.Note(tick, len - kEighth / 6, ch, static_cast<uint8_t>(key),
             Humanise(velocity + accent, tick));
    }
    tick += len;
  }
}

}  // namespace

std::vector<uint8_t> BackgroundMusic() {
  enum { kRecorder, kShawm, kLute, kHarp, kCello, kDrums };
  struct Voice {
    const char* Name;
    uint8_t Channel, Program, Volume, Pan, Reverb;
  };
  const Voice voices[] = {
      {"Recorder", 0, 74, 100, 64, 56}, {"Shawm", 1, 68, 84, 80, 50},
      {"Lute", 2, 24, 96, 42, 44},      {"Harp", 3, 46, 76, 92, 60},
      {"Cello", 4, 42, 88, 56, 48},     {"Hand drums", 9, 0, 90, 70, 30},
  };

  MidiTrack conductor;
  conductor.TrackName("The Low Wall - an estampie");
  conductor.TimeSignature(0, 6, 3, 36);
  conductor.KeySignature(0, 0, true);
  conductor.Tempo(0, 600000);  // a dotted quarter every 0.9 s

  std::vector<MidiTrack> tracks(6);
  for (int v = 0; v < 6; ++v) {
    MidiTrack& t = tracks[static_cast<size_t>(v)];
    t.TrackName(voices[v].Name);
    if (voices[v].Channel != 9) t.Program(0, voices[v].Channel, voices[v].Program);
    t.Controller(0, voices[v].Channel, 7, voices[v].Volume);
    t.Controller(0, voices[v].Channel, 10, voices[v].Pan);
    t.Controller(0, voices[v].Channel, 91, voices[v].Reverb);
  }

  const std::vector<Pitch> themeA = Parse(kThemeA), themeB = Parse(kThemeB);
  uint32_t bar0 = 0;
  for (const Section& s : kForm) {
    const uint32_t start = bar0 * kBar;
    const bool isB = s.Kind == Part::B;
    const std::vector<Pitch>& theme = isB ? themeB : themeA;
    const Chord* chords = isB ? kChordsB : kChordsA;

    if (s.Lead == 0 || s.Lead == 2) PlayMelody(tracks[kRecorder], 0, start, theme, 0, 92);
    if (s.Lead == 1) PlayMelody(tracks[kShawm], 1, start, theme, 0, 88);
    if (s.Lead == 2) PlayMelody(tracks[kShawm], 1, start, theme, -2, 70);

    for (int32_t b = 0; b < s.Bars; ++b) {
      const uint32_t t0 = start + static_cast<uint32_t>(b) * kBar;
      const bool ending = s.Kind == Part::Ending;
      const Chord ch = ending ? Dm : chords[b % 8];
      const int32_t third = ch.Root + (ch.Minor ? 3 : 4), fifth = ch.Root + 7;

      // Lute: a rippling broken chord in eighths; in the ending one last strum.
      if (ending) {
        if (b == 0) {
          for (int32_t k = 0; k < 4; ++k) {
            const int32_t keys[4] = {ch.Root, fifth, ch.Root + 12, third + 12};
            tracks[kLute].Note(t0 + static_cast<uint32_t>(k) * 40, 2 * kBar - k * 40u, 2,
                               static_cast<uint8_t>(keys[k]), 72);
          }
        }
      } else {
        const int32_t pattern[6] = {ch.Root, fifth, ch.Root + 12, third + 12, ch.Root + 12, fifth};
        const bool busy = s.Kind == Part::Interlude;
        for (int32_t e = 0; e < 6; ++e) {
          const uint32_t at = t0 + static_cast<uint32_t>(e) * kEighth;
          const int32_t vel = (e == 0 ? 74 : (e == 3 ? 66 : 58)) + (busy ? 8 : 0);
          tracks[kLute].Note(at, 2 * kEighth, 2, static_cast<uint8_t>(pattern[e]),
                             Humanise(vel, at));
          if (busy && (e == 2 || e == 5))  // the interlude adds a high answering note
            tracks[kLute].Note(at + kEighth / 2, kEighth, 2, static_cast<uint8_t>(third + 24),
                               Humanise(54, at));
        }
      }

      // Harp: rolled chords on the two beats of the bar.
      if (s.Harp) {
        const int32_t keys[3] = {third + 12, fifth + 12, ch.Root + 24};
        for (int32_t beat = 0; beat < (ending ? 1 : 2); ++beat) {
          const uint32_t at = t0 + static_cast<uint32_t>(beat) * 3 * kEighth;
          for (int32_t k = 0; k < 3; ++k)
            tracks[kHarp].Note(at + static_cast<uint32_t>(k) * 30,
                               (ending ? 2 * kBar : 3 * kEighth) - k * 30u, 3,
                               static_cast<uint8_t>(keys[k]), Humanise(60 - 4 * k, at));
        }
      }

      // Cello: the root held through the bar; in B the fifth answers on the second beat.
      if (ending) {
        if (b == 0) tracks[kCello].Note(t0, 2 * kBar, 4, static_cast<uint8_t>(ch.Root - 12), 76);
      } else if (isB) {
        tracks[kCello].Note(t0, 3 * kEighth, 4, static_cast<uint8_t>(ch.Root - 12),
                            Humanise(78, t0));
        tracks[kCello].Note(t0 + 3 * kEighth, 3 * kEighth, 4, static_cast<uint8_t>(fifth - 12),
                            Humanise(68, t0));
      } else {
        tracks[kCello].Note(t0, kBar, 4, static_cast<uint8_t>(ch.Root - 12), Humanise(74, t0));
      }

      // Hand drums: a lilting 6/8 on low conga and bongo, a tambourine in the B parts.
      if (s.Drums) {
        const bool light = s.Kind == Part::Interlude;
        struct Hit {
          uint32_t Eighth;
          uint8_t Key, Velocity;
        };
        const Hit full[5] = {{0, 64, 92}, {2, 60, 52}, {3, 64, 74}, {4, 60, 46}, {5, 62, 56}};
        for (const Hit& h : full) {
          if (light && h.Eighth != 0 && h.Eighth != 3) continue;
          const uint32_t at = t0 + h.Eighth * kEighth;
          tracks[kDrums].Note(at, kEighth, 9, h.Key, Humanise(h.Velocity - (light ? 20 : 0), at));
        }
        if (isB) tracks[kDrums].Note(t0 + 3 * kEighth, kEighth, 9, 54, Humanise(44, t0));
        if (b == s.Bars - 1 && s.Kind == Part::A)  // a small fill into the next part
          tracks[kDrums].Note(t0 + 5 * kEighth + kEighth / 2, kEighth / 2, 9, 60, Humanise(60, t0));
      }
    }
    bar0 += static_cast<uint32_t>(s.Bars);
  }
  // The ending's final strike of the low drum, and a slowing of the last bars.
  const uint32_t endBar = bar0 - 2;
  tracks[kDrums].Note(endBar * kBar, kEighth, 9, 64, 84);
  conductor.Tempo((endBar - 1) * kBar, 660000);
  conductor.Tempo(endBar * kBar, 720000);

  // Everything ends together, a bar after the last note, so the reverb can fade.
  uint32_t last = 0;
  for (const MidiTrack& t : tracks) last = std::max(last, t.LastTick());
  std::vector<MidiTrack> all{conductor};
  all.insert(all.end(), tracks.begin(), tracks.end());
  for (MidiTrack& t : all) t.EndAtLeast(last + kBar / 2);
  return WriteMidiFile(all, kTicksPerQuarter);
}

}  // namespace vd::assetgen
