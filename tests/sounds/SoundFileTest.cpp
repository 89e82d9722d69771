// Sound files loaded at run time: WAV as it is, Ogg Vorbis decoded; sound-list items made
// from them and reloaded when they change.
#include "valdrune/sounds/SoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/sounds/OggFixture.h"
#include "valdrune/audio/Mixer.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/test/Headless.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/window/FileWatch.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

class SoundFileTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    RegisterSoundsClasses();
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    test::WriteAll(Path(name), std::string(bytes.begin(), bytes.end()));
  }
};

// The root mean square of the 16-bit samples of channel `c`.
double Rms(const TWave& w, int c) {
  const int channels = w.FormatInfo().Channels;
  const auto* s = reinterpret_cast<const int16_t*>(w.Data());
  const int32_t frames = w.Size() / 2 / channels;
  double sum = 0;
  for (int32_t i = 0; i < frames; ++i) sum += double(s[i * channels + c]) * s[i * channels + c];
  return std::sqrt(sum / frames);
}

TEST_F(SoundFileTest, OggVorbisDecodesToPcmOfItsRateAndChannels) {
  struct TCase {
    int Channels;
    long Rate;
    int32_t Frames;
  };
  for (const TCase& c : {TCase{1, 22050, 11025}, TCase{2, 44100, 30000}}) {
    const std::string name = "s" + std::to_string(c.Channels) + ".ogg";
    WriteBytes(name, test::EncodeOgg(c.Channels, c.Rate, c.Frames));
    TWave w;
    LoadSoundFile(Path(name), w);
    const TWaveFormat f = w.FormatInfo();
    EXPECT_EQ(f.FormatTag, WAVE_FORMAT_PCM) << name;
    EXPECT_EQ(f.Channels, c.Channels) << name;
    EXPECT_EQ(f.SamplesPerSec, static_cast<uint32_t>(c.Rate)) << name;
    EXPECT_EQ(f.BitsPerSample, 16) << name;
    EXPECT_EQ(f.BlockAlign, 2 * c.Channels) << name;
    EXPECT_EQ(w.Size(), c.Frames * 2 * c.Channels) << name;  // every frame, no padding
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt 2 of full scale, on each channel.
    for (int ch = 0; ch < c.Channels; ++ch)
      EXPECT_NEAR(Rms(w, ch), 32767 * 0.5 / std::sqrt(2.0), 1200) << name << " channel " << ch;
  }
}

TEST_F(SoundFileTest, WavFilesKeepTheirFormat) {
  TWave w;
  w.SetPCMFormat(8000, 8, 1);
  w.SetSize(5);
  for (int i = 0; i < 5; ++i) w.Data()[i] = static_cast<uint8_t>(100 + i);
  w.SaveToFile(Path("a.wav"));
  w.SaveToFile(Path("b.WAVE"));
  for (const char* name : {"a.wav", "b.WAVE"}) {
    TWave got;
    LoadSoundFile(Path(name), got);
    EXPECT_EQ(got.FormatInfo().SamplesPerSec, 8000u) << name;
    EXPECT_EQ(got.FormatInfo().BitsPerSample, 8) << name;
    ASSERT_EQ(got.Size(), 5) << name;
    EXPECT_EQ(got.Data()[4], 104) << name;
  }
}

