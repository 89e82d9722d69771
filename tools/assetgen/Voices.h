// Voices: the soldiers' spoken answers, synthesised with espeak-ng when the assets are built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd::assetgen {

// The peak level every generated sample is brought to: about -6 dBFS (half of full scale),
// so that voices over each other and over the music do not clip.
inline constexpr int32_t kSamplePeak = 16422;

// One sample of the sound list and how espeak-ng speaks it.
struct VoiceLine {
  std::string Name;  // the sample's name in the sound list
  std::string Text;
  std::string Voice;  // espeak-ng voice and variant, e.g. "en-gb+m3"
  int32_t Pitch;      // 0 to 99
  int32_t Speed;      // words per minute
  int32_t Amplitude;  // 0 to 200
};

// "Arghh", "My_Lord", "Your_Eminence", "Your_orders".
const std::vector<VoiceLine>& VoiceLines();

// A PCM wave: the format record exactly as the "fmt " chunk holds it, and the sample bytes.
struct WaveData {
  std::vector<uint8_t> Format;
  std::vector<uint8_t> Samples;
  uint16_t FormatTag = 0, Channels = 0, BitsPerSample = 0;
  uint32_t SampleRate = 0;

  // The samples as 16-bit values (for 16-bit PCM).
  std::vector<int16_t> Pcm16() const;
};

// Reads a RIFF WAVE file. Raises std::runtime_error "not a RIFF WAVE file" or "WAVE file
// without fmt or data chunk" for bad input; chunk lengths are checked against the file.
WaveData ParseWave(const std::vector<uint8_t>& file);

// Runs `program` (espeak-ng, found on PATH when it has no slash) with a fixed argument list
// to write `line` into `wavPath`, reads the file back, removes it, trims the silence at
// both ends (a short margin kept) and scales it to peak at kSamplePeak. Raises std::runtime_error
// when espeak-ng cannot be started, exits with a failure, or writes something other than 16-bit
// mono PCM.
WaveData SpeakLine(const VoiceLine& line, const std::string& wavPath,
                   const std::string& program = "espeak-ng");

// Scales 16-bit samples so that the largest magnitude becomes `peak` (rounding to nearest);
// silence stays silence.
void ScaleToPeak(std::vector<int16_t>& pcm, int32_t peak);

// The argument vector SpeakLine runs (argv[0] first), for inspection.
std::vector<std::string> SpeakArguments(const VoiceLine& line, const std::string& wavPath,
                                        const std::string& program = "espeak-ng");

}  // namespace vd::assetgen
