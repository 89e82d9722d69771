// The sound font reducer: the game's tune rendered by FluidSynth through the reduced General
// MIDI font is the full font's rendering, sample for sample; on a small hand-made font, what
// is kept is what the notes reach; damaged files are errors.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/sf2reduce/SoundFontReduce.h"

using namespace vd::sf2;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Renders `tune` through `font` as the game's sequencer sets FluidSynth up (44.1 kHz, gain 1,
// the player timed by the samples rendered), to its end and two seconds after.
std::vector<float> Render(const Bytes& font, const Bytes& tune) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", 44100);
  fluid_settings_setnum(settings, "synth.gain", 1.0);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = new_fluid_synth(settings);
  const std::string path = testing::TempDir() + "render.sf2";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  std::vector<float> out;
  if (fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) {
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, tune.data(), tune.size());
    fluid_player_play(player);
    std::vector<float> l(1024), r(1024);
    int tail = 0;
    for (int chunk = 0; chunk < 44100 * 600 / 1024 && tail < 44100 * 2 / 1024; ++chunk) {
      fluid_synth_write_float(synth, 1024, l.data(), 0, 1, r.data(), 0, 1);
      for (int i = 0; i < 1024; ++i) out.insert(out.end(), {l[i], r[i]});
      if (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING) ++tail;
    }
    delete_fluid_player(player);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

// (bank, program, name) of every preset FluidSynth finds in `font`.
std::set<std::tuple<int, int, std::string>> Presets(const Bytes& font) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = new_fluid_synth(settings);
  const std::string path = testing::TempDir() + "presets.sf2";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  std::set<std::tuple<int, int, std::string>> out;
  const int id = fluid_synth_sfload(synth, path.c_str(), 0);
  if (id != FLUID_FAILED) {
    fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth, id);
    fluid_sfont_iteration_start(sfont);
    while (fluid_preset_t* p = fluid_sfont_iteration_next(sfont))
      out.emplace(fluid_preset_get_banknum(p), fluid_preset_get_num(p), fluid_preset_get_name(p));
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

