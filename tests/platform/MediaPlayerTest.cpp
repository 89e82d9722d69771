#include "valdrune/dxsound/MediaPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dxsound/Registration.h"
#include "valdrune/test/Headless.h"

namespace vd {
namespace {

namespace fs = std::filesystem;

// A one-track file at 120 beats a minute (480 ticks a beat): C4 for one beat, then E4
// and G4 together for one beat; 960 ticks, one second.
std::vector<uint8_t> SmallMidi() {
  // Each event starts with a delay in groups of seven bits: 0x83 0x60 is 3 * 128 + 96 = 480 ticks,
  // one beat.
  std::vector<uint8_t> track = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us a beat
      0x00, 0xC0, 0x00,                          // piano
      0x00, 0x90, 60,   100,                     // C4 on
      0x83, 0x60, 0x80, 60,   0,                 // 480 ticks later, off
      0x00, 0x90, 64,   100,                     // E4 on
      0x00, 67,   100,                           // G4 on (running status)
      0x83, 0x60, 0x80, 64,   0,    0x00, 67,   0, 0x00, 0xFF, 0x2F, 0x00,  // end of track at 960
  };
  // The header says format 0, one track and 0x01E0 = 480 ticks a beat. Only the last byte of the
  // track length is filled in, so the track must stay below 256 bytes.
  std::vector<uint8_t> f = {
      'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
  f.reserve(f.size() + track.size());
  for (uint8_t b : track) f.push_back(b);
  return f;
}

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Headless();  // offline sound: the mixer renders on demand
    // The process number keeps test processes that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("mediaplayer-" + std::to_string(::getpid()));
    fs::create_directories(dir / "SFX");
    Write(dir / "SFX" / "Track3.mid", SmallMidi());
  }
  void TearDown() override {
    // One test points the static path at a missing font. Restoring it here also works when that
    // test ends early on a failure.
    TMediaPlayer::SoundFontPath = kFont;
    fs::remove_all(dir);
  }
  static void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a player opens it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Renders `ms` milliseconds and answers their RMS level.
  static double RenderMs(int ms) {
    // Two samples a frame, left and right. `ms` must be large enough to give at least one frame,
    // or the mean below divides by zero.
    std::vector<int16_t> out(size_t(TMixer::Rate) * ms / 1000 * 2);
    Mixer().Render(out.data(), static_cast<int32_t>(out.size() / 2));
    double sum = 0;
    for (int16_t s : out) sum += double(s) * s;
    return std::sqrt(sum / double(out.size()));
  }

  // Read when the fixture is built, before the test body can change the path.
  const std::string kFont = TMediaPlayer::SoundFontPath;
  fs::path dir;
};

TEST_F(MediaPlayerTest, PauseKeepsThePositionPlayResumesAndPlayAfterTheEndRewinds) {
  TMediaPlayer player(nullptr);
  player.DeviceType = TMPDeviceTypes::dtSequencer;
  player.FileName = dir.string() + "\\SFX\\Track3.mid";  // backslashes are folder separators
  player.Open();
  EXPECT_EQ(player.Mode(), TMPModes::mpStopped);
  EXPECT_EQ(player.Length(), 1000);
  EXPECT_EQ(player.Position(), 0);

  player.Play();
  // Compares the bare number, which pins the value of mpPlaying as well as its name.
  EXPECT_EQ(static_cast<int>(player.Mode()), 2);
  EXPECT_GT(RenderMs(300), 300.0);  // music, not silence
  int32_t at = player.Position();
  EXPECT_NEAR(at, 300, 30);

  player.Pause();
  EXPECT_EQ(player.Mode(), TMPModes::mpPaused);
  // Rendering while paused must not move the position. It also gives the notes time to die away
  // before the next 100 ms are measured.
  RenderMs(400);
  EXPECT_EQ(player.Position(), at);
  EXPECT_LT(RenderMs(100), 50.0);  // paused notes fall silent

  player.Play();  // C4 was cut off by the pause; E4 and G4 start at 500 ms
  EXPECT_EQ(player.Mode(), TMPModes::mpPlaying);
  // Runs from about 300 to 700 ms: the first half is silent, and the two notes in the second half
  // must still lift the level of the whole stretch.
  EXPECT_GT(RenderMs(400), 300.0);
  EXPECT_NEAR(player.Position(), at + 400, 30);

  // About 700 + 700 = 1400 ms, well beyond the length of 1000.
  RenderMs(700);  // past the end: it stops by itself
  EXPECT_EQ(player.Mode(), TMPModes::mpStopped);
  EXPECT_EQ(player.Position(), player.Length());
  RenderMs(500);
  EXPECT_EQ(player.Mode(), TMPModes::mpStopped);

  player.Play();  // from the start again
  EXPECT_EQ(player.Mode(), TMPModes::mpPlaying);
  EXPECT_LT(player.Position(), 30);
  EXPECT_GT(RenderMs(200), 300.0);
  EXPECT_NEAR(player.Position(), 200, 30);

  RenderMs(5000);  // long after the end, when the synthesiser has let go of the track too
  EXPECT_EQ(player.Mode(), TMPModes::mpStopped);
  player.Play();
  EXPECT_GT(RenderMs(200), 300.0);
  EXPECT_NEAR(player.Position(), 200, 30);
}

