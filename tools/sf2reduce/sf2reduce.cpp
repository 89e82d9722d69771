// sf2reduce FONT.sf2 OUT.sf2 TUNE.mid...: writes OUT.sf2, the sound font cut down to what
// the tunes can sound (the browser build ships it instead of the full General MIDI font).
// Exit status 0 on success, 1 on an error (its message on stderr), 2 on a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundFontReduce.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw vd::sf2::ESoundFontError(path + ": cannot be read");
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sf2reduce FONT.sf2 OUT.sf2 TUNE.mid...\n");
    return 2;
  }
  std::string at;
  try {
    vd::sf2::TTuneUse use;
    for (int i = 3; i < argc; ++i) {
      at = argv[i];
      vd::sf2::ScanMidi(ReadFile(at), use);
    }
    at = argv[1];
    const std::vector<uint8_t> font = ReadFile(at);
    const vd::sf2::TReduced r = vd::sf2::ReduceSoundFont(font, use);
    at = argv[2];
    std::ofstream out(at, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(r.Bytes.data()),
              static_cast<std::streamsize>(r.Bytes.size()));
    if (!out.flush()) throw vd::sf2::ESoundFontError("cannot be written");
    std::printf("sf2reduce: %s: %d presets, %d instruments, %d samples; %zu of %zu bytes\n",
                argv[2], r.Presets, r.Instruments, r.Samples, r.Bytes.size(), font.size());
    return 0;
  } catch (const vd::sf2::ESoundFontError& e) {
    std::fprintf(stderr, "sf2reduce: %s: %s\n", at.c_str(), e.Message.c_str());
    return 1;
  }
}
