// The asset tool on sound archives: listings, extraction to WAV files, packing from WAV
// files (ours and other programs'), names that must not leave the output folder, and
// the exit status and messages of failures.
//
// The archives are laid out here byte by byte, as the sound list's writer lays them out
// (the sound tests check that writer against the same layout), so that a packed archive
// can be compared with one the tool did not make.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "valdrune/test/ToolRunner.h"

namespace vd::test {
namespace {

using TJson = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

const std::string kTool = ASSETTOOL_BIN;

// Low byte first. Higher bits are dropped, so a negative number cast to uint32_t keeps its 16-bit
// two's complement form.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The bare characters, with neither a length nor an end mark; PutStr is the form with a length.
void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}
// The top byte is widened before its shift, as it would reach the sign bit of an int. The caller
// must make sure that four bytes follow at.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The 16-byte format record: tag, channels, rate, bytes per second, block size, bits. Stereo at 16
// bits and 44100 Hz gives a block of 2 * 2 = 4 bytes and 176400 bytes per second. The bits are
// rounded up to whole bytes, so a 4-bit mono sample counts as 1.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes f;
  const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  Put16(f, tag), Put16(f, channels), Put32(f, rate), Put32(f, rate * align), Put16(f, align),
      Put16(f, bits);
  return f;
}

// Repeatable bytes that wrap at 256: Samples(4, 1) is 1, 38, 75, 112. Different seeds give
// different data, so waves that were swapped between items would be noticed.
Bytes Samples(size_t n, uint8_t seed) {
  Bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed + 37 * i);
  return d;
}

