// The mixer rendered offline (headless backend): what the buffers play is exactly what
// comes out.
#include "valdrune/audio/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "valdrune/audio/Resampler.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// Builds the 16-byte PCM format record, low byte first: tag 1, channels, rate, bytes a second,
// block align, bits. 44100 Hz, 16 bits and stereo give an align of 4 and 176400 bytes a second.
// Channels, align and bits fill only their low byte, so each must stay below 256.
std::vector<uint8_t> PcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  // Whole-number division: 12 bits mono gives an align of 1, and no channels gives 0. The refused
  // formats further down are built this way.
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
    // Goes through unsigned so that the shift works on the bit pattern: -2 is 0xFFFE and is stored
    // as FE FF.
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return b;
}

// An initialised sound device on a form, and buffers made on it.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Headless();  // offline sound: the mixer renders on demand
    // The form owns the sound device, so resetting the form in TearDown frees both. Buffers local
    // to a test body are gone by then.
    form = std::make_unique<TForm>(nullptr);
    sound = new TDXSound(form.get());
    sound->Initialize();
    // The exact comparisons in these tests need a mixer that moves on only when a test asks for
    // frames.
    ASSERT_TRUE(Mixer().Offline());
  }
  void TearDown() override { form.reset(); }

  // A buffer of 16-bit samples (interleaved when stereo) at `rate`.
  std::unique_ptr<TDirectSoundBuffer> Buffer(const std::vector<int16_t>& samples,
                                             uint32_t rate = 44100, uint16_t channels = 1) {
    // The object starts empty; CreateBuffer gives it its format and samples.
    auto b = std::make_unique<TDirectSoundBuffer>(*sound->DSound());
    auto f = PcmFormat(rate, 16, channels);
    auto d = Pcm16(samples);
    b->CreateBuffer(f.data(), static_cast<int32_t>(f.size()), d.data(),
                    static_cast<int32_t>(d.size()));
    return b;
  }

  // The result is interleaved stereo: frame i is at 2 * i (left) and 2 * i + 1 (right). A mono
  // buffer shows up as equal pairs.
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
  // Six frames from four-frame buffers: the last two must be silent, and both voices must have
  // ended by themselves. The third sum, 60000, is held at 32000, while the quieter frames before
  // it stay exact.
  auto out = Render(6);
  const std::vector<int16_t> expected = {2000, 2000, -4000, -4000,
                                         6000, 6000, 32000, 32000,  // limited, not wrapped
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
  // Index 198 is the left sample of the last of the 100 frames.
  EXPECT_EQ(first[198], 500);
  EXPECT_TRUE(a->Playing());
  EXPECT_EQ(a->Position(), 200);  // bytes: 100 frames of 16-bit mono
  a->Stop();
  EXPECT_FALSE(a->Playing());
  // The mixer keeps running after the stop, yet the output is silent and the position stays where
  // it was.
  auto after = Render(100);
  EXPECT_EQ(after, std::vector<int16_t>(200, 0));
  EXPECT_EQ(a->Position(), 200);
  a->SetPosition(0);
  EXPECT_EQ(a->Position(), 0);
}

TEST_F(MixerTest, LoopedBufferWrapsUntilStopped) {
  auto a = Buffer({1, 2, 3});
  a->Play(true);
  // Eight frames of a three-frame loop are two full passes and two frames of a third, with no gap
  // at the seam.
  auto out = Render(8);
  const std::vector<int16_t> expected = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(a->Playing());
  a->Stop();
  EXPECT_EQ(Render(2), std::vector<int16_t>(4, 0));
}

// At a changed rate the frames in between are interpolated: past the last frame toward
// the first when looping (the sound goes on from there), toward the last itself when not.
TEST_F(MixerTest, ALoopedSoundAtAnotherRateInterpolatesTowardItsFirstFrame) {
  const struct {
    bool looped;
    std::vector<int16_t> mono;  // the left channel of six frames at half the rate
  } cases[] = {{true, {0, 500, 1000, 500, 0, 500}}, {false, {0, 500, 1000, 1000, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looped ? "looped" : "once");
    auto a = Buffer({0, 1000});
    a->SetFrequency(22050);
    a->Play(c.looped);
    const std::vector<int16_t> out = Render(6);
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, c.mono);
    EXPECT_EQ(a->Playing(), c.looped);
    a->Stop();
  }
}

