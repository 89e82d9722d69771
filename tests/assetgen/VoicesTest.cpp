/*
 * Checks the spoken answers from the list of lines to the finished samples. SpeakArguments builds
 * the command, SpeakLine runs the speaker program, which writes a wave file, and returns its
 * contents as WaveData; ScaleToPeak and ParseWave are also tested alone on small data made by
 * hand. The tests that speak need espeak-ng installed, while the failure cases put other programs
 * in its place.
 */
#include "tools/assetgen/Voices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vd::assetgen {
namespace {

// Per process, so that suites of several build folders can run at the same time.
std::string TempWav(const char* name) {
  // The process id separates processes, but within one process only the name keeps two files
  // apart.
  return ::testing::TempDir() + "assetgen-" + std::to_string(getpid()) + "-" + name;
}

TEST(VoicesTest, FourAnswersWithTheGamesNames) {
  std::vector<std::string> names;
  for (const VoiceLine& l : VoiceLines()) names.push_back(l.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Arghh", "My_Lord", "Your_Eminence", "Your_orders"}));
}

TEST(VoicesTest, EachLineIsShortAudible16BitMonoSpeech) {
  for (const VoiceLine& line : VoiceLines()) {
    const WaveData w = SpeakLine(line, TempWav("voice.wav"));
    EXPECT_EQ(w.SampleRate, 22050u) << line.Name;
    EXPECT_EQ(w.Channels, 1) << line.Name;
    EXPECT_EQ(w.BitsPerSample, 16) << line.Name;
    EXPECT_EQ(w.Format.size(), 16u) << line.Name;
    const std::vector<int16_t> pcm = w.Pcm16();
    // With one channel, samples divided by the rate is the length in seconds: 22050 samples last
    // one second.
    const double seconds = double(pcm.size()) / w.SampleRate;
    EXPECT_GT(seconds, 0.2) << line.Name;
    EXPECT_LT(seconds, line.Name == "Arghh" ? 1.0 : 2.5) << line.Name;
    double sum = 0;
    // Widening to double before multiplying keeps the squares exact; their mean's root below
    // measures loudness over the whole line, so one loud click cannot hide silence.
    for (int16_t s : pcm) sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / pcm.size()), 1000.0) << line.Name << " is nearly silent";
  }
}

TEST(VoicesTest, ScalingToAPeakKeepsTheShapeAndRounds) {
  struct Case {
    const char* Name;
    std::vector<int16_t> In;
    int32_t Peak;
    std::vector<int16_t> Out;
  };
  // Each sample is multiplied by Peak over the largest magnitude. In the last case that is 16422 /
  // 100, so 25 becomes 4105.5 and rounds to 4106. Silence has magnitude 0 and no such factor, and
  // -32768 has a magnitude that does not fit in int16_t.
  const Case cases[] = {
      {"silence stays silence", {0, 0, 0}, 16422, {0, 0, 0}},
      {"down by half, halves away from zero",
       {32766, -3, 3, -32766},
       16383,
       {16383, -2, 2, -16383}},
      {"a negative peak sets the scale", {-32768, 16384, 1}, 16422, {-16422, 8211, 1}},
      {"quiet speech is raised", {100, -50, 25}, 16422, {16422, -8211, 4106}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> pcm = c.In;
    // Scaling works in place, so it runs on a copy and the table keeps its input.
    ScaleToPeak(pcm, c.Peak);
    EXPECT_EQ(pcm, c.Out) << c.Name;
  }
}

TEST(VoicesTest, SpeakingTwiceGivesTheSameSamples) {
  const VoiceLine& line = VoiceLines()[1];
  EXPECT_EQ(SpeakLine(line, TempWav("a.wav")).Samples, SpeakLine(line, TempWav("b.wav")).Samples);
}

TEST(VoicesTest, RunsAFixedArgumentVector) {
  const VoiceLine line{"X", "Hello; rm -rf /", "en+m3", 30, 120, 100};
  // Only the arguments are built here; no program is started.
  const std::vector<std::string> args = SpeakArguments(line, "/tmp/out.wav");
  // The text is one argument of its own, never read by a shell.
  EXPECT_EQ(args.back(), "Hello; rm -rf /");
  EXPECT_EQ(args.front(), "espeak-ng");
  EXPECT_EQ(args[1], "-w");
  EXPECT_EQ(args[2], "/tmp/out.wav");
}

TEST(VoicesTest, FailuresOfTheSpeakerAreReported) {
  const VoiceLine& line = VoiceLines()[0];
  // This program starts but exits with a failure status, whereas the path in the next check cannot
  // be started at all.
  EXPECT_THROW(SpeakLine(line, TempWav("f.wav"), "/bin/false"), std::runtime_error);
  EXPECT_THROW(SpeakLine(line, TempWav("f.wav"), "/nonexistent/espeak-ng"), std::runtime_error);
  // Exits well but writes no file.
  EXPECT_THROW(SpeakLine(line, TempWav("f.wav"), "/bin/true"), std::runtime_error);
}

// Takes the length explicitly because the data holds zero bytes, at which a C string would end.
std::vector<uint8_t> Bytes(const char* s, size_t n) {
  return std::vector<uint8_t>(s, s + n);
}

TEST(WaveParseTest, BadFilesRaiseAndLongChunksAreCut) {
  // Id, length 16, then the 16 bytes of the format, little-endian: 22 56 is 0x5622 = 22050 samples
  // a second. The array also has the literal's closing zero, so users take just 24 bytes.
  const char fmt[] = "fmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0";
  // The RIFF size stays 0, and the file must still parse.
  std::string good = std::string("RIFF\0\0\0\0WAVE", 12) + std::string(fmt, 24) +
                     std::string("data\x04\0\0\0\x01\x02\x03\x04", 12);
  struct Case {
    const char* Name;
    std::string File;
    bool Throws;
  };
  std::string longData = good;
  // The file has 48 bytes and the data length starts at 40. Its low byte becomes 127 with only 4
  // bytes left.
  longData[good.size() - 8] = '\x7F';  // data length far past the end
  std::string longFmt = good;
  // Offset 16 is where the length of fmt starts; it becomes 0x7F7F = 32639.
  longFmt[16] = '\x7F', longFmt[17] = '\x7F';  // fmt swallows the rest, so no data chunk
  const Case cases[] = {
      {"empty", "", true},
      {"header only", "RIFF", true},
      {"not WAVE", std::string("RIFF\0\0\0\0AVI ", 12), true},
      {"no chunks", std::string("RIFF\0\0\0\0WAVE", 12), true},
      {"no data", std::string("RIFF\0\0\0\0WAVE", 12) + std::string(fmt, 24), true},
      {"fmt too long", longFmt, true},
      {"data too long", longData, false},
      {"good", good, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Bytes(c.File.data(), c.File.size());
    if (c.Throws) {
      EXPECT_THROW(ParseWave(file), std::runtime_error) << c.Name;
    } else {
      const WaveData w = ParseWave(file);
      EXPECT_EQ(w.SampleRate, 22050u) << c.Name;
      // The cut file must give the same four bytes as the good one: what is there is kept, with no
      // padding up to the stated length.
      EXPECT_EQ(w.Samples, (std::vector<uint8_t>{1, 2, 3, 4})) << c.Name;
    }
  }
}

}  // namespace
}  // namespace vd::assetgen