struct Builder {
  Bytes v;
  Builder& u8(uint32_t b) {
    v.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Builder& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  Builder& u32(uint32_t x) { return u16(x).u16(x >> 16); }
  Builder& name(const std::string& s) {
    for (size_t i = 0; i < 20; ++i) u8(i < s.size() ? s[i] : 0);
    return *this;
  }
  Builder& raw(const Bytes& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  Builder& chunk(const char* id, const Bytes& body) {
    v.insert(v.end(), id, id + 4);
    u32(static_cast<uint32_t>(body.size()));
    raw(body);
    if (body.size() & 1) u8(0);
    return *this;
  }
};

// A small font: presets 0:0 "Piano" (keys 0-59 on instrument "Low", 60-127 on "High"),
// 0:5 "Organ" (instrument "Organ"), 128:0 "Drums" (instrument "Kit"); each instrument one
// zone on its own sample of 100 points, filled with the sample's number.
Bytes SmallFont() {
  struct Zone {
    int keyLo, keyHi, target;
  };
  struct Header {
    std::string name;
    int program, bank;
    std::vector<Zone> zones;
  };
  const std::vector<Header> presets = {{"Piano", 0, 0, {{0, 59, 0}, {60, 127, 1}}},
                                       {"Organ", 5, 0, {{0, 127, 2}}},
                                       {"Drums", 0, 128, {{0, 127, 3}}}};
  const std::vector<Header> insts = {{"Low", 0, 0, {{0, 127, 0}}},
                                     {"High", 0, 0, {{0, 127, 1}}},
                                     {"Organ", 0, 0, {{0, 127, 2}}},
                                     {"Kit", 0, 0, {{0, 127, 3}}}};
  auto level = [](const std::vector<Header>& headers, bool preset, uint16_t target, Builder& hdr,
                  Builder& bag, Builder& mod, Builder& gen) {
    int bags = 0, gens = 0;
    for (const Header& h : headers) {
      hdr.name(h.name);
      if (preset) hdr.u16(h.program).u16(h.bank);
      hdr.u16(bags);
      if (preset) hdr.u32(0).u32(0).u32(0);
      for (const Zone& z : h.zones) {
        bag.u16(gens).u16(0);
        ++bags;
        gen.u16(43).u8(z.keyLo).u8(z.keyHi).u16(target).u16(z.target);
        gens += 2;
      }
    }
    hdr.name(preset ? "EOP" : "EOI");
    if (preset) hdr.u16(0).u16(0);
    hdr.u16(bags);
    if (preset) hdr.u32(0).u32(0).u32(0);
    bag.u16(gens).u16(0);
    mod.u16(0).u16(0).u16(0).u16(0).u16(0);
    gen.u32(0);
  };
  Builder phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr, smpl;
  level(presets, true, 41, phdr, pbag, pmod, pgen);
  level(insts, false, 53, inst, ibag, imod, igen);
  for (uint32_t s = 0; s < 4; ++s) {
    const uint32_t start = s * 146;
    shdr.name("S" + std::to_string(s)).u32(start).u32(start + 100).u32(start + 10).u32(start + 90);
    shdr.u32(22050).u8(60).u8(0).u16(0).u16(1);
    for (int i = 0; i < 100; ++i) smpl.u16(1000 * (s + 1));
    for (int i = 0; i < 46; ++i) smpl.u16(0);
  }
  shdr.name("EOS").u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0).u16(0);
  Builder info, sdta, pdta, body, file;
  info.raw({'I', 'N', 'F', 'O'}).chunk("ifil", Builder().u16(2).u16(1).v).chunk("INAM", {'T', 0});
  sdta.raw({'s', 'd', 't', 'a'}).chunk("smpl", smpl.v);
  pdta.raw({'p', 'd', 't', 'a'}).chunk("phdr", phdr.v).chunk("pbag", pbag.v).chunk("pmod", pmod.v);
  pdta.chunk("pgen", pgen.v).chunk("inst", inst.v).chunk("ibag", ibag.v).chunk("imod", imod.v);
  pdta.chunk("igen", igen.v).chunk("shdr", shdr.v);
  body.raw({'s', 'f', 'b', 'k'}).chunk("LIST", info.v).chunk("LIST", sdta.v).chunk("LIST", pdta.v);
  return file.chunk("RIFF", body.v).v;
}

// A one-track MIDI file of the given channel events (each status and data bytes, no delta).
Bytes Tune(const std::vector<Bytes>& events) {
  Bytes track;
  for (const Bytes& e : events) {
    track.push_back(0);
    track.insert(track.end(), e.begin(), e.end());
  }
  track.insert(track.end(), {0, 0xFF, 0x2F, 0});
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<uint32_t>(track.size());
  b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  b.insert(b.end(), track.begin(), track.end());
  return b;
}

TReduced ReduceFor(const Bytes& font, const Bytes& tune) {
  TTuneUse use;
  ScanMidi(tune, use);
  return ReduceSoundFont(font, use);
}

}  // namespace

