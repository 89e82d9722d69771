// The "sounds" kind of the asset tool: sound archives (root TWaveCollectionComponent).
//
// Manifest of an extracted sound archive:
//   {"kind": "sounds", "resourceName": "WAVELIST", "items": [
//     {"name": "Arghh", "looped": false, "maxPlayingCount": 0, "file": "000_Arghh.wav"},
//     ...]}
// "file" is null for an item whose wave is empty (no format record or no samples: the
// archive stores such a wave as an empty payload). When packing, every setting may be
// left out (a new item's value is taken: no name, not looped, no playing limit, an empty
// wave) and "resourceName" defaults to the archive file's own name.
//
// Extracted waves are standard RIFF WAVE files: the format record and the samples exactly
// as stored, each chunk padded to an even length as RIFF asks, and the RIFF size the
// file's length minus 8. Packing reads WAV files with the engine's wave reader, so
// ordinary files from other programs (extra chunks such as "LIST" or "fact", chunks in
// any order, odd chunks with or without their pad byte) pack as well; the format record
// is stored unchanged, whatever format it names. Extracting, then packing, gives back
// the archive byte for byte. `--decoded` changes nothing here: a WAV file is already the
// plain form of a wave.
#include <cstdio>
#include <cstring>
#include <limits>

#include "tools/assettool/Archives.h"
#include "valdrune/dxsound/WaveFormat.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sounds/Wave.h"
#include "valdrune/stream/Resource.h"

namespace vd::tool {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes& out, const char (&tag)[5], const uint8_t* data, uint32_t size) {
  out.insert(out.end(), tag, tag + 4);
  Put32(out, size);
  if (size) out.insert(out.end(), data, data + size);
  if (size & 1) out.push_back(0);  // RIFF keeps every chunk at an even offset
}

// `wave` (which has a format record and samples) as a standard WAV file.
Bytes WavFile(const TWave& wave) {
  const auto formatSize = static_cast<uint32_t>(wave.FormatSize());
  const auto dataSize = static_cast<uint32_t>(wave.Size());
  const uint64_t riffSize = 4 + 8 + (formatSize + 1ull) / 2 * 2 + 8 + (dataSize + 1ull) / 2 * 2;
  if (riffSize > std::numeric_limits<uint32_t>::max()) throw EWriteError(msg::WriteError);
  Bytes out;
  out.reserve(static_cast<size_t>(riffSize + 8));
  const char riff[] = "RIFF";
  out.insert(out.end(), riff, riff + 4);
  Put32(out, static_cast<uint32_t>(riffSize));
  const char waveTag[] = "WAVE";
  out.insert(out.end(), waveTag, waveTag + 4);
  PutChunk(out, "fmt ", wave.Format(), formatSize);
  PutChunk(out, "data", wave.Data(), dataSize);
  return out;
}

bool HasWaveFile(const TWave& wave) {
  return wave.FormatSize() > 0 && wave.Size() > 0;
}

// The format record's fields, null where the record is too short to hold them.
struct TFormatFields {
  TJson FormatTag, Channels, SamplesPerSec, BitsPerSample;
};
TFormatFields FormatFields(const TWave& wave) {
  const TWaveFormat f = wave.FormatInfo();
  const int32_t n = wave.FormatSize();
  TFormatFields out;
  if (n >= 2) out.FormatTag = TJson(static_cast<int>(f.FormatTag));
  if (n >= 4) out.Channels = TJson(static_cast<int>(f.Channels));
  if (n >= 8) out.SamplesPerSec = TJson(f.SamplesPerSec);
  if (n >= 16) out.BitsPerSample = TJson(static_cast<int>(f.BitsPerSample));
  return out;
}

// "PCM 22050Hz 16-bit mono", "none" for a wave without a format record.
std::string FormatText(const TWave& wave) {
  const int32_t n = wave.FormatSize();
  if (n == 0) return "none";
  if (n < 16) return Format("%d-byte format record", {n});
  const TWaveFormat f = wave.FormatInfo();
  std::string text = f.FormatTag == WAVE_FORMAT_PCM
                         ? std::string("PCM")
                         : Format("tag $%.4X", {static_cast<int>(f.FormatTag)});
  text += Format(" %uHz %d-bit ", {f.SamplesPerSec, static_cast<int>(f.BitsPerSample)});
  if (f.Channels == 1) return text + "mono";
  if (f.Channels == 2) return text + "stereo";
  return text + Format("%d channels", {static_cast<int>(f.Channels)});
}

// --- list

