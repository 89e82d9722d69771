// The asset tool's manifests: the input is the text of a manifest, parsed and, when it
// names a kind, packed into an archive from the files beside it: a BMP, a PNG with
// transparent pixels and a WAV file, which the target writes into a folder of its own at
// start. A refusal must be one of the tool's own errors with a message; inputs whose
// strings name a file outside that folder (a '/' or "..") are only parsed, so that the
// target reads nothing else on the machine.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/Fuzz.h"
#include "tools/assettool/Archives.h"
#include "tools/assettool/Json.h"
#include "tools/assettool/Png.h"

using namespace vd;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 3 x 2 BMP of 24 bits.
Bytes SmallBmp() {
  Bytes b = {'B', 'M'};
  Put32(b, 54 + 24), Put32(b, 0), Put32(b, 54);
  Put32(b, 40), Put32(b, 3), Put32(b, 2), Put16(b, 1), Put16(b, 24), Put32(b, 0), Put32(b, 24);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int i = 0; i < 24; ++i) b.push_back(static_cast<uint8_t>(i * 37));
  return b;
}

// Four 16-bit mono samples at 8000 Hz.
Bytes SmallWav() {
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, 36 + 8);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16), Put16(b, 1), Put16(b, 1), Put32(b, 8000), Put32(b, 16000), Put16(b, 2),
      Put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, 8);
  for (int v : {0, 1000, -1000, 30000}) Put16(b, static_cast<uint32_t>(v) & 0xFFFF);
  return b;
}

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("fuzz_manifest_" + std::to_string(::getpid()));
    fs::create_directories(d);
    tool::WriteFileBytes(d / "a.bmp", SmallBmp());
    tool::TRgbaImage png{5, 4, std::vector<uint32_t>(20, 0xFF3060C0u)};
    png.Pixels[7] = 0;            // one transparent pixel
    png.Pixels[8] = 0x80FF0000u;  // one partly transparent
    tool::WriteFileBytes(d / "b.png", tool::WritePng(png));
    tool::WriteFileBytes(d / "c.wav", SmallWav());
    return d;
  }();
  return dir;
}

// True when a string anywhere in `j` could name a file outside the folder.
bool LeavesFolder(const tool::TJson& j) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    return s.find('/') != std::string::npos || s.find("..") != std::string::npos;
  }
  if (j.is_structured())
    for (const auto& v : j)
      if (LeavesFolder(v)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = Folder();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tool::TJson manifest;
  if (!fuzz::Guarded<tool::EJsonError>([&] { manifest = tool::ParseJson(text); })) return 0;
  // What was parsed prints and parses back as the same document.
  tool::TJson again;
  fuzz::Check(
      fuzz::Guarded<tool::EJsonError>([&] { again = tool::ParseJson(tool::DumpJson(manifest)); }),
      "a dumped manifest does not parse");
  fuzz::Check(again == manifest, "a dumped manifest parses as another document");
  if (LeavesFolder(manifest)) return 0;

  const tool::TJson* kind = tool::FindMember(manifest, "kind");
  const tool::TArchiveKind* k =
      kind && kind->is_string() ? tool::FindKindByName(kind->get<std::string>()) : nullptr;
  if (!k) return 0;
  // Every refusal is the tool's own error (the command prints its message): the manifest's
  // settings, the files it names, or what they hold.
  fuzz::Guarded<Exception>([&] { k->Pack((dir / "out.dxg").string(), manifest, dir); });
  return 0;
}