TEST_F(MixerTest, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  struct Case {
    int32_t volume, pan;
    double left, right;  // expected gain
  };
  // A setting of v hundredths of a decibel is a gain of 10^(v / 2000), so -600 gives about 0.501.
  // A positive pan lowers the left side, a negative one the right, and volume and pan multiply:
  // -600 with -600 leaves about 0.251 on the right.
  const double minus6dB = std::pow(10.0, -600 / 2000.0);
  const Case cases[] = {
      {0, 0, 1, 1},      {-600, 0, minus6dB, minus6dB}, {-10000, 0, 0, 0},
      {0, 10000, 0, 1},  // right only
      {0, -10000, 1, 0}, {0, 600, minus6dB, 1},         {-600, -600, minus6dB, minus6dB * minus6dB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    // Two frames are made but one is rendered, so the buffer is destroyed while still playing. The
    // next case comes out right only if a destroyed buffer is no longer heard.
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
  // The setters do not raise on a bad value but leave a code in LastResult. Each value here lies
  // just outside its range, for example 1 above the highest volume, 0.
  a->SetVolume(1);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetPan(-10001);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetFrequency(99);
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  a->SetPosition(4);  // two frames of two bytes: 4 is past the end
  EXPECT_EQ(a->LastResult, DSERR_INVALIDPARAM);
  // Read after all four refusals, so none of them may have changed a setting. The valid call that
  // follows also shows that LastResult goes back to DS_OK.
  EXPECT_EQ(a->Volume(), 0);
  EXPECT_EQ(a->Pan(), 0);
  EXPECT_EQ(a->Frequency(), 44100);
  a->SetFrequency(22050);
  EXPECT_EQ(a->LastResult, DS_OK);
  EXPECT_EQ(a->Frequency(), 22050);
}

TEST_F(MixerTest, OtherRatesAreConvertedOnceAndFrequencyStillApplies) {
  // 22050 Hz: converted to the mix's rate when made, twice the frames, the same duration
  // and the positions still in the original's bytes.
  auto slow = Buffer(std::vector<int16_t>(100, 1000), 22050);
  EXPECT_EQ(slow->Size(), 200);
  EXPECT_EQ(slow->Frequency(), 22050);
  slow->Play();
  // 100 frames of the mix use up 50 frames at 22050 Hz, which is 100 bytes of the original.
  auto out = Render(100);
  EXPECT_NEAR(out[2 * 100 - 2], 1000, 2);  // the level of a steady signal is kept
  EXPECT_EQ(slow->Position(), 100);
  // With the 100 frames above this makes 201, one more than the 200 that the converted sound
  // lasts.
  Render(101);
  EXPECT_FALSE(slow->Playing());

  // Frequency replaces the rate: the same samples at 88200 Hz skip every other one.
  auto fast = Buffer({10, 20, 30, 40});
  fast->SetFrequency(88200);
  fast->Play();
  // Two frames of the mix use up all four samples, so the third is silent.
  EXPECT_EQ(Render(3), (std::vector<int16_t>{10, 10, 30, 30, 0, 0}));

  // Stereo keeps its channels apart.
  auto stereo = Buffer({100, -100, 200, -200}, 44100, 2);
  stereo->Play();
  EXPECT_EQ(Render(2), (std::vector<int16_t>{100, -100, 200, -200}));
}

// Level of a 1 kHz tone after conversion: RMS of the mix against RMS of the source, away
// from the ends (where the filter meets silence).
double ToneLossDb(TDXSound& sound, uint32_t rate) {
  // A source of one second lasts one second in the mix whatever its rate, so the same stretch can
  // be measured for every rate.
  const uint32_t frames = rate;  // one second
  std::vector<int16_t> tone(frames);
  double in = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    tone[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / rate)));
    in += static_cast<double>(tone[i]) * tone[i];
  }
  in = std::sqrt(in / frames);
  TDirectSoundBuffer b(*sound.DSound());
  auto f = PcmFormat(rate, 16, 1);
  auto d = Pcm16(tone);
  b.CreateBuffer(f.data(), 16, d.data(), static_cast<int32_t>(d.size()));
  b.Play();
  std::vector<int16_t> out(size_t{TMixer::Rate} * 2);
  Mixer().Render(out.data(), TMixer::Rate);
  double sum = 0;
  // Leaves out a tenth of a second at each end: frames 4410 to 39689 are measured, on the left
  // channel only.
  const int32_t from = TMixer::Rate / 10, to = TMixer::Rate - TMixer::Rate / 10;
  for (int32_t i = from; i < to; ++i)
    sum += static_cast<double>(out[2 * size_t(i)]) * out[2 * size_t(i)];
  b.Stop();
  // Positive when the mix is quieter than the source, negative when it is louder.
  return 20 * std::log10(in / std::sqrt(sum / (to - from)));
}