TEST(SoundFontReduce, TheTuneSoundsTheSameThroughTheReducedFont) {
  const Bytes font = ReadFile("/usr/share/sounds/sf2/default-GM.sf2");
  const Bytes tune = ReadFile(VALDRUNE_RUN_DIR "/SFX/Track3.mid");
  ASSERT_GT(font.size(), 1000000u);
  ASSERT_GT(tune.size(), 100u);
  const TReduced reduced = ReduceFor(font, tune);
  EXPECT_LT(reduced.Bytes.size() * 4, font.size()) << "the reduced font is not much smaller";

  const std::vector<float> full = Render(font, tune), cut = Render(reduced.Bytes, tune);
  ASSERT_GT(full.size(), 44100u * 2 * 10) << "the tune lasts less than 10 s";
  float peak = 0;
  for (float f : full) peak = std::max(peak, std::abs(f));
  EXPECT_GT(peak, 0.05f) << "the full font's rendering is silent";
  ASSERT_EQ(cut.size(), full.size());
  size_t differing = 0, first = full.size();
  for (size_t i = 0; i < full.size(); ++i) {
    if (std::memcmp(&full[i], &cut[i], sizeof(float)) != 0) {
      if (!differing) first = i;
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u) << "first at frame " << first / 2 << " of " << full.size() / 2;
  std::printf("figure: %zu of %zu samples differ (%zu stereo frames); font %zu of %zu bytes\n",
              differing, full.size(), full.size() / 2, reduced.Bytes.size(), font.size());
}

TEST(SoundFontReduce, KeepsThePresetsZonesAndSamplesTheNotesReach) {
  const Bytes font = SmallFont();
  ASSERT_EQ(Presets(font).size(), 3u) << "the fixture does not load";
  struct Case {
    const char* what;
    std::vector<Bytes> events;
    std::set<std::tuple<int, int, std::string>> presets;
    int instruments, samples;
  };
  const std::vector<Case> cases = {
      {"a low note on the piano", {{0x90, 40, 100}}, {{0, 0, "Piano"}}, 1, 1},
      {"both halves of the piano", {{0x90, 40, 100}, {0x90, 70, 1}}, {{0, 0, "Piano"}}, 2, 2},
      // The piano stays as the fallback of a missing program; the organ's note reaches it.
      {"the organ", {{0xC0, 5}, {0x90, 70, 100}}, {{0, 0, "Piano"}, {0, 5, "Organ"}}, 2, 2},
      {"a drum", {{0x99, 36, 100}}, {{0, 0, "Piano"}, {128, 0, "Drums"}}, 2, 2},
      // A note-on of velocity 0 is a note-off: nothing sounds, no zone is reached.
      {"a silent note", {{0x90, 40, 0}}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const TReduced r = ReduceFor(font, Tune(c.events));
    std::set<std::tuple<int, int, std::string>> want = c.presets;
    if (want.empty()) {
      EXPECT_EQ(r.Presets, 0) << c.what;
    } else {
      EXPECT_EQ(Presets(r.Bytes), want) << c.what;
    }
    EXPECT_EQ(r.Instruments, c.instruments) << c.what;
    EXPECT_EQ(r.Samples, c.samples) << c.what;
    // Reducing again for the same tune keeps everything.
    const TReduced again = ReduceFor(r.Bytes, Tune(c.events));
    EXPECT_EQ(again.Bytes, r.Bytes) << c.what;
  }
}

TEST(SoundFontReduce, DamagedFilesAreErrors) {
  const Bytes font = SmallFont(), tune = Tune({{0x90, 40, 100}});
  auto at = [](Bytes b, size_t pos, std::initializer_list<uint8_t> v) {
    std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
    return b;
  };
  auto find = [&](const char* id) {
    return static_cast<size_t>(std::search(font.begin(), font.end(), id, id + 4) - font.begin());
  };
  const size_t pgen = find("pgen") + 8, shdr = find("shdr") + 8;
  struct Case {
    const char* what;
    Bytes font, tune;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"not a font", Bytes(font.begin() + 4, font.end()), tune, "not a SoundFont 2 file"},
      {"cut short", Bytes(font.begin(), font.end() - 100), tune,
       "the sound font's RIFF chunk runs past its end"},
      {"an instrument past the list", at(font, pgen + 6, {9, 0}), tune,
       "a preset zone names an instrument the font does not have"},
      {"a sample past the data", at(font, shdr + 24, {0xFF, 0xFF, 0, 0}), tune,
       "a sample lies outside the sample data"},
      {"not a tune", font, Bytes(tune.begin() + 1, tune.end()), "not a standard MIDI file"},
      {"a track cut short", font, Bytes(tune.begin(), tune.end() - 3),
       "a track runs past the end of the file"},
      {"a note cut short", font, at(tune, 18, {0, 0, 0, 3}), "a track's events run past its end"},
  };
  for (const Case& c : cases) {
    try {
      ReduceFor(c.font, c.tune);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ESoundFontError& e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
  }
}
