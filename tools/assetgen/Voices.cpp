/*
 * Speaks a fixed table of short lines through an external speech program and turns each into a
 * trimmed wave in memory. SpeakLine drives the rest: it builds the arguments, starts the program,
 * waits for it, reads and deletes the wave file, and has the bytes parsed. Samples travel as
 * little-endian bytes in WaveData and become 16-bit numbers only for trimming and scaling, after
 * the format has been checked. Failures surface as std::runtime_error.
 */
#include "tools/assetgen/Voices.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace vd::assetgen {

const std::vector<VoiceLine>& VoiceLines() {
  // Grown men of the levy answering their lord: low, unhurried, a little rough. Each line
  // has its own voice so that the four keys sound like four different soldiers.
  static const std::vector<VoiceLine> lines = {
      {"Arghh", "Aaargh!", "en+croak", 58, 165, 170},                      // a short cry of pain
      {"My_Lord", "My lord!", "en-gb+m3", 30, 125, 160},                   // ready, attentive
      {"Your_Eminence", "Your Eminence.", "en-gb-x-rp+m1", 24, 115, 160},  // slow, deferent
      {"Your_orders", "Your orders?", "en-gb-scotland+m7", 36, 135, 160},  // awaiting a command
  };
  return lines;
}

namespace {

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would land in the sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<int16_t> WaveData::Pcm16() const {
  std::vector<int16_t> out(Samples.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(Le16(&Samples[2 * i]));
  return out;
}

void ScaleToPeak(std::vector<int16_t>& pcm, int32_t peak) {
  int64_t top = 0;
  for (int16_t v : pcm) top = std::max<int64_t>(top, v < 0 ? -int64_t{v} : int64_t{v});
  if (top == 0) return;
  for (int16_t& v : pcm) {
    // Integer arithmetic, halves away from zero: the same samples on every machine.
    const int64_t num = int64_t{v} * peak;
    // Adding half the divisor before the truncating division rounds to nearest. With top 4 and
    // peak 10, a sample of 3 gives (30 + 2) / 4 = 8 and -3 gives -8.
    const int64_t q = (num >= 0 ? num + top / 2 : num - top / 2) / top;
    v = static_cast<int16_t>(std::clamp<int64_t>(q, -32768, 32767));
  }
}

WaveData ParseWave(const std::vector<uint8_t>& file) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error("not a RIFF WAVE file");
  WaveData w;
  bool haveFormat = false, haveData = false;
  size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const uint8_t* id = file.data() + pos;
    const size_t room = file.size() - pos - 8;
    // A length past the end (as a streamed writer leaves it) means "the rest of the file".
    const size_t len = std::min<size_t>(Le32(id + 4), room);
    const uint8_t* body = id + 8;
    // The fields read here end at byte 16; a shorter chunk is passed over and leaves haveFormat
    // unset.
    if (std::memcmp(id, "fmt ", 4) == 0 && len >= 16) {
      w.Format.assign(body, body + len);
      w.FormatTag = Le16(body);
      w.Channels = Le16(body + 2);
      w.SampleRate = Le32(body + 4);
      w.BitsPerSample = Le16(body + 14);
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      w.Samples.assign(body, body + len);
      haveData = true;
    }
    // RIFF pads odd chunks to an even length without counting the pad byte: a 5-byte body moves
    // pos by 8 + 5 + 1 = 14.
    pos += 8 + len + (len & 1);
  }
  if (!haveFormat || !haveData) throw std::runtime_error("WAVE file without fmt or data chunk");
  return w;
}

std::vector<std::string> SpeakArguments(const VoiceLine& line, const std::string& wavPath,
                                        const std::string& program) {
  return {program,
          "-w",
          wavPath,
          "-v",
          line.Voice,
          "-p",
          std::to_string(line.Pitch),
          "-s",
          std::to_string(line.Speed),
          "-a",
          std::to_string(line.Amplitude),
          line.Text};
}

WaveData SpeakLine(const VoiceLine& line, const std::string& wavPath, const std::string& program) {
  // argv points into these strings, so args has to stay alive and unchanged until the program has
  // been started.
  const std::vector<std::string> args = SpeakArguments(line, wavPath, program);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Clears an older file, so that a program that exits with 0 without writing makes ReadFile fail
  // instead of returning stale sound.
  std::remove(wavPath.c_str());
  pid_t pid = 0;
  const int rc = program.find('/') == std::string::npos
                     ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // The spawn functions return the error number itself, so rc is used and not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost track of " + program);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(program + " failed on \"" + line.Text + "\"");

  const std::vector<uint8_t> bytes = ReadFile(wavPath);
  std::remove(wavPath.c_str());
  WaveData w = ParseWave(bytes);
  if (w.FormatTag != 1 || w.Channels != 1 || w.BitsPerSample != 16 || w.SampleRate == 0)
    throw std::runtime_error(program + " wrote a wave that is not 16-bit mono PCM");

  // Trim the silence around the words, keeping 20 ms on each side, so the answer comes as
  // soon as the key is pressed.
  std::vector<int16_t> pcm = w.Pcm16();
  const int16_t threshold = 300;
  // The kept range is [first, last). In a wave that is quiet throughout, both meet at the end, and
  // the margin then leaves the final 20 ms rather than nothing.
  size_t first = 0, last = pcm.size();
  while (first < pcm.size() && pcm[first] < threshold && pcm[first] > -threshold) ++first;
  while (last > first && pcm[last - 1] < threshold && pcm[last - 1] > -threshold) --last;
  const size_t margin = w.SampleRate / 50;
  // Compared before subtracting, because size_t would wrap below zero. At 22050 Hz margin is 441:
  // a first of 1000 becomes 559, a first of 300 becomes 0.
  first = first > margin ? first - margin : 0;
  last = std::min(pcm.size(), last + margin);
  pcm = std::vector<int16_t>(pcm.begin() + static_cast<std::ptrdiff_t>(first),
                             pcm.begin() + static_cast<std::ptrdiff_t>(last));
  ScaleToPeak(pcm, kSamplePeak);
  w.Samples.resize(2 * pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    // The unsigned copy keeps the two's complement bits: -2 is stored as FE FF.
    const uint16_t u = static_cast<uint16_t>(pcm[i]);
    w.Samples[2 * i] = static_cast<uint8_t>(u & 0xFF);
    w.Samples[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
  return w;
}

}  // namespace vd::assetgen