TEST_F(MixerTest, ConversionKeepsTheLevelOfAToneInThePassband) {
  // Three rates below the mix's own and one above it, so conversion is tested in both directions.
  // A loss of 0.1 dB is a change of about 1.2 percent in amplitude.
  for (uint32_t rate : {8000u, 11025u, 22050u, 48000u}) {
    SCOPED_TRACE(rate);
    double loss = ToneLossDb(*sound, rate);
    EXPECT_LT(std::abs(loss), 0.1) << loss << " dB";
  }
}

TEST(ResamplerTest, RemovesWhatTheLowerRateCannotHold) {
  // 15 kHz at 44.1 kHz taken down to 16 kHz (Nyquist 8 kHz): gone, not folded to 1 kHz.
  std::vector<float> in(44100);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(10000 * std::sin(2 * M_PI * 15000.0 * double(i) / 44100));
  // One second goes in, so 16000 frames must come out.
  auto out = ResampleBandLimited(in.data(), 44100, 1, 44100, 16000);
  ASSERT_EQ(out.size(), 16000u);
  double peak = 0;
  // The first and last 1000 frames are left out, because the tone starts and stops abruptly there
  // and the filter spreads that edge.
  for (size_t i = 1000; i < 15000; ++i) peak = std::max(peak, double(std::abs(out[i])));
  EXPECT_LT(peak, 10.0);  // below -60 dB
}

TEST_F(MixerTest, TheLimiterKeepsOverlappingVoicesFromClipping) {
  // Four loud voices started 0.1 s apart: without the limiter a third of the samples clip.
  std::vector<int16_t> loud(TMixer::Rate / 2);
  for (size_t i = 0; i < loud.size(); ++i)
    loud[i] =
        static_cast<int16_t>(std::lround(32700 * std::sin(2 * M_PI * 220.0 * double(i) / 44100)));
  // Keeps the buffers alive while later voices start, since a voice must go on sounding after its
  // loop pass.
  std::vector<std::unique_ptr<TDirectSoundBuffer>> voices;
  std::vector<int16_t> all;
  for (int v = 0; v < 4; ++v) {
    voices.push_back(Buffer(loud));
    voices.back()->Play();
    // A tenth of a second holds exactly 22 periods of 220 Hz, so the voices line up and their
    // peaks add: four of them would reach 130800.
    auto part = Render(TMixer::Rate / 10);
    all.insert(all.end(), part.begin(), part.end());
  }
  // The last voice starts at 0.3 s and lasts 0.5 s. Rendering up to 0.9 s takes in the end of
  // every voice.
  auto tail = Render(TMixer::Rate / 2);
  all.insert(all.end(), tail.begin(), tail.end());
  int clipped = 0, peak = 0;
  for (int16_t x : all) {
    // Adds 1 for each sample at or beyond full scale, on either side.
    clipped += x >= 32767 || x <= -32767;
    peak = std::max(peak, std::abs(int{x}));
  }
  EXPECT_EQ(clipped, 0);
  EXPECT_GT(peak, 31000);  // limited, not scaled down for good

  // Once the gain has come back, a single voice under the ceiling passes unchanged.
  Render(TMixer::Rate);
  auto one = Buffer({32000, -32000, 12345});
  one->Play();
  EXPECT_EQ(Render(3), (std::vector<int16_t>{32000, 32000, -32000, -32000, 12345, 12345}));
}

