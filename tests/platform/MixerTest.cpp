// The mixer rendered offline (headless backend): what the buffers play is exactly what
// comes out.
#include "valdrune/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/Headless.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

std::vector<uint8_t> PcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  uint32_t avg = rate * align;
  std::vector<uint8_t> f = {1, 0, static_cast<uint8_t>(channels), 0};
  for (uint32_t v : {rate, avg})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  f.insert(f.end(), {static_cast<uint8_t>(align), 0, static_cast<uint8_t>(bits), 0});
  return f;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) {
    b.push_back(static_cast<uint8_t>(s));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return b;
}

// An initialised sound device on a form, and buffers made on it.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Headless();  // offline sound: the mixer renders on demand
    form = std::make_unique<TForm>(nullptr);
    sound = new TDXSound(form.get());
    sound->Initialize();
    ASSERT_TRUE(Mixer().Offline());
  }
  void TearDown() override { form.reset(); }

  // A buffer of 16-bit samples (interleaved when stereo) at `rate`.
  std::unique_ptr<TDirectSoundBuffer> Buffer(const std::vector<int16_t>& samples,
                                             uint32_t rate = 44100, uint16_t channels = 1) {
    auto b = std::make_unique<TDirectSoundBuffer>(*sound->DSound());
    auto f = PcmFormat(rate, 16, channels);
    auto d = Pcm16(samples);
    b->CreateBuffer(f.data(), static_cast<int32_t>(f.size()), d.data(),
                    static_cast<int32_t>(d.size()));
    return b;
  }

  static std::vector<int16_t> Render(int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    Mixer().Render(out.data(), frames);
    return out;
  }

  std::unique_ptr<TForm> form;
  TDXSound* sound = nullptr;  // owned by the form
};

TEST_F(MixerTest, TwoPlaysOfOneSampleSum) {
  auto a = Buffer({1000, -2000, 3000, 30000});
  TDirectSoundBuffer b(*sound->DSound());
  b.CopyFrom(a.get());  // shares the samples
  a->Play();
  b.Play();
  auto out = Render(6);
  const std::vector<int16_t> expected = {2000, 2000, -4000, -4000,
                                         6000, 6000, 32767, 32767,  // clipped, not wrapped
                                         0,    0,    0,     0};
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(a->Playing());
  EXPECT_FALSE(b.Playing());
  EXPECT_EQ(Mixer().PlayingVoices(), 0);
}

TEST_F(MixerTest, StoppedBufferFallsSilentAndKeepsItsPosition) {
  auto a = Buffer(std::vector<int16_t>(1000, 500));
  a->Play();
  auto first = Render(100);
  EXPECT_EQ(first[198], 500);
  EXPECT_TRUE(a->Playing());
  EXPECT_EQ(a->Position(), 200);  // bytes: 100 frames of 16-bit mono
  a->Stop();
  EXPECT_FALSE(a->Playing());
  auto after = Render(100);
  EXPECT_EQ(after, std::vector<int16_t>(200, 0));
  EXPECT_EQ(a->Position(), 200);
  a->SetPosition(0);
  EXPECT_EQ(a->Position(), 0);
}

TEST_F(MixerTest, LoopedBufferWrapsUntilStopped) {
  auto a = Buffer({1, 2, 3});
  a->Play(true);
  auto out = Render(8);
  const std::vector<int16_t> expected = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(a->Playing());
  a->Stop();
  EXPECT_EQ(Render(2), std::vector<int16_t>(4, 0));
}

TEST_F(MixerTest, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  struct Case {
    int32_t volume, pan;
    double left, right;  // expected gain
  };
  const double minus6dB = std::pow(10.0, -600 / 2000.0);
  const Case cases[] = {
      {0, 0, 1, 1},      {-600, 0, minus6dB, minus6dB}, {-10000, 0, 0, 0},
      {0, 10000, 0, 1},  // right only
      {0, -10000, 1, 0}, {0, 600, minus6dB, 1},         {-600, -600, minus6dB, minus6dB * minus6dB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    auto a = Buffer({20000, 20000});
    a->SetVolume(c.volume);
    a->SetPan(c.pan);
    EXPECT_EQ(a->LastResult, DS_OK);
    EXPECT_EQ(a->Volume(), c.volume);
    EXPECT_EQ(a->Pan(), c.pan);
    a->Play();
    auto out = Render(1);
    EXPECT_NEAR(out[0], 20000 * c.left, 1.0);
    EXPECT_NEAR(out[1], 20000 * c.right, 1.0);
  }
}

TEST_F(MixerTest, OutOfRangeSettingsAreKeptAsTheResultAndChangeNothing) {
  auto a = Buffer({1, 2});
  a->SetVolume(1);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetPan(-10001);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetFrequency(99);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetPosition(4);  // two frames of two bytes: 4 is past the end
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  EXPECT_EQ(a->Volume(), 0);
  EXPECT_EQ(a->Pan(), 0);
  EXPECT_EQ(a->Frequency(), 44100);
  a->SetFrequency(22050);
  EXPECT_EQ(a->LastResult, DS_OK);
  EXPECT_EQ(a->Frequency(), 22050);
}

TEST_F(MixerTest, OtherRatesAndFormatsAreConvertedToTheMix) {
  // 22050 Hz: every source frame spans two output frames, interpolated between.
  auto slow = Buffer({0, 1000, 2000}, 22050);
  slow->Play();
  auto out = Render(6);
  EXPECT_EQ(out,
            (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2000, 2000}));
  Render(4);
  EXPECT_FALSE(slow->Playing());

  // Frequency replaces the rate: the same samples at 88200 Hz skip every other one.
  auto fast = Buffer({10, 20, 30, 40});
  fast->SetFrequency(88200);
  fast->Play();
  EXPECT_EQ(Render(3), (std::vector<int16_t>{10, 10, 30, 30, 0, 0}));

  // Stereo keeps its channels apart.
  auto stereo = Buffer({100, -100, 200, -200}, 44100, 2);
  stereo->Play();
  EXPECT_EQ(Render(2), (std::vector<int16_t>{100, -100, 200, -200}));

  // 8-bit samples are unsigned around 128.
  TDirectSoundBuffer eight(*sound->DSound());
  auto f = PcmFormat(44100, 8, 1);
  const uint8_t d[] = {128, 255, 0};
  eight.CreateBuffer(f.data(), 16, d, 3);
  EXPECT_EQ(eight.Size(), 3);
  eight.Play();
  EXPECT_EQ(Render(3), (std::vector<int16_t>{0, 0, 32512, 32512, -32768, -32768}));
}