TEST_F(SoundFileTest, ErrorsLeaveTheWaveAsItWas) {
  const std::vector<uint8_t> ogg = test::EncodeOgg(1, 8000, 4000);
  WriteBytes("cut.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 60));
  WriteBytes("junk.ogg", std::vector<uint8_t>(300, 'x'));
  WriteBytes("empty.ogg", {});
  WriteBytes("three.ogg", test::EncodeOgg(3, 8000, 2000));
  WriteBytes("notriff.wav", {'F', 'F', 'I', 'R', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  struct TCase {
    std::string File;
    std::string Message;
  };
  const TCase cases[] = {
      {"x.mp3", "Unknown sound file extension (.mp3)"},
      {"noext", "Unknown sound file extension (.)"},
      {"missing.ogg", "Cannot open file " + Path("missing.ogg")},
      {"cut.ogg", "Ogg Vorbis data is invalid"},
      {"junk.ogg", "Ogg Vorbis data is invalid"},
      {"empty.ogg", "Ogg Vorbis data is invalid"},
      {"three.ogg", "Ogg Vorbis of 3 channels is not supported"},
      {"notriff.wav", "Wave is invalid"},
  };
  TWave w;
  w.SetPCMFormat(8000, 8, 1);
  w.SetSize(7);
  for (const TCase& c : cases) {
    try {
      LoadSoundFile(Path(c.File), w);
      ADD_FAILURE() << c.File << " loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.Message) << c.File;
    }
    EXPECT_EQ(w.Size(), 7) << c.File;
  }

  // A decoded sound over the limit stops before it takes more memory.
  TMemoryStream s(ogg);
  EXPECT_THROW(ReadOggVorbis(s, w, 4000), EOutOfMemory);  // 8000 bytes decoded
  EXPECT_EQ(w.Size(), 7);
}

// A form with an initialised sound device and a sound list bound to it.
class SoundListFileTest : public SoundFileTest {
 protected:
  void SetUp() override {
    SoundFileTest::SetUp();
    test::InstallHeadless();
    Application().Reset();
    form = std::make_unique<TForm>(nullptr);
    sound = new TDXSound(form.get());
    list = new TDXWaveList(form.get());
    list->SetDXSound(sound);
    sound->Initialize();
  }
  void TearDown() override {
    form.reset();
    SetFileWatching(false);
    SoundFileTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TDXSound* sound = nullptr;    // owned by the form
  TDXWaveList* list = nullptr;  // owned by the form
};

TEST_F(SoundListFileTest, ItemsFromFilesPlayAndReloadInPlace) {
  SetFileWatching(true);
  WriteBytes("pick.ogg", test::EncodeOgg(1, 22050, 2205));
  TWave wav;
  wav.SetPCMFormat(22050, 16, 1);
  wav.SetSize(200);
  wav.SaveToFile(Path("step.wav"));
  TWaveCollection& items = *list->Items();
  TWaveCollectionItem* pick = items.AddFromFile("Pick", Path("pick.ogg"));
  TWaveCollectionItem* step = items.AddFromFile("Step", Path("step.wav"));
  EXPECT_EQ(items.Find("pick"), pick);
  EXPECT_EQ(pick->FileName(), Path("pick.ogg"));
  ASSERT_NE(pick->MainBuffer(), nullptr);  // built at once: the device is up
  EXPECT_EQ(pick->Wave()->Size(), 4410);
  pick->Play(false);
  EXPECT_EQ(Mixer().PlayingVoices(), 1);

  // A bad file adds nothing.
  EXPECT_THROW(items.AddFromFile("Bad", Path("nothing.wav")), EFOpenError);
  EXPECT_EQ(items.Count(), 2);

  // Rewritten: the same item holds the new sound, its old copies gone.
  WriteBytes("pick.ogg", test::EncodeOgg(1, 22050, 4410));
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(items.Find("Pick"), pick);
  EXPECT_EQ(pick->Wave()->Size(), 8820);
  EXPECT_TRUE(pick->Copies().empty());
  ASSERT_NE(pick->MainBuffer(), nullptr);

  // Broken: the old sound stays, the error is shown once with the file's name.
  test::WriteAll(Path("step.wav"), "RIFF");
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(PollFileWatches(), 0);
  EXPECT_EQ(step->Wave()->Size(), 200);
  const auto& boxes = test::Headless().ErrorBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, Path("step.wav") + ": Stream read error.");
}

TEST_F(SoundListFileTest, AWatchedArchiveIsReadAgainIntoTheItemsOfTheSameNames) {
  SetFileWatching(true);
  TWaveCollection source(nullptr);
  for (const char* name : {"Arghh", "My_Lord"}) {
    TWaveCollectionItem* item = source.Add();
    item->SetName(name);
    item->Wave()->SetPCMFormat(22050, 16, 1);
    item->Wave()->SetSize(100);
  }
  source.SaveToFile(Path("snd.dxw"));
  TWaveCollection& items = *list->Items();
  items.LoadFromFile(Path("snd.dxw"));
  TWaveCollectionItem* lord = items.Find("My_Lord");

  source.Items(1)->Wave()->SetSize(300);
  source.Items(0)->SetName("Your_orders");
  source.SaveToFile(Path("snd.dxw"));
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(items.Find("My_Lord"), lord);
  EXPECT_EQ(lord->Wave()->Size(), 300);
  ASSERT_NE(lord->MainBuffer(), nullptr);
  EXPECT_EQ(items.Count(), 3);  // Arghh kept, Your_orders added
  ASSERT_NE(items.Find("Your_orders")->MainBuffer(), nullptr);
}

}  // namespace
}  // namespace vd