// A format record: `tag` 1 PCM, 3 float, 0xFFFE extensible holding `sub` (with `mask`).
std::vector<uint8_t> FormatRecord(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t channels,
                                  uint16_t sub = 0, uint32_t mask = 0) {
  auto f = PcmFormat(rate, bits, channels);
  f[0] = static_cast<uint8_t>(tag);
  f[1] = static_cast<uint8_t>(tag >> 8);
  // The extension adds 24 bytes to the 16: its size of 22, the valid bits, the speaker mask and a
  // 16-byte identifier that starts with `sub`. In the whole record `sub` sits at byte 24, which
  // the refused formats below rely on. Other tags return the plain 16 bytes.
  if (tag == 0xFFFE) {
    const uint8_t ext[24] = {22,
                             0,
                             static_cast<uint8_t>(bits),
                             0,
                             static_cast<uint8_t>(mask),
                             static_cast<uint8_t>(mask >> 8),
                             static_cast<uint8_t>(mask >> 16),
                             static_cast<uint8_t>(mask >> 24),
                             static_cast<uint8_t>(sub),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0x10,
                             0x00,
                             0x80,
                             0x00,
                             0x00,
                             0xAA,
                             0x00,
                             0x38,
                             0x9B,
                             0x71};
    f.insert(f.end(), ext, ext + 24);
  }
  return f;
}

template <typename T>
void Put(std::vector<uint8_t>& b, T v, int bytes) {
  // Copies the bits rather than converting the value, so floats keep their encoding. T may be at
  // most 8 bytes, and the machine must store the low byte first for the value to land in the low
  // end of `u`.
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof v);
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