TEST_F(MediaPlayerTest, StopAndSeekKeepWhereTheyPut) {
  TMediaPlayer player(nullptr);
  player.FileName = (dir / "SFX" / "Track3.mid").string();  // a .mid name selects the sequencer
  player.Open();
  player.Play();
  RenderMs(100);
  player.Stop();
  EXPECT_EQ(player.Mode(), TMPModes::mpStopped);
  int32_t at = player.Position();
  RenderMs(200);
  EXPECT_EQ(player.Position(), at);
  // A seek while stopped shows in the position at once, without rendering, and the next Play
  // starts there: 750 + 100 = 850.
  player.SetPosition(750);
  EXPECT_NEAR(player.Position(), 750, 2);
  player.Play();
  RenderMs(100);
  EXPECT_NEAR(player.Position(), 850, 30);
  player.Rewind();
  RenderMs(10);
  EXPECT_LT(player.Position(), 40);
  player.Close();
  EXPECT_EQ(player.Mode(), TMPModes::mpNotReady);
  // Closing the player must also leave the mixer closed.
  EXPECT_FALSE(Mixer().IsOpen());
}

TEST_F(MediaPlayerTest, OpenFailsWithTheReason) {
  Write(dir / "noise.mid", {'R', 'I', 'F', 'F', 1, 2, 3});
  Write(dir / "short.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01});
  struct Case {
    const char* name;
    std::string file;
    TMPDeviceTypes type;
    std::string font;
    const char* reason;
  };
  const std::string track = (dir / "SFX" / "Track3.mid").string();
  const Case cases[] = {
      // The stream's own error after the file's name.
      {"missing file", (dir / "none.mid").string(), TMPDeviceTypes::dtSequencer, kFont,
       ".mid: Cannot open file "},
      {"not MIDI", (dir / "noise.mid").string(), TMPDeviceTypes::dtSequencer, kFont,
       "not a standard MIDI file"},
      {"truncated header", (dir / "short.mid").string(), TMPDeviceTypes::dtSequencer, kFont,
       "not a standard MIDI file"},
      {"missing sound font", track, TMPDeviceTypes::dtSequencer, (dir / "none.sf2").string(),
       "sound font"},
      {"another device", track, TMPDeviceTypes::dtWaveAudio, kFont, "only MIDI files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMediaPlayer::SoundFontPath = c.font;
    TMediaPlayer player(nullptr);
    player.FileName = c.file;
    player.DeviceType = c.type;
    try {
      player.Open();
      ADD_FAILURE() << "opened";
    } catch (const EMCIDeviceError& e) {
      EXPECT_NE(e.Message.find(c.reason), std::string::npos) << e.Message;
      EXPECT_NE(e.Message.find(c.file), std::string::npos) << e.Message;
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Mode(), TMPModes::mpNotReady);
    try {
      player.Play();
      ADD_FAILURE() << "played";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message, "No MCI device open");
    }
  }
  EXPECT_FALSE(Mixer().IsOpen());
}

TEST_F(MediaPlayerTest, StoredSettingsOpenAtLoad) {
  RegisterDXSoundClasses();
  const TClassInfo* ci = FindClass("TMediaPlayer");
  ASSERT_NE(ci, nullptr);
  const TPropInfo* type = ci->FindProp("DeviceType");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->Members[static_cast<size_t>(TMPDeviceTypes::dtSequencer)], "dtSequencer");
  for (const char* p : {"FileName", "AutoOpen", "AutoRewind", "Visible", "Left", "Top", "Width",
                        "Height", "TabOrder"})
    EXPECT_NE(ci->FindProp(p), nullptr) << p;

  // Made without an owner, so the pointer here has to delete it.
  std::unique_ptr<TComponent> made(ci->Construct(nullptr));
  type->SetOrd(*made, static_cast<int64_t>(TMPDeviceTypes::dtSequencer));
  ci->FindProp("FileName")->SetStr(*made, (dir / "SFX" / "Track3.mid").string());
  ci->FindProp("AutoOpen")->SetOrd(*made, 1);
  // The properties only store their values; the file is expected to be open once Loaded has run,
  // so they must be set before it.
  made->Loaded();
  EXPECT_TRUE(static_cast<TMediaPlayer*>(made.get())->IsOpen());
  // Not set above, so this is the default.
  EXPECT_TRUE(static_cast<TMediaPlayer*>(made.get())->AutoRewind);
}

}  // namespace
}  // namespace vd