TEST_F(MixerTest, RefusedFormatsCannotBeMade) {
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    int32_t dataSize;
  };
  auto with = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  const auto pcm = PcmFormat(44100, 16, 1);
  const Case cases[] = {
      {"ADPCM", with(pcm, 0, 2), 4},
      {"24-bit", PcmFormat(44100, 24, 1), 6},
      {"three channels", PcmFormat(44100, 16, 3), 6},
      {"rate 0", PcmFormat(0, 16, 1), 4},
      {"inconsistent block align", with(pcm, 12, 4), 4},
      {"short format record", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 14), 4},
      {"no data", pcm, 0},
      {"less than one frame", pcm, 1},
  };
  const uint8_t data[8] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDirectSoundBuffer b(*sound->DSound());
    try {
      b.CreateBuffer(c.format.data(), static_cast<int32_t>(c.format.size()), data, c.dataSize);
      ADD_FAILURE() << "made";
    } catch (const EDirectSoundBufferError& e) {
      EXPECT_EQ(e.Message, "Sound Buffer cannot be made");
    }
    EXPECT_FALSE(b.IsMade());
  }
}

TEST_F(MixerTest, EmptyBufferObjectRaisesNotMade) {
  TDirectSoundBuffer empty(*sound->DSound());
  const std::vector<std::function<void()>> calls = {
      [&] { empty.Play(); },
      [&] { empty.Stop(); },
      [&] { empty.Playing(); },
      [&] { empty.SetPosition(0); },
      [&] { empty.SetVolume(0); },
      [&] { empty.Frequency(); },
      [&] {
        TDirectSoundBuffer other(*sound->DSound());
        other.CopyFrom(&empty);
      },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      calls[i]();
      ADD_FAILURE() << "no error";
    } catch (const EDirectSoundBufferError& e) {
      EXPECT_EQ(e.Message, "IDirectSoundBuffer not made");
    }
  }
}

TEST_F(MixerTest, LostBufferRestoresTheDeviceOnceAndDoesNotPlay) {
  int restores = 0;
  sound->OnRestore = TNotifyEvent([&](TObject*) {
    ++restores;
    sound->Restore();  // a restore inside the restore does nothing
  });
  auto a = Buffer({5, 5, 5, 5});
  a->Play(true);
  sound->DSound()->MarkBuffersLost();
  EXPECT_TRUE(a->Lost());
  EXPECT_FALSE(a->Playing());
  a->Play();
  EXPECT_EQ(a->LastResult, DSERR_BUFFERLOST);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(Render(2), std::vector<int16_t>(4, 0));

  // Made again, it plays.
  auto f = PcmFormat(44100, 16, 1);
  auto d = Pcm16({7});
  a->CreateBuffer(f.data(), 16, d.data(), 2);
  EXPECT_FALSE(a->Lost());
  a->Play();
  EXPECT_EQ(Render(1), (std::vector<int16_t>{7, 7}));
}

TEST_F(MixerTest, FinalisingTheDeviceEmptiesItsBuffers) {
  auto a = Buffer({100, 100, 100});
  a->Play(true);
  sound->Finalize();
  EXPECT_FALSE(a->IsMade());
  EXPECT_EQ(a->DSound(), nullptr);
  EXPECT_EQ(Mixer().PlayingVoices(), 0);
  EXPECT_FALSE(Mixer().IsOpen());
}

TEST_F(MixerTest, SleepRendersOfflineIntoTheCapture) {
  Mixer().TakeCaptured();
  auto a = Buffer(std::vector<int16_t>(441, 9));
  a->Play();
  uint32_t before = test::Headless().Ticks();
  Mixer().Sleep(10);  // 441 frames
  EXPECT_FALSE(a->Playing());
  EXPECT_EQ(test::Headless().Ticks(), before + 10);
  auto cap = Mixer().TakeCaptured();
  ASSERT_EQ(cap.size(), 882u);
  EXPECT_EQ(cap.front(), 9);
  EXPECT_EQ(cap.back(), 9);
  EXPECT_TRUE(Mixer().TakeCaptured().empty());
}

}  // namespace
}  // namespace vd