TEST_F(MixerTest, WiderFormatsAreConvertedWhenTheBufferIsMade) {
  // Each case holds the values 0.5 and -0.25 of full scale (16384, -8192) in its own form.
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> p24, p32, f32, f64;
  for (double v : {0.5, -0.25}) {
    // Three of the four bytes are kept: 0.5 becomes 4194304, or 0x400000, stored as 00 00 40.
    Put(p24, static_cast<int32_t>(v * 8388608), 3);
    Put(p32, static_cast<int32_t>(v * 2147483648.0), 4);
    Put(f32, static_cast<float>(v), 4);
    Put(f64, v, 8);
  }
  // All of these are mono. The two extensible ones give the speaker mask 4, yet must still come
  // out at full level on both sides like the plain ones.
  const Case cases[] = {
      {"24-bit PCM", FormatRecord(1, 44100, 24, 1), p24},
      {"32-bit PCM", FormatRecord(1, 44100, 32, 1), p32},
      {"32-bit float", FormatRecord(3, 44100, 32, 1), f32},
      {"64-bit float", FormatRecord(3, 44100, 64, 1), f64},
      {"extensible PCM", FormatRecord(0xFFFE, 44100, 24, 1, 1, 4), p24},
      {"extensible float", FormatRecord(0xFFFE, 44100, 32, 1, 3, 4), f32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDirectSoundBuffer b(*sound->DSound());
    b.CreateBuffer(c.format.data(), static_cast<int32_t>(c.format.size()), c.data.data(),
                   static_cast<int32_t>(c.data.size()));
    // The size is counted in the bytes passed in, not in those of the converted samples.
    EXPECT_EQ(b.Size(), static_cast<int32_t>(c.data.size()));
    b.Play();
    EXPECT_EQ(Render(3), (std::vector<int16_t>{16384, 16384, -8192, -8192, 0, 0}));
  }

  // 8-bit samples are unsigned around 128.
  TDirectSoundBuffer eight(*sound->DSound());
  auto f = PcmFormat(44100, 8, 1);
  const uint8_t d[] = {128, 200, 50};
  eight.CreateBuffer(f.data(), 16, d, 3);
  EXPECT_EQ(eight.Size(), 3);
  eight.Play();
  // Each sample becomes (value - 128) * 256: 200 gives 18432 and 50 gives -19968.
  EXPECT_EQ(Render(3), (std::vector<int16_t>{0, 0, 18432, 18432, -19968, -19968}));
}

TEST_F(MixerTest, MoreThanTwoChannelsAreMixedDownBySpeakerPosition) {
  // 5.1 (front left, right, centre, low frequency, back left, right), one frame each with
  // one channel sounding: left and right take their own side, the centre both at -3 dB,
  // the low frequency nothing, scaled so that all channels at full scale cannot clip.
  const float norm = 1.0f / (1 + 0.70710678f + 0.70710678f);
  std::vector<int16_t> frames;
  // Frame `ch` has only channel `ch` sounding, so each frame of the output shows where that
  // channel went.
  for (int ch = 0; ch < 6; ++ch)
    for (int c = 0; c < 6; ++c) frames.push_back(c == ch ? 10000 : 0);
  auto f = FormatRecord(0xFFFE, 44100, 16, 6, 1, 0x3F);
  auto d = Pcm16(frames);
  TDirectSoundBuffer b(*sound->DSound());
  b.CreateBuffer(f.data(), static_cast<int32_t>(f.size()), d.data(),
                 static_cast<int32_t>(d.size()));
  EXPECT_EQ(b.Size(), 72);
  b.Play();
  auto out = Render(6);
  auto at = [&](float v) { return static_cast<int16_t>(std::lround(v * norm)); };
  // The centre and back channels at -3 dB: 7071 * 0.414 is 2929, against 4142 for a front channel.
  const int16_t side = at(7071.0678f);
  EXPECT_EQ(out,
            (std::vector<int16_t>{at(10000), 0, 0, at(10000), side, side, 0, 0, side, 0, 0, side}));

  // Without a speaker mask the usual order is taken: three channels are L, R, centre.
  auto f3 = PcmFormat(44100, 16, 3);
  auto d3 = Pcm16({0, 0, 9000});
  TDirectSoundBuffer c(*sound->DSound());
  c.CreateBuffer(f3.data(), 16, d3.data(), 6);
  c.Play();
  auto o3 = Render(1);
  EXPECT_EQ(o3[0], o3[1]);
  // Without back channels the scale is 1 / 1.707, so 9000 in the centre comes out as 3728 on both
  // sides.
  EXPECT_EQ(o3[0], static_cast<int16_t>(std::lround(9000 * 0.70710678f / (1 + 0.70710678f))));
}

TEST_F(MixerTest, RefusedFormatsCannotBeMade) {
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    int32_t dataSize;
  };
  // Takes the record by value, so each case changes a byte in its own copy and `pcm` and `ext`
  // stay valid.
  auto with = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  const auto pcm = PcmFormat(44100, 16, 1);
  const auto ext = FormatRecord(0xFFFE, 44100, 16, 1, 1, 4);
  // Each case breaks one rule. The block align at byte 12 should be 2 for 16-bit mono and is set
  // to 4; one byte of data is half a frame.
  const Case cases[] = {
      {"ADPCM", with(pcm, 0, 2), 4},
      {"12-bit", PcmFormat(44100, 12, 1), 6},
      {"16-bit float", FormatRecord(3, 44100, 16, 1), 6},
      {"extensible of another sub-format", with(ext, 24, 2), 4},
      {"extensible with a broken identifier", with(ext, 30, 0x11), 4},
      {"extensible too short", std::vector<uint8_t>(ext.begin(), ext.begin() + 30), 4},
      {"no channel", PcmFormat(44100, 16, 0), 4},
      {"rate 0", PcmFormat(0, 16, 1), 4},
      {"inconsistent block align", with(pcm, 12, 4), 4},
      {"short format record", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 14), 4},
      {"no data", pcm, 0},
      {"less than one frame", pcm, 1},
  };
  // No case declares more than 6 bytes of data, so 8 are enough.
  const uint8_t data[8] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDirectSoundBuffer b(*sound->DSound());
    try {
      b.CreateBuffer(c.format.data(), static_cast<int32_t>(c.format.size()), data, c.dataSize);
      ADD_FAILURE() << "made";
    } catch (const EDirectSoundBufferError& e) {
      // The message is the same whatever the reason, and the object must stay empty afterwards.
      EXPECT_EQ(e.Message, "Sound Buffer cannot be made");
    }
    EXPECT_FALSE(b.IsMade());
  }
}