void ListSounds(const std::string& file, bool json) {
  TWaveCollection list(nullptr);
  LoadArchive(file, list);

  TJson items = TJson::array();
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TWaveCollectionItem& item = *list.Items(i);
    const TWave& wave = *item.Wave();
    TFormatFields fields = FormatFields(wave);
    items.push_back({
        {"index", i},
        {"name", Cp1252ToUtf8Exact(item.Name())},
        {"looped", item.Looped()},
        {"maxPlayingCount", item.MaxPlayingCount()},
        {"formatTag", std::move(fields.FormatTag)},
        {"channels", std::move(fields.Channels)},
        {"samplesPerSec", std::move(fields.SamplesPerSec)},
        {"bitsPerSample", std::move(fields.BitsPerSample)},
        {"formatBytes", wave.FormatSize()},
        {"dataBytes", wave.Size()},
    });

    text += Format("%d name=%s looped=%s maxPlayingCount=%d wave=%s dataBytes=%d\n",
                   {i, JsonQuote(Cp1252ToUtf8Exact(item.Name())), item.Looped() ? "yes" : "no",
                    item.MaxPlayingCount(), FormatText(wave), wave.Size()});
  }
  if (!json) return PrintText(text);
  PrintText(DumpJson({{"kind", "sounds"}, {"items", std::move(items)}}));
}

// --- extract

void ExtractSounds(const std::string& file, TOutputFolder& dir, const TExtractOptions&) {
  TWaveCollection list(nullptr);
  const TArchiveHead head = LoadArchive(file, list);

  TJson items = TJson::array();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TWaveCollectionItem& item = *list.Items(i);
    TJson fileName;
    if (HasWaveFile(*item.Wave())) {
      // The name comes from the archive: ItemFileName keeps it inside `dir`.
      const std::string name = ItemFileName(i, item.Name(), ".wav");
      dir.Write(name, WavFile(*item.Wave()));
      fileName = name;
    }
    items.push_back({{"name", Cp1252ToUtf8Exact(item.Name())},
                     {"looped", item.Looped()},
                     {"maxPlayingCount", item.MaxPlayingCount()},
                     {"file", std::move(fileName)}});
  }

  dir.Write("manifest.json", DumpJson({{"kind", "sounds"},
                                       {"resourceName", Cp1252ToUtf8Exact(head.ResourceName)},
                                       {"items", std::move(items)}}));
}

// --- pack

// Warns when the sound device would refuse the wave's format: the archive still holds it,
// but the game fails to make its buffer.
void WarnIfUnplayable(const std::filesystem::path& path, const TWave& wave) {
  if (wave.FormatSize() == 0) return;
  TWaveFormatInfo info;
  std::string why = ParseWaveFormat(wave.Format(), wave.FormatSize(), info);
  if (!why.empty())
    std::fprintf(stderr, "assettool: warning: %s will not play: %s\n", path.string().c_str(),
                 why.c_str());
}

// Reads the WAV file at `path` into `wave`; failures name the file.
void ReadWavFile(const std::filesystem::path& path, TWave& wave) {
  TMemoryStream data(ReadFileBytes(path));
  try {
    wave.ReadData(data);
  } catch (const Exception& e) {
    throw Exception(Format("%s: %s", {path.string(), e.Message}));
  }
  // Samples without a format record would be dropped by the archive's writer unseen.
  if (wave.FormatSize() == 0 && wave.Size() > 0)
    throw Exception(Format("%s: the file has samples but no \"fmt \" chunk", {path.string()}));
}

void PackSounds(const std::string& file, const TJson& manifest,
                const std::filesystem::path& manifestDir) {
  std::string resourceName;
  if (const TJson* r = FindMember(manifest, "resourceName"))
    resourceName = Utf8ToCp1252(AsString(*r, "resourceName"), "resourceName");
  else
    resourceName = std::filesystem::path(file).stem().string();
  const TJson* items = FindMember(manifest, "items");
  if (!items) throw EJsonError("the manifest has no \"items\"");

  TWaveCollection list(nullptr);
  int32_t index = 0;
  for (const TJson& m : AsArray(*items, "items")) {
    const std::string what = Format("items[%d]", {index++});
    CheckSettings(m, what, {"name", "looped", "maxPlayingCount", "file"});

    TWaveCollectionItem* item = list.Add();
    if (const TJson* v = FindValue(m, "name"))
      item->SetName(Utf8ToCp1252(AsString(*v, what + ".name"), what + ".name"));
    if (const TJson* v = FindValue(m, "looped")) item->SetLooped(AsBool(*v, what + ".looped"));
    // A negative count is stored as 0, as the sound list does with it.
    if (const TJson* v = FindValue(m, "maxPlayingCount"))
      item->SetMaxPlayingCount(
          static_cast<int32_t>(AsInteger(*v, what + ".maxPlayingCount", INT32_MIN, INT32_MAX)));
    if (const TJson* v = FindValue(m, "file")) {
      const std::filesystem::path path = manifestDir / AsFileName(*v, what + ".file");
      ReadWavFile(path, *item->Wave());
      WarnIfUnplayable(path, *item->Wave());
    }
  }

  // Built whole in memory first, so that a failure leaves no partial archive behind.
  TMemoryStream archive;
  TWaveCollectionComponent carrier(nullptr);
  carrier.UseList(list);
  SaveComponentResource(archive, resourceName, &carrier);
  WriteFileBytes(file, archive.Bytes());
}

const bool kRegistered = RegisterArchiveKind(
    {"sounds", "TWaveCollectionComponent", ListSounds, ExtractSounds, PackSounds});

}  // namespace
}  // namespace vd::tool