// A chunk; `pad`: the zero byte RIFF asks for after an odd chunk.
Bytes Chunk(const std::string& tag, const Bytes& body, bool pad = true, int64_t length = -1) {
  Bytes c;
  PutText(c, tag);
  // A length of 0 or more replaces the true size, which is how the tests make damaged chunks; 64
  // bits let 0xFFFFFFFF be told from the default -1. The pad is never counted: a body of 5 bytes
  // says 5 and takes 6.
  Put32(c, static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(body.size())));
  c.insert(c.end(), body.begin(), body.end());
  if (pad && body.size() % 2) c.push_back(0);
  return c;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutText(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes f;
  PutText(f, "RIFF");
  // Counts "WAVE" and the chunks, but not the tag and the size field themselves. A 16-byte format
  // and 10 bytes of samples give 4 + 24 + 18 = 46.
  Put32(f, static_cast<uint32_t>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// The wave payload as the engine writes it: no pads, one zero byte at the end, counted
// in the RIFF size; nothing at all for a wave without format or samples.
Bytes Payload(const Bytes& format, const Bytes& data) {
  if (format.empty() || data.empty()) return {};
  Bytes p = Riff({Chunk("fmt ", format, false), Chunk("data", data, false)});
  p.push_back(0);
  // Riff has already written a size without the extra zero, so it is written again at offset 4.
  // With 16 format bytes and 5 samples the payload is 50 bytes long and its size field says 42.
  const uint32_t riffSize = static_cast<uint32_t>(p.size() - 8);
  std::memcpy(&p[4], &riffSize, 4);
  return p;
}

// One list of these serves twice: Archive lays it out as bytes, and the tests compare the tool's
// output with the same fields. Empty format or data means that no wave is stored.
struct TItem {
  std::string name;  // empty: not stored
  bool looped = false;
  int32_t maxPlayingCount = 0;
  Bytes format, data;
};

// The length is a single byte, so s may have at most 255 characters; Archive writes longer names
// in another form.
void PutStr(Bytes& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>(s.size()));
  PutText(b, s);
}

// A sound archive of `items`.
Bytes Archive(const std::string& resourceName, const std::vector<TItem>& items) {
  Bytes body;
  PutText(body, "TPF0");
  PutStr(body, "TWaveCollectionComponent");
  PutStr(body, "");
  PutStr(body, "List");
  body.push_back(14);  // Collection
  for (const TItem& item : items) {
    body.push_back(1);  // List: the item's properties
    // An unnamed item has no Name property at all, rather than one with an empty string.
    if (!item.name.empty()) {
      PutStr(body, "Name");
      // A length byte ends at 255, so longer names get a four-byte length. The name of 300 letters
      // in HostileItems takes this path.
      if (item.name.size() < 256) {
        body.push_back(6);  // String
        PutStr(body, item.name);
      } else {
        body.push_back(12);  // LString
        Put32(body, static_cast<uint32_t>(item.name.size()));
        PutText(body, item.name);
      }
    }
    PutStr(body, "Looped");
    // For a boolean the type byte is the value itself: 9 is true, 8 is false, and nothing follows.
    body.push_back(item.looped ? 9 : 8);
    PutStr(body, "MaxPlayingCount");
    const int32_t n = item.maxPlayingCount;
    // The narrowest type that holds the number must be chosen, or the archives would not match
    // byte for byte: 2 takes one byte, 300 takes two and 70000 takes four.
    if (n >= -128 && n <= 127) {
      body.push_back(2), body.push_back(static_cast<uint8_t>(n));
    } else if (n >= -32768 && n <= 32767) {
      body.push_back(3), Put16(body, static_cast<uint32_t>(n));
    } else {
      body.push_back(4), Put32(body, static_cast<uint32_t>(n));
    }
    PutStr(body, "Wave.WAVE");
    body.push_back(10);  // Binary
    const Bytes payload = Payload(item.format, item.data);
    // Written even when there is no wave, as four zero bytes. OneWaveArchive looks for exactly
    // that.
    Put32(body, static_cast<uint32_t>(payload.size()));
    body.insert(body.end(), payload.begin(), payload.end());
    // Ends this item's properties.
    body.push_back(0);
  }
  body.insert(body.end(), {0, 0, 0});  // ends of the collection, the properties, the children

  // The header is 10 bytes plus the name, with the body's size in its last four. For "BAD" that
  // makes 13 bytes and puts the size at offset 9, the two numbers OneWaveArchive relies on.
  Bytes a = {0xFF, 10, 0};
  PutText(a, resourceName);
  a.insert(a.end(), {0, 0x30, 0x10});
  Put32(a, static_cast<uint32_t>(body.size()));
  a.insert(a.end(), body.begin(), body.end());
  return a;
}

// An archive whose one item "X" holds `payload` as its wave, whatever it is.
Bytes OneWaveArchive(const Bytes& payload) {
  const Bytes a = Archive("BAD", {{"X", false, 0, {}, {}}});
  // The length byte 9, the nine letters and the type byte make 11 bytes, followed by the four
  // zeros of an empty payload's length. The explicit count and the separate zeros keep the search
  // text whole, as a plain C string would stop at a zero.
  const std::string empty = std::string("\x09Wave.WAVE\x0A", 11) + std::string(4, '\0');
  const auto at = std::search(a.begin(), a.end(), empty.begin(), empty.end()) - a.begin();
  Bytes b(a.begin(), a.begin() + at + 11);
  Put32(b, static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  // Goes on after the old four-byte length, at 11 + 4 = 15, so the marks that close the item and
  // the collection are kept.
  b.insert(b.end(), a.begin() + at + 15, a.end());
  // The body has grown by the payload, so the size in the header must be set again to match.
  const uint32_t size = static_cast<uint32_t>(b.size() - 13);  // after "BAD"'s header
  std::memcpy(&b[9], &size, 4);
  return b;
}

// Every kind of wave a sound archive may hold.
std::vector<TItem> SampleItems() {
  // 16 bytes of common fields, a two-byte count and the two bytes it counts make 20, the
  // formatBytes that the JSON test expects.
  Bytes adpcm = Fmt(2, 1, 22050, 4);
  Put16(adpcm, 2), Put16(adpcm, 0x01F4);  // the extended form: 2 extra bytes
  // The counts 0, 300 and 70000 need one, two and four bytes in the archive. The last item's
  // format record stops after the channel count.
  return {
      {"Arghh", false, 0, Fmt(1, 1, 22050, 16), Samples(10, 1)},
      {"Loop", true, 300, Fmt(1, 1, 11025, 8), Samples(5, 2)},  // odd: a pad byte in the file
      {"Stereo", false, 70000, Fmt(1, 2, 44100, 16), Samples(8, 3)},
      {"Adpcm", false, 1, adpcm, Samples(6, 4)},
      {"Empty", true, 2, {}, {}},
      {"", false, 0, Fmt(1, 1, 8000, 8), Samples(3, 5)},
      {"Short", false, 0, {1, 0, 1, 0}, Samples(2, 6)},
  };
}

// Names that no file may be called, and one of every byte class of the code page.
std::vector<TItem> HostileItems() {
  // Each item has its own seed, so the round trip would notice samples given to the wrong name.
  // The byte string is split after \xE9 because the letter e that follows would otherwise be read
  // as part of the hex number.
  const Bytes f = Fmt(1, 1, 8000, 8);
  return {
      {"../../escape", false, 0, f, Samples(4, 1)},
      {"/etc/passwd", false, 0, f, Samples(4, 2)},
      {"..", false, 0, f, Samples(4, 3)},
      {"a\\b\nc\x01:*?/..", false, 0, f, Samples(4, 4)},
      {"Dup", false, 0, f, Samples(4, 5)},
      {"Dup", false, 0, f, Samples(4, 6)},
      {"\xC9p\xE9"
       "e \x80\x81\x8D\x8F\x90\x9D",
       false, 0, f, Samples(4, 7)},
      {std::string(300, 'L'), false, 0, f, Samples(4, 8)},
  };
}

class SoundToolTest : public TToolTest {
 protected:
  // Returns the full path, so that a call can stand directly among the tool's arguments.
  std::string Save(const std::string& name, const Bytes& bytes) {
    WriteAll(Path(name), std::string(bytes.begin(), bytes.end()));
    return Path(name);
  }
  std::string SampleArchive() { return Save("snd1.dxw", Archive("SND1", SampleItems())); }
};

TEST_F(SoundToolTest, ListPrintsOneLinePerItem) {
  const TRun r = Run(kTool, {"list", SampleArchive()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "0 name=\"Arghh\" looped=no maxPlayingCount=0 wave=PCM 22050Hz 16-bit mono "
            "dataBytes=10\n"
            "1 name=\"Loop\" looped=yes maxPlayingCount=300 wave=PCM 11025Hz 8-bit mono "
            "dataBytes=5\n"
            "2 name=\"Stereo\" looped=no maxPlayingCount=70000 wave=PCM 44100Hz 16-bit stereo "
            "dataBytes=8\n"
            "3 name=\"Adpcm\" looped=no maxPlayingCount=1 wave=tag $0002 22050Hz 4-bit mono "
            "dataBytes=6\n"
            "4 name=\"Empty\" looped=yes maxPlayingCount=2 wave=none dataBytes=0\n"
            "5 name=\"\" looped=no maxPlayingCount=0 wave=PCM 8000Hz 8-bit mono dataBytes=3\n"
            "6 name=\"Short\" looped=no maxPlayingCount=0 wave=4-byte format record "
            "dataBytes=2\n");
}

TEST_F(SoundToolTest, JsonListingCarriesTheStoredSettingsAndTheFormat) {
  const TRun r = Run(kTool, {"list", "--json", SampleArchive()});
  ASSERT_EQ(r.status, 0) << r.err;
  const TJson listing = TJson::parse(r.out);
  EXPECT_EQ(listing.at("kind").get<std::string>(), "sounds");
  const auto& items = listing.at("items");
  const std::vector<TItem> want = SampleItems();
  ASSERT_EQ(items.size(), want.size());

  // Expected format fields per item; -1 stands for null.
  struct Row {
    // The ADPCM record has 20 bytes and not 16 because of its extra fields. The item without a
    // wave has null in the four format fields, but plain zeros for the two sizes.
    int64_t tag, channels, rate, bits, formatBytes, dataBytes;
  } rows[] = {
      {1, 1, 22050, 16, 16, 10}, {1, 1, 11025, 8, 16, 5}, {1, 2, 44100, 16, 16, 8},
      {2, 1, 22050, 4, 20, 6},   {-1, -1, -1, -1, 0, 0},  {1, 1, 8000, 8, 16, 3},
      {1, 1, -1, -1, 4, 2},  // a record too short for the rate and the sample size
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const TJson& o = items[i];
    EXPECT_EQ(o.at("index").get<int64_t>(), static_cast<int64_t>(i));
    EXPECT_EQ(o.at("name").get<std::string>(), want[i].name);
    EXPECT_EQ(o.at("looped").get<bool>(), want[i].looped);
    EXPECT_EQ(o.at("maxPlayingCount").get<int64_t>(), want[i].maxPlayingCount);
    // Null must be written out: a key that is absent fails the test here, and the -1 returned then
    // only keeps the later lookups from throwing.
    auto field = [&](const char* key) {
      EXPECT_TRUE(o.contains(key)) << key;
      return !o.contains(key) || o.at(key).is_null() ? -1 : o.at(key).get<int64_t>();
    };
    const Row& row = rows[i];
    EXPECT_EQ(field("formatTag"), row.tag) << i;
    EXPECT_EQ(field("channels"), row.channels) << i;
    EXPECT_EQ(field("samplesPerSec"), row.rate) << i;
    EXPECT_EQ(field("bitsPerSample"), row.bits) << i;
    EXPECT_EQ(field("formatBytes"), row.formatBytes) << i;
    EXPECT_EQ(field("dataBytes"), row.dataBytes) << i;
  }
}

// The bytes of a standard WAV file of `format` and `data`: every chunk padded to even.
Bytes StandardWav(const Bytes& format, const Bytes& data) {
  return Riff({Chunk("fmt ", format), Chunk("data", data)});
}

TEST_F(SoundToolTest, ExtractWritesStandardWavFilesThatOtherReadersOpen) {
  const TRun r = Run(kTool, {"extract", SampleArchive(), Path("out")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TJson manifest = TJson::parse(ReadAll(Path("out/manifest.json")));
  EXPECT_EQ(manifest.at("kind").get<std::string>(), "sounds");
  EXPECT_EQ(manifest.at("resourceName").get<std::string>(), "SND1");
  const auto& items = manifest.at("items");
  const std::vector<TItem> want = SampleItems();
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const TJson& o = items[i];
    EXPECT_EQ(o.at("name").get<std::string>(), want[i].name);
    EXPECT_EQ(o.at("looped").get<bool>(), want[i].looped);
    EXPECT_EQ(o.at("maxPlayingCount").get<int64_t>(), want[i].maxPlayingCount);
    ASSERT_TRUE(o.contains("file"));
    const TJson* file = &o.at("file");
    // The item without a wave still has its place in the manifest, with a null file, so that the
    // order and the settings of all items are kept.
    if (want[i].data.empty()) {
      EXPECT_TRUE(file->is_null()) << i;
      continue;
    }
    const Bytes wav = ReadBytes(Path("out/" + file->get<std::string>()));
    EXPECT_EQ(wav, StandardWav(want[i].format, want[i].data)) << i;
    // A RIFF size leaves out the eight bytes of the tag and the size field.
    EXPECT_EQ(Get32(wav, 4), wav.size() - 8);
    // An odd data chunk ends with its pad: then the file is the engine's own payload.
    if (want[i].data.size() % 2) {
      // For five samples both forms have the same 50 bytes: the pad of the standard file falls
      // where the engine puts its closing zero, and both sizes say 42.
      EXPECT_EQ(wav, Payload(want[i].format, want[i].data)) << i;
    }

    // Leaves out the ADPCM record of 20 bytes and the short one of 4; the checks below read the
    // record at offsets up to 14.
    if (want[i].format.size() != 16 || want[i].format[0] != 1) continue;  // PCM only below
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    // SDL acts as an independent reader here. The 1 makes it close rw itself, whether or not
    // loading succeeds; the sample buffer is ours to free.
    ASSERT_NE(SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length), nullptr) << i << SDL_GetError();
    EXPECT_EQ(spec.freq, static_cast<int>(Get32(want[i].format, 4))) << i;
    EXPECT_EQ(spec.channels, want[i].format[2]) << i;
    EXPECT_EQ(SDL_AUDIO_BITSIZE(spec.format), want[i].format[14]) << i;
    EXPECT_EQ(Bytes(buffer, buffer + length), want[i].data) << i;
    SDL_FreeWAV(buffer);
  }
  // The file names in the manifest are all the folder holds.
  std::set<std::string> written, named = {"manifest.json"};
  // Compared both ways: a file that the manifest does not name fails the test just like a named
  // file that was not written.
  for (const auto& e : std::filesystem::directory_iterator(Path("out")))
    written.insert(e.path().filename().string());
  for (const TJson& o : items)
    if (!o.at("file").is_null()) named.insert(o.at("file").get<std::string>());
  EXPECT_EQ(written, named);
}

TEST_F(SoundToolTest, ExtractThenPackGivesTheArchiveBackByteForByte) {
  const std::vector<Bytes> archives = {
      Archive("SND1", SampleItems()),
      Archive("WAVELIST", HostileItems()),
      Archive("EMPTY", {}),
  };
  for (const Bytes& archive : archives) {
    const std::string file = Save("in.dxw", archive);
    std::filesystem::remove_all(Path("x"));
    TRun r = Run(kTool, {"extract", file, Path("x")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(Path("back.dxw"));
    PlantLink("back.dxw");
    r = Run(kTool, {"pack", Path("back.dxw"), Path("x/manifest.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectLinkReplaced("back.dxw");
    EXPECT_EQ(ReadBytes(Path("back.dxw")), archive);
  }
}

// Waves the archive's writer would store as empty payloads: no WAV file for them.
TEST_F(SoundToolTest, WavesWithoutFormatOrSamplesGetNoFile) {
  const Bytes fmt = Fmt(1, 1, 8000, 8);
  const Bytes cases[] = {
      Riff({Chunk("data", Samples(4, 1))}),  // samples without a format record
      Riff({Chunk("fmt ", fmt), Chunk("data", {})}),
      Riff({Chunk("fmt ", fmt)}),
  };
  for (const Bytes& payload : cases) {
    const std::string file = Save("odd.dxw", OneWaveArchive(payload));
    std::filesystem::remove_all(Path("x"));
    const TRun r = Run(kTool, {"extract", file, Path("x")});
    ASSERT_EQ(r.status, 0) << r.err;
    const TJson manifest = TJson::parse(ReadAll(Path("x/manifest.json")));
    EXPECT_TRUE(manifest.at("items").at(0).at("file").is_null());
    // One entry, the manifest itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("x")),
                            std::filesystem::directory_iterator()),
              1);
  }
  // The samples without a format are still counted in the listing, although the item is shown as
  // having no wave.
  const TRun r = Run(kTool, {"list", Save("odd.dxw", OneWaveArchive(cases[0]))});
  EXPECT_EQ(r.out, "0 name=\"X\" looped=no maxPlayingCount=0 wave=none dataBytes=4\n");
}

TEST_F(SoundToolTest, HostileNamesStayInsideTheFolder) {
  const std::string file = Save("hostile.dxw", Archive("WAVELIST", HostileItems()));
  // Two folders deep on purpose: "../../escape" taken literally would land in the test's own
  // folder, where the recursive search below finds it.
  const std::string out = Path("deep/er");
  const TRun r = Run(kTool, {"extract", file, out});
  ASSERT_EQ(r.status, 0) << r.err;

  std::set<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // The archive under test lies in the same tree and is the one file allowed outside the output
    // folder.
    if (!e.is_regular_file() || e.path() == file) continue;
    EXPECT_EQ(e.path().parent_path(), std::filesystem::path(out)) << e.path();
    written.insert(e.path().filename().string());
  }
  // Joined to a folder as a path, an absolute name would replace the folder, so this place is
  // checked separately.
  EXPECT_FALSE(std::filesystem::exists("/etc/passwd.wav"));
  const TJson manifest = TJson::parse(ReadAll(out + "/manifest.json"));
  const auto& items = manifest.at("items");
  std::set<std::string> named;
  for (const TJson& o : items) {
    const std::string& name = o.at("file").get<std::string>();
    EXPECT_EQ(
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
        std::string::npos)
        << name;
    // Rules out "." and "..", which the allowed characters alone would let through, and hidden
    // files as well.
    EXPECT_NE(name[0], '.');
    named.insert(name);
  }
  // The set drops repeats, so equal sizes mean that the two items called "Dup" got different
  // files.
  EXPECT_EQ(named.size(), HostileItems().size()) << "file names are unique";
  named.insert("manifest.json");
  EXPECT_EQ(named, written);
  // The names themselves are kept whole in the manifest.
  EXPECT_EQ(items[0].at("name").get<std::string>(), "../../escape");
  // Byte 0x80 is the euro sign in the code page, while 81, 8D, 8F, 90 and 9D have no character
  // there and come out as the control codes of the same number. The round trip test depends on
  // their turning back into the same bytes.
  EXPECT_EQ(items[6].at("name").get<std::string>(),
            "\u00C9p\u00E9e \u20AC\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(items[7].at("name").get<std::string>(), std::string(300, 'L'));
}

TEST_F(SoundToolTest, PackReadsWavFilesOfOtherProgramsAndAHandWrittenManifest) {
  const Bytes fmt = Fmt(1, 1, 16000, 16);
  // An odd count, so the pad that follows in the file must not be taken for an eighth sample.
  const Bytes data = Samples(7, 9);  // odd
  const Bytes info = {'I', 'N', 'F', 'O', 'x'};
  // Extra chunks around the samples, odd chunks with their pads, the samples first.
  Save("extra.wav", Riff({Chunk("LIST", info), Chunk("fmt ", fmt), Chunk("fact", {7, 0, 0, 0}),
                          Chunk("data", data), Chunk("LIST", info)}));
  // The format follows the samples here, so a reader cannot count on having it when it meets the
  // data chunk.
  Save("datafirst.wav", Riff({Chunk("data", data), Chunk("fmt ", fmt)}));
  // An odd chunk whose writer left out the pad.
  Save("nopad.wav", Riff({Chunk("fmt ", fmt), Chunk("LIST", info, false), Chunk("data", data)}));
  // Has a format but no samples; it is expected below as an item without any wave, its format
  // dropped too.
  Save("silent.wav", Riff({Chunk("fmt ", fmt), Chunk("data", {})}));
  // The items try a full set of settings, a name and a file alone, a null file, and an empty
  // object, which must pack as an unnamed item with default settings.
  WriteAll(Path("m.json"), R"({"kind": "sounds", "items": [
      {"name": "Extra", "file": "extra.wav", "looped": true, "maxPlayingCount": -5},
      {"name": "DataFirst", "file": "datafirst.wav"},
      {"name": "NoPad", "file": "nopad.wav"},
      {"name": "Silent", "file": "silent.wav"},
      {"name": "None", "file": null},
      {}]})");
  TRun r = Run(kTool, {"pack", Path("hand.dxw"), Path("m.json")});
  ASSERT_EQ(r.status, 0) << r.err;

  // The same archive as one that held these waves from the start; a negative count is
  // kept as 0, as the sound list keeps it, and the resource name is the file's.
  EXPECT_EQ(ReadBytes(Path("hand.dxw")), Archive("HAND", {
                                                             {"Extra", true, 0, fmt, data},
                                                             {"DataFirst", false, 0, fmt, data},
                                                             {"NoPad", false, 0, fmt, data},
                                                             {"Silent", false, 0, {}, {}},
                                                             {"None", false, 0, {}, {}},
                                                             {"", false, 0, {}, {}},
                                                         }));
  r = Run(kTool, {"list", Path("hand.dxw")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("0 name=\"Extra\" looped=yes maxPlayingCount=0 "
                        "wave=PCM 16000Hz 16-bit mono dataBytes=7\n"))
      << r.out;
}

TEST_F(SoundToolTest, PackTakesSpeechFromEspeak) {
  // The shell returns a non-zero status when the command is not found, and the test is then
  // skipped instead of failed.
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "espeak-ng is not installed";
  ASSERT_EQ(std::system(("espeak-ng -w '" + Path("lord.wav") + "' 'My lord'").c_str()), 0);
  const Bytes wav = ReadBytes(Path("lord.wav"));
  // The shortest usual header: 12 bytes of RIFF and "WAVE", 24 of format chunk and 8 of data chunk
  // header, 44 in all. More than that means there are samples.
  ASSERT_GT(wav.size(), 44u);
  WriteAll(Path("m.json"),
           R"({"kind": "sounds", "resourceName": "SND1", "items": [
                 {"name": "My_Lord", "file": "lord.wav"}]})");
  TRun r = Run(kTool, {"pack", Path("speech.dxw"), Path("m.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run(kTool, {"list", "--json", Path("speech.dxw")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TJson item = TJson::parse(r.out).at("items").at(0);
  EXPECT_EQ(item.at("name").get<std::string>(), "My_Lord");
  EXPECT_EQ(item.at("formatTag").get<int64_t>(), 1);
  EXPECT_EQ(item.at("channels").get<int64_t>(), 1);
  EXPECT_EQ(item.at("bitsPerSample").get<int64_t>(), 16);
  EXPECT_GT(item.at("samplesPerSec").get<int64_t>(), 0);
  // A plain 44-byte header: everything after it is samples.
  EXPECT_EQ(item.at("dataBytes").get<int64_t>(), static_cast<int64_t>(wav.size() - 44));
  // Extracted, it is the very file espeak-ng wrote.
  r = Run(kTool, {"extract", Path("speech.dxw"), Path("x")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The name is the item's index in three digits and then its name. 16-bit mono samples are even
  // in number of bytes, so no pad is added and the files can be equal.
  EXPECT_EQ(ReadBytes(Path("x/000_My_Lord.wav")), wav);
}

TEST_F(SoundToolTest, DamagedArchivesExitWithTheReadersMessage) {
  const Bytes fmt = Fmt(1, 1, 8000, 8);
  Bytes reversed = Payload(fmt, Samples(4, 1));
  std::memcpy(reversed.data(), "FFIR", 4);
  Bytes longData = Payload(fmt, Samples(4, 1));
  longData[40] = 200;  // the "data" length, beyond the payload
  Bytes negative = Riff({Chunk("fmt ", fmt), Chunk("LIST", {}, true, 0x80000000u)});
  Save("reversed.dxw", OneWaveArchive(reversed));
  Save("long.dxw", OneWaveArchive(longData));
  Save("negative.dxw", OneWaveArchive(negative));
  Save("five.dxw", OneWaveArchive({'R', 'I', 'F', 'F', 0}));
  // An archive that ends inside its first wave.
  const Bytes whole = Archive("CUT", SampleItems());
  const std::string riff = "RIFF";
  const auto cut = std::search(whole.begin(), whole.end(), riff.begin(), riff.end()) + 20;
  Save("cut.dxw", Bytes(whole.begin(), cut));

  const std::string wrap =
      "Error reading TWaveCollectionComponent.List: Error reading TWaveCollectionItem.Wave.WAVE: ";
  struct Case {
    std::string file, message;
  } cases[] = {
      {"reversed.dxw", wrap + "Wave is invalid\n"},
      {"long.dxw", wrap + "Stream read error\n"},
      {"negative.dxw", wrap + "Wave is invalid\n"},
      {"five.dxw", wrap + "Stream read error\n"},
      {"cut.dxw", wrap + "Stream read error\n"},
      {"missing.dxw", "Cannot open file " + Path("missing.dxw") + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    for (const bool list : {true, false}) {
      const std::string command = list ? "list" : "extract";
      const TRun r = list ? Run(kTool, {"list", "--json", Path(c.file)})
                          : Run(kTool, {"extract", Path(c.file), Path("o")});
      EXPECT_EQ(r.status, 1) << command << " " << c.file;
      EXPECT_EQ(r.err, c.message) << command << " " << c.file;
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST_F(SoundToolTest, PackFailuresNameTheirCauseAndWriteNothing) {
  const Bytes fmt = Fmt(1, 1, 8000, 8);
  Save("good.wav", StandardWav(fmt, Samples(4, 1)));
  Save("streamed.wav", Riff({Chunk("fmt ", fmt), Chunk("data", Samples(4, 1), true, 0xFFFFFFFF)}));
  Save("truncated.wav", Riff({Chunk("fmt ", fmt), Chunk("data", Samples(4, 1), true, 4000)}));
  Save("nofmt.wav", Riff({Chunk("data", Samples(4, 1))}));
  WriteAll(Path("text.wav"), "hello, world");
  const std::string m = Path("m.json");
  auto one = [](const std::string& item) {
    return "{\"kind\": \"sounds\", \"items\": [" + item + "]}";
  };
  struct Case {
    std::string manifest, message;
  } cases[] = {
      {"{\"kind\": \"sounds\"}", m + ": the manifest has no \"items\"\n"},
      {one("{\"file\": \"good.wav\", \"volume\": 3}"),
       m + ": items[0]: unknown setting \"volume\"\n"},
      {one("{\"looped\": 1}"), m + ": items[0].looped must be true or false\n"},
      {one("{\"maxPlayingCount\": 2147483648}"),
       m + ": items[0].maxPlayingCount must be an integer from -2147483648 to 2147483647\n"},
      {one("{\"name\": \"\\u4e00\"}"),
       m + ": items[0].name holds a character the archive's code page lacks\n"},
      {one("{\"file\": 3}"), m + ": items[0].file must be a string\n"},
      {one("{\"file\": \"none.wav\"}"),
       "Cannot open file " + Path("none.wav") + ": No such file or directory\n"},
      {one("{\"file\": \"text.wav\"}"), Path("text.wav") + ": Wave is invalid\n"},
      {one("{\"file\": \"streamed.wav\"}"), Path("streamed.wav") + ": Wave is invalid\n"},
      {one("{\"file\": \"truncated.wav\"}"), Path("truncated.wav") + ": Stream read error\n"},
      {one("{\"file\": \"nofmt.wav\"}"),
       Path("nofmt.wav") + ": the file has samples but no \"fmt \" chunk\n"},
  };
  for (const Case& c : cases) {
    WriteAll(m, c.manifest);
    const TRun r = Run(kTool, {"pack", Path("out.dxw"), m});
    EXPECT_EQ(r.status, 1) << c.manifest;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dxw"))) << c.manifest;
  }
}

TEST_F(SoundToolTest, UsageErrorsExitWithTwo) {
  const std::string file = SampleArchive();
  // An option that is not taken, one file too many, no output folder, and no manifest.
  const TRun cases[] = {
      Run(kTool, {"list", "--decoded", file}),
      Run(kTool, {"list", file, file}),
      Run(kTool, {"extract", file}),
      Run(kTool, {"pack", file}),
  };
  for (const TRun& r : cases) {
    // 2 stands for a wrong command line, apart from the 1 that damaged archives and bad manifests
    // give.
    EXPECT_EQ(r.status, 2) << r.err;
    // Just the first line is fixed, so the rest of the usage text can change without breaking the
    // test.
    EXPECT_TRUE(r.err.starts_with("usage: assettool list [--json] FILE\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace vd::test