TEST_F(MixerTest, EmptyBufferObjectRaisesNotMade) {
  TDirectSoundBuffer empty(*sound->DSound());
  // Reading calls must raise as well as changing ones, rather than answer with a default.
  const std::vector<std::function<void()>> calls = {
      [&] { empty.Play(); },
      [&] { empty.Stop(); },
      [&] { empty.Playing(); },
      [&] { empty.SetPosition(0); },
      [&] { empty.SetVolume(0); },
      [&] { empty.Frequency(); },
      [&] {
        TDirectSoundBuffer other(*sound->DSound());
        // CopyFrom into an empty buffer is allowed, as the first mixer test does, so the error
        // here comes from the empty source.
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
  // Playing a lost buffer restores the device, which calls this handler, which calls Restore
  // again. Without a guard against that the calls would never end; the count of 1 shows that the
  // inner one is ignored.
  sound->OnRestore = TNotifyEvent([&](TObject*) {
    ++restores;
    sound->Restore();  // a restore inside the restore does nothing
  });
  auto a = Buffer({5, 5, 5, 5});
  a->Play(true);
  sound->DSound()->MarkBuffersLost();
  EXPECT_TRUE(a->Lost());
  EXPECT_FALSE(a->Playing());
  // The restore does not bring the samples back, so this Play still reports the loss and nothing
  // is heard.
  a->Play();
  EXPECT_EQ(a->LastResult, DSERR_BUFFERLOST);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(Render(2), std::vector<int16_t>(4, 0));

  // Made again, it plays.
  auto f = PcmFormat(44100, 16, 1);
  auto d = Pcm16({7});
  // CreateBuffer on the same object replaces the lost contents, so the caller's pointer stays
  // usable.
  a->CreateBuffer(f.data(), 16, d.data(), 2);
  EXPECT_FALSE(a->Lost());
  a->Play();
  EXPECT_EQ(Render(1), (std::vector<int16_t>{7, 7}));
}

TEST_F(MixerTest, FinalisingTheDeviceEmptiesItsBuffers) {
  auto a = Buffer({100, 100, 100});
  a->Play(true);
  // The test still holds the buffer object, which outlives the device's sound. It must be emptied
  // and let go of the device, not left pointing at it.
  sound->Finalize();
  EXPECT_FALSE(a->IsMade());
  EXPECT_EQ(a->DSound(), nullptr);
  EXPECT_EQ(Mixer().PlayingVoices(), 0);
  EXPECT_FALSE(Mixer().IsOpen());
}

TEST_F(MixerTest, SleepRendersOfflineIntoTheCapture) {
  // The mixer is shared by all the tests, so anything captured earlier is thrown away first.
  Mixer().TakeCaptured();
  auto a = Buffer(std::vector<int16_t>(441, 9));
  a->Play();
  uint32_t before = test::Headless().Ticks();
  // The offline sleep renders 10 ms, exactly the length of the buffer, and moves the headless
  // clock on by the same amount.
  Mixer().Sleep(10);  // 441 frames
  EXPECT_FALSE(a->Playing());
  EXPECT_EQ(test::Headless().Ticks(), before + 10);
  auto cap = Mixer().TakeCaptured();
  // 441 frames of two samples each.
  ASSERT_EQ(cap.size(), 882u);
  EXPECT_EQ(cap.front(), 9);
  EXPECT_EQ(cap.back(), 9);
  // Taking the capture also empties it.
  EXPECT_TRUE(Mixer().TakeCaptured().empty());
}

}  // namespace
}  // namespace vd
