// fuzz_seeds OUTDIR [RUNDIR]: writes the seed corpus of every fuzz target into
// OUTDIR/<target>/: small hand-made inputs that reach each path of the readers (every
// bit count and compression of a DIB, wave chunk orders, every property kind of a
// component stream, the image archive's worked example), and, when RUNDIR holds the
// demo's assets, the demo's archives and the pictures and waves inside them; and the
// fixtures of the regression tests; Tiled maps of every layer encoding, object shape and
// property type, nested groups, and the example game's map.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tools/MapFixture.h"
#include "tools/sf2reduce/SoundFontReduce.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/png/Png.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sounds/Wave.h"
#include "tests/sounds/OggFixture.h"
#include "valdrune/stream/Resource.h"
#include "valdrune/stream/TextForm.h"
#include "valdrune/stream/Writer.h"
#include "valdrune/test/StreamClasses.h"

using namespace vd;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before the first seed is made. Put joins the target directories to it, so a Put
// before that would write relative to the working directory.
fs::path g_out;
// Counts calls of Put, not distinct files: a second Put under the same target and name replaces
// the file and still adds one.
int g_written = 0;

// Creates the target directory on demand and truncates an existing file, so a rerun into the same
// OUTDIR refreshes its seeds in place. Files there under other names stay.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_written;
}
void Put(const std::string& target, const std::string& name, std::string_view text) {
  Put(target, name, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened yields an empty vector, not an error, which is why the callers test
// for existence or take the path from a directory listing.
Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Assembles little-endian records by chaining. Every integer goes through u8, which keeps only the
// low byte: u16(0x1234) appends 34 12, and higher bits passed along by u16 and u32 fall away
// there.
struct Builder {
  Bytes v;
  Builder& u8(uint32_t b) {
    v.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Builder& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  Builder& u32(uint32_t x) { return u16(x).u16(x >> 16); }
  Builder& raw(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Builder& raw(const Bytes& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  // The length prefix is a single byte, so `s` may have at most 255 characters. A longer one would
  // get a length reduced modulo 256 in front of its full text.
  Builder& str(std::string_view s) { return u8(static_cast<uint32_t>(s.size())).raw(s); }
};

// --- Pictures ------------------------------------------------------------------------

Bytes InfoHeader(int32_t w, int32_t h, uint32_t bits, uint32_t compression, uint32_t imageSize = 0,
                 uint32_t colorsUsed = 0) {
  // The 40 written first is the record's own size: 4 + 4 + 4 + 2 + 2 bytes up to the bit count,
  // then six 32-bit fields. A negative height goes through the unsigned cast unchanged in its
  // bits, so -2 is stored as FE FF FF FF and marks a top-down picture.
  Builder b;
  b.u32(40).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u16(1).u16(bits);
  b.u32(compression).u32(imageSize).u32(0).u32(0).u32(colorsUsed).u32(0);
  return b.v;
}

Bytes Palette(int n) {
  Builder b;
  // Four bytes per entry in the order blue, green, red, reserved. The products wrap at 256, entry
  // 100 being 44, 155, 188, but the green byte 255 - i keeps up to 256 entries distinct.
  for (int i = 0; i < n; ++i) b.u8(i * 3).u8(255 - i).u8(i * 7).u8(0);
  return b.v;
}

Bytes Rows(int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  // Rows are padded to whole 32-bit units: 5 pixels of 4 bits are 20 bits and take 4 bytes, 3
  // pixels of 24 bits are 72 bits and take 12.
  const int32_t rowBytes = ((w * bits + 31) / 32) * 4;
  Bytes b(static_cast<size_t>(rowBytes) * h, 0);
  // A linear congruential sequence from a fixed seed, so a rerun gives identical files. Padding
  // bytes get noise too, and `h` must already be positive.
  for (auto& x : b) x = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

// Stored forms (a picture's data after its class name) of every kind the reader knows.
std::vector<std::pair<std::string, Bytes>> StoredForms() {
  // The order matters to PictureSeeds: it takes forms[3], the 24-bit picture, by position, and
  // derives the item settings from the index. Insert new forms with that in mind, or append them.
  std::vector<std::pair<std::string, Bytes>> forms;
  auto plain = [&](const std::string& name, int32_t w, int32_t h, uint32_t bits, int colours) {
    Builder b;
    // The bit count doubles as the noise seed, so "24bit" and "24bit-topdown" hold the same pixel
    // bytes and differ only in the sign of the height.
    b.raw(InfoHeader(w, h, bits, 0)).raw(Palette(colours)).raw(Rows(w, h < 0 ? -h : h, bits, bits));
    forms.emplace_back(name, b.v);
  };
  plain("1bit", 2, 1, 1, 2);
  plain("4bit", 5, 3, 4, 16);
  plain("8bit", 7, 4, 8, 256);
  plain("24bit", 3, 2, 24, 0);
  plain("24bit-topdown", 3, -2, 24, 0);
  plain("32bit", 4, 3, 32, 0);
  plain("16bit-555", 5, 2, 16, 0);
  {
    Builder b;
    // Compression 3 means that three colour masks follow the header, here 5 bits of red, 6 of
    // green and 5 of blue. Without them 16-bit pixels are read as 5-5-5, as in the form before.
    b.raw(InfoHeader(6, 2, 16, 3)).u32(0xF800).u32(0x07E0).u32(0x001F).raw(Rows(6, 2, 16, 5));
    forms.emplace_back("16bit-565", b.v);
  }
  {
    Builder b;
    b.raw(InfoHeader(2, 2, 32, 3)).u32(0xFF0000).u32(0xFF00).u32(0xFF).raw(Rows(2, 2, 32, 6));
    forms.emplace_back("32bit-bitfields", b.v);
  }
  {
    Builder b;  // 8 bits, colours used 3
    // With colours used at 3 the palette is 12 bytes, not 1024. The row bytes are not held to 0..2
    // (the first is 108), so the picture also carries indexes past its palette.
    b.raw(InfoHeader(3, 3, 8, 0, 0, 3)).raw(Palette(3)).raw(Rows(3, 3, 8, 7));
    forms.emplace_back("8bit-3colours", b.v);
  }
  {
    Builder b;  // core header, 3-byte palette entries
    // The old header is 12 bytes with 16-bit width and height, and it has no compression or colour
    // count, so an 8-bit picture must bring all 256 entries.
    b.u32(12).u16(4).u16(2).u16(1).u16(8);
    for (int i = 0; i < 256; ++i) b.u8(i).u8(i / 2).u8(255 - i);
    b.raw(Rows(4, 2, 8, 8));
    forms.emplace_back("core-8bit", b.v);
  }
  {
    // RLE8: encoded run, delta, absolute run of 3 (padded), end of line, end of picture.
    const Bytes rle = {4, 1, 0, 2, 2, 0, 2, 7, 0, 3, 9, 8, 7, 0, 0, 0, 5, 3, 0, 1};
    Builder b;
    // The image size has to be the length of the code stream, 20 bytes here, because compressed
    // data has no length that follows from width and height.
    b.raw(InfoHeader(10, 2, 8, 1, static_cast<uint32_t>(rle.size()))).raw(Palette(256)).raw(rle);
    forms.emplace_back("rle8", b.v);
  }
  {
    // RLE4: encoded run of 3 (0x12), absolute run of 4, end of line, delta, end of picture.
    const Bytes rle = {3, 0x12, 0, 4, 0x34, 0x56, 0, 0, 0, 2, 1, 1, 2, 0xAB, 0, 1};
    Builder b;
    // The run 3, 0x12 alternates its two nibbles and gives pixels 1, 2, 1. The absolute run's 4
    // pixels fill two bytes, already an even count, so no pad follows. After the end of line, the
    // delta of 1, 1 moves on to column 1 of the third row, leaving the second without pixels.
    b.raw(InfoHeader(9, 3, 4, 2, static_cast<uint32_t>(rle.size()))).raw(Palette(16)).raw(rle);
    forms.emplace_back("rle4", b.v);
  }
  return forms;
}

std::unique_ptr<TDIB> ReadDIB(const Bytes& stored) {
  auto dib = std::make_unique<TDIB>();
  TMemoryStream s(stored);
  dib->ReadStoredForm(s);
  return dib;
}

Bytes JpegOf(int32_t w, int32_t h, const TJpegEncodeOptions& o) {
  // The buffer has one byte per pixel for grey and three otherwise, so its size and the encoder's
  // reading of it both hang on o.Grayscale.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * (o.Grayscale ? 1 : 3));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + i / 5);
  return EncodeJpeg(w, h, px.data(), o);
}

Bytes Archive(TPictureCollection& list, std::string_view name) {
  TMemoryStream s;
  SavePictureArchive(s, list, name);
  return s.Bytes();
}

// The image archive of the worked example: one item "Dot", a 2 x 1 1-bit picture.
Bytes WorkedExample() {
  // Written byte by byte instead of through SavePictureArchive, so the seed does not change with
  // the writer. The parts are built from the inside out because the picture and the body are each
  // preceded by their finished length.
  Builder item;
  item.str("Name").u8(6).str("Dot");
  item.str("PatternHeight").u8(2).u8(0).str("PatternWidth").u8(2).u8(0);
  Builder pic;
  // The picture is 57 bytes: 5 for the class name, 40 of header, 8 of palette (black, white) and
  // one 4-byte row. That row starts with 0x80, the bits 1 and 0, so the left pixel is white and
  // the right one black.
  pic.str("TDIB").raw(InfoHeader(2, 1, 1, 0, 4)).u32(0).u32(0x00FFFFFF).u32(0x80);
  item.str("Picture.Data").u8(10).u32(static_cast<uint32_t>(pic.v.size())).raw(pic.v);
  item.str("SystemMemory").u8(8).str("Transparent").u8(9);
  item.str("TransparentColor").u8(7).str("clBlack");
  Builder body;
  body.raw("TPF0").str("TPictureCollectionComponent").str("");
  // The four closing zeros end, in turn, the item's properties, the collection, the component's
  // properties and its list of children.
  body.str("List").u8(14).u8(1).raw(item.v).u8(0).u8(0).u8(0).u8(0);
  Builder all;
  // A resource header: the marker 0xFF with the numeric type 10, the zero-terminated name and the
  // flags, followed by the length of the component stream.
  all.u8(0xFF).u16(10).raw("EXAMPLE").u8(0).u16(0x1030);
  all.u32(static_cast<uint32_t>(body.v.size())).raw(body.v);
  return all.v;
}

void PictureSeeds() {
  const auto forms = StoredForms();
  for (const auto& [name, bytes] : forms) Put("dib", name, bytes);

  Put("image_archive", "worked-example", WorkedExample());

  // One archive per stored form, with different cutting and keys, and one with them all.
  TPictureCollection all;
  int n = 0;
  for (const auto& [name, bytes] : forms) {
    TPictureCollection one;
    for (TPictureCollection* list : {&one, &all}) {
      TPictureCollectionItem* item = list->Add();
      item->SetName(name);
      item->Picture()->SetGraphic(ReadDIB(bytes));
      item->PatternWidth = n % 3;
      item->PatternHeight = n % 2;
      item->SkipWidth = n % 4 == 3 ? 1 : 0;
      item->SkipHeight = n % 5 == 4 ? 1 : 0;
      item->SystemMemory = n % 2 == 1;
      item->Transparent = n % 3 != 2;
      item->SetTransparentColor(n % 2 ? static_cast<TColor>(0x00FF00FF)
                                      : static_cast<TColor>(0x00123456));
    }
    Put("image_archive", "item-" + name, Archive(one, "SEED"));
    ++n;
  }
  {
    // Other graphic classes: a BMP file, a JPEG picture, a class the reader knows by name
    // only, and a long item name (LString).
    TPictureCollectionItem* bmp = all.Add();
    bmp->SetName(std::string(300, 'B'));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->DIB().CopyFrom(ReadDIB(forms[3].second).get());
    bmp->Picture()->SetGraphic(std::move(bitmap));
    TPictureCollectionItem* jpg = all.Add();
    jpg->SetName("jpeg");
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromBytes(JpegOf(8, 8, {}));
    jpg->Picture()->SetGraphic(std::move(jpeg));
    jpg->PatternWidth = 4;
    jpg->PatternHeight = 4;
  }
  Put("image_archive", "all-kinds", Archive(all, "ALL"));
  TPictureCollection empty;
  Put("image_archive", "no-items", Archive(empty, "EMPTY"));

  // PNG pictures: with alpha of every level, opaque, one pixel; and one in an archive.
  TArgbImage glow{17, 9, {}};
  for (int32_t i = 0; i < 17 * 9; ++i)
    glow.Pixels.push_back(static_cast<uint32_t>(i * 7) << 24 | static_cast<uint32_t>(i * 0x010203));
  TArgbImage opaque = glow;
  for (uint32_t& p : opaque.Pixels) p |= 0xFF000000u;
  Put("png", "alpha", EncodePng(glow));
  Put("png", "opaque", EncodePng(opaque));
  Put("png", "one-pixel", EncodePng(TArgbImage{1, 1, {0x80FF8000u}}));
  {
    TPictureCollection withPng;
    TPictureCollectionItem* item = withPng.Add();
    item->SetName("glow");
    auto png = std::make_unique<TPngImage>();
    png->Assign(glow);
    item->Picture()->SetGraphic(std::move(png));
    item->PatternWidth = 8;
    item->PatternHeight = 4;
    Put("image_archive", "png-item", Archive(withPng, "PNG"));
  }

  Put("jpeg", "baseline", JpegOf(16, 16, {}));
  Put("jpeg", "grey", JpegOf(9, 7, {.Quality = 50, .Grayscale = true}));
  Put("jpeg", "progressive", JpegOf(17, 13, {.Quality = 75, .Progressive = true}));
  Put("jpeg", "low-quality", JpegOf(33, 8, {.Quality = 5}));
}

// --- Sounds --------------------------------------------------------------------------

Bytes Payload(const TWave& w) {
  TMemoryStream s;
  w.WriteData(s);
  return s.Bytes();
}

void FillWave(TWave& w, uint32_t rate, uint16_t bits, uint16_t channels, int32_t frames) {
  w.SetPCMFormat(rate, bits, channels);
  // The size is in bytes: 300 frames of 16-bit mono are 600, 256 frames of 16-bit stereo 1024. It
  // must be set before the loop, which runs to w.Size().
  w.SetSize(frames * channels * (bits / 8));
  for (int32_t i = 0; i < w.Size(); ++i) w.Data()[i] = static_cast<uint8_t>(i * 13 + (i >> 3));
}

void SoundSeeds() {
  struct Kind {
    const char* name;
    uint32_t rate;
    uint16_t bits, channels;
    int32_t frames;
  };
  const Kind kinds[] = {{"pcm16-mono-22050", 22050, 16, 1, 300},
                        {"pcm8-mono-11025", 11025, 8, 1, 200},
                        {"pcm16-stereo-44100", 44100, 16, 2, 256},
                        {"pcm8-stereo-8000", 8000, 8, 2, 64}};
  TWaveCollection list(nullptr);
  int n = 0;
  for (const Kind& k : kinds) {
    TWave w;
    FillWave(w, k.rate, k.bits, k.channels, k.frames);
    Put("wave", k.name, Payload(w));
    TWaveCollectionItem* item = list.Add();
    item->SetName(k.name);
    item->SetLooped(n == 2);
    item->SetMaxPlayingCount(n);
    // `w` ends with this pass while the list is saved after the loop, so this relies on SetWave
    // not holding on to the pointer.
    item->SetWave(&w);
    ++n;
  }
  // Makes a fifth item, whose wave has never been given a format or data.
  list.Add()->SetName("silent");  // an empty wave
  {
    TMemoryStream s;
    list.SaveToStream(s);
    Put("sound_archive", "four-kinds", s.Bytes());
  }
  {
    TWaveCollection one(nullptr);
    TWaveCollectionItem* item = one.Add();
    TWave w;
    FillWave(w, 22050, 16, 1, 50);
    item->SetWave(&w);
    TMemoryStream s;
    one.SaveToStream(s);
    Put("sound_archive", "one-unnamed", s.Bytes());
  }

  // Hand-made payloads: an extra chunk, the data before the format, an odd chunk with its
  // pad byte, and the extended format record.
  const Bytes fmt16 = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};
  auto riff = [](const Builder& chunks) {
    Builder b;
    // The RIFF size counts the word "WAVE" and the chunks but not its own 8 bytes, hence the + 4.
    b.raw("RIFF").u32(static_cast<uint32_t>(chunks.v.size() + 4)).raw("WAVE").raw(chunks.v);
    return b.v;
  };
  Builder fact;
  fact.raw("fmt ").u32(16).raw(fmt16).raw("fact").u32(4).u32(500);
  // The closing zero lies outside the data chunk's stated 8 bytes, yet riff counts it: 24 + 12 +
  // 17 bytes of chunks give a RIFF size of 57.
  fact.raw("data").u32(8).raw(Bytes(8, 0x40)).u8(0);
  Put("wave", "fact-chunk", riff(fact));
  Builder reversed;
  // The samples come before the format that says how to read them, so a reader cannot assume that
  // it knows the format on meeting "data".
  reversed.raw("data").u32(6).raw(Bytes(6, 0x11)).raw("fmt ").u32(16).raw(fmt16);
  Put("wave", "data-first", riff(reversed));
  Builder odd;
  // A chunk's length leaves out its pad byte: "abc" says 3 but takes 4, and "data" starts at an
  // even offset. A reader that steps by the bare length would be one byte off.
  odd.raw("fmt ").u32(16).raw(fmt16).raw("LIST").u32(3).raw("abc").u8(0);
  odd.raw("data").u32(4).raw(Bytes(4, 0x7F)).u8(0);
  Put("wave", "odd-chunk", riff(odd));
  Builder ext;
  // 18 bytes are the plain format record plus a 16-bit count of extra bytes, here 0.
  ext.raw("fmt ").u32(18).raw(fmt16).u16(0).raw("data").u32(2).u16(0x1234).u8(0);
  Put("wave", "extended-format", riff(ext));
  Put("wave", "empty", Bytes{});
}

// Ogg Vorbis files of one and two channels, short and of several pages.
void OggSeeds() {
  Put("ogg", "mono-8000", test::EncodeOgg(1, 8000, 800));
  Put("ogg", "stereo-22050", test::EncodeOgg(2, 22050, 5000));
  Put("ogg", "mono-44100-long", test::EncodeOgg(1, 44100, 44100, 1000.0));
}

// --- Component streams ---------------------------------------------------------------

void StreamSeeds(const fs::path& source) {
  test::RegisterStreamTestClasses();
  Bytes bare, resource;
  {
    test::TFoo foo;
    test::MakeRich(foo);
    TMemoryStream s;
    TWriter w(s);
    w.WriteRootComponent(&foo);
    w.FlushBuffer();
    bare = s.Bytes();
    TMemoryStream r;
    SaveComponentResource(r, "RICH", &foo);
    resource = r.Bytes();
  }
  Put("stream", "rich", bare);
  Put("stream", "rich-resource", resource);
  {
    test::TFoo plain;
    TMemoryStream s;
    TWriter w(s);
    w.WriteRootComponent(&plain);
    w.FlushBuffer();
    Put("stream", "plain", s.Bytes());
  }
  TMemoryStream in(bare);
  const std::string text = ObjectBinaryToText(in);
  Put("textform", "rich.txt", text);
  Put("textform", "rich.bin", bare);
  Put("textform", "rich-resource.bin", resource);
  Put("textform", "values.txt",
      "object Main: TFoo\n  Ratio = -1.5E+003\n  S = 12.5s\n  C = 3.25c\n  D = 44000.5d\n"
      "  Text = 'it''s' + #233\n    'more'\n  W = #9731'snow'\n  Parts = [ptHead, ptLegs]\n"
      "  L = (1 $FF 'a' nil)\n  B = {00 01 FE\n    FF}\n  List = <\n    item [3]\n      Value = 1\n"
      "    end>\n  inherited Child: TWidget [2]\n  end\nend\n");
  // Every spelling of a floating-point value: infinities, NaNs with and without a payload,
  // each width's suffix, the extremes, a tie and more digits than any width holds.
  Put("textform", "floats.txt",
      "object Main: TFoo\n  Ratio = +INF\n  S = -INFs\n  C = 922337203685477.5807c\n"
      "  D = +NAN($8000000000001)d\n  Ratio = +NAN($4000000000000001)\n  Ratio = -NAN($1)\n  S = "
      "+NANs\n  D = -NANd\n"
      "  Ratio = 1E+9999\n  D = 4.9406564584124654E-324d\n  S = 1.0000000596046448s\n"
      "  D = 2.5000000000000000000000000000000000000000000000000000000000000000000001d\n"
      "  Ratio = -1.18973149535723176502E+4932\nend\n");

  // The game's stored settings: real forms with many classes the fuzz registry lacks.
  const fs::path dfm = source / "game" / "Unit1.dfm";
  if (fs::exists(dfm)) {
    const Bytes t = ReadFile(dfm);
    Put("textform", "Unit1.dfm", t);
    TMemoryStream out;
    ObjectTextToBinary(std::string_view(reinterpret_cast<const char*>(t.data()), t.size()), out);
    Put("stream", "Unit1.bin", out.Bytes());
  }
}

// --- Inputs that once broke a reader --------------------------------------------------

// The fixtures of the regression tests, each to the target whose reader it broke (told
// by its extension), so that every campaign starts from them.
void RegressionSeeds(const fs::path& source) {
  const fs::path dir = source / "tests" / "regressions";
  if (!fs::is_directory(dir)) return;
  const std::pair<const char*, const char*> targets[] = {
      {".dxg", "image_archive"}, {".dxw", "sound_archive"}, {".dib", "dib"},   {".wav", "wave"},
      {".dfm", "textform"},      {".jpg", "jpeg"},          {".bin", "stream"}};
  // Extensions are compared exactly, case included, and a file with none of those listed is passed
  // over. A fixture x.dib becomes dib/regression-x.dib, the prefix keeping it apart from the
  // generated names.
  for (const auto& entry : fs::directory_iterator(dir))
    for (const auto& [ext, target] : targets)
      if (entry.path().extension() == ext)
        Put(target, "regression-" + entry.path().filename().string(), ReadFile(entry.path()));
}

// --- Tiled maps ----------------------------------------------------------------------

// The map and its tileset file joined as the target splits them: at the first NUL.
void PutMap(const std::string& name, const std::string& tmx, const std::string& tsx) {
  Bytes b(tmx.begin(), tmx.end());
  b.push_back(0);
  b.insert(b.end(), tsx.begin(), tsx.end());
  Put("tiled_map", name, b);
}

void TiledSeeds(const fs::path& source) {
  const std::string tsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="Terrain" tilewidth="16" tileheight="16" spacing="1" margin="2" tilecount="8" columns="4">
 <properties><property name="season" value="spring"/></properties>
 <image source="tiles.png" width="71" height="37" trans="ff00ff"/>
 <tile id="2" type="wall"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="5" class="water"><properties><property name="depth" type="float" value="2.5"/></properties></tile>
</tileset>
)";
  Bytes raw;
  for (uint32_t g : {1u, 2u, 3u, 0u, 5u, 6u, 7u, 8u})
    for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(g >> (8 * i)));
  const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" renderorder="right-down" width="4" height="2" tilewidth="16" tileheight="16" infinite="0">
 <properties>
  <property name="title" value="Seed"/>
  <property name="gems" type="int" value="3"/>
  <property name="speed" type="float" value="1.5"/>
  <property name="night" type="bool" value="false"/>
  <property name="tint" type="color" value="#80ff0000"/>
  <property name="music" type="file" value="music/a.mid"/>
  <property name="boss" type="object" value="2"/>
  <property name="story">two
lines</property>
 </properties>
 <tileset firstgid="1" source="t.tsx"/>
 <tileset firstgid="9" name="Inline" tilewidth="16" tileheight="16"><image source="more.png" width="32" height="32"/></tileset>
)";
  const std::string layers[] = {
      R"(<data encoding="csv">1,2,3,0,5,6,7,8</data>)",
      R"(<data encoding="base64">)" + test::Base64(raw) + "</data>",
      R"(<data encoding="base64" compression="zlib">)" + test::Base64(test::Deflate(raw, false)) +
          "</data>",
      R"(<data encoding="base64" compression="gzip">)" + test::Base64(test::Deflate(raw, true)) +
          "</data>",
      R"(<data><tile gid="1"/><tile gid="2"/><tile gid="3"/><tile/><tile gid="5"/><tile gid="6"/><tile gid="7"/><tile gid="8"/></data>)"};
  const std::string objects = R"( <objectgroup id="7" name="Things" class="spawns" visible="1">
  <properties><property name="z" type="int" value="4"/></properties>
  <object id="1" name="Start" type="spawn" x="16" y="16"><point/></object>
  <object id="2" name="Gem" class="gem" x="40" y="8" width="16" height="16" gid="3" rotation="90"><properties><property name="value" type="int" value="10"/></properties></object>
  <object id="3" name="Pond" x="0" y="0" width="10" height="5"><ellipse/></object>
  <object id="4" x="1" y="2"><polygon points="0,0 10,0 10,10"/></object>
  <object id="5" x="1" y="2" visible="0"><polyline points="0,0 5.5,-3"/></object>
  <object id="6" x="1" y="2" width="50" height="20"><text wrap="1">Hello</text></object>
 </objectgroup>
)";
  for (size_t i = 0; i < std::size(layers); ++i)
    PutMap("encoding-" + std::to_string(i),
           head + " <layer id=\"1\" name=\"Ground\" width=\"4\" height=\"2\">" + layers[i] +
               "</layer>\n" + objects + "</map>\n",
           tsx);
  // Groups inside groups, with layers and objects at several depths.
  PutMap("groups",
         head +
             " <group id=\"2\" name=\"Outer\"><properties><property name=\"p\" value=\"1\"/>"
             "</properties>\n <layer id=\"1\" name=\"A\" width=\"4\" height=\"2\">" +
             layers[0] + "</layer>\n <group id=\"3\" name=\"Inner\" visible=\"0\">\n" + objects +
             " <group id=\"4\" name=\"Empty\"/></group></group>\n <layer id=\"5\" name=\"B\" "
             "width=\"4\" height=\"2\">" +
             layers[2] + "</layer>\n</map>\n",
         tsx);
  // The example game's map as Tiled wrote it.
  const fs::path walk = source / "examples" / "walk";
  if (fs::exists(walk / "walk.tmx")) {
    const Bytes tmx = ReadFile(walk / "walk.tmx"), set = ReadFile(walk / "tiles.tsx");
    std::string text(tmx.begin(), tmx.end());
    const size_t at = text.find("source=\"tiles.tsx\"");
    if (at != std::string::npos) text.replace(at, 18, "source=\"t.tsx\"");
    PutMap("walk", text, std::string(set.begin(), set.end()));
  }
}

// --- The demo's assets ---------------------------------------------------------------

// The sound font reducer's: the demo's tune, and the General MIDI font reduced for it.
void SoundFontSeeds(const fs::path& run) {
  const fs::path tune = run / "SFX" / "Track3.mid", font = "/usr/share/sounds/sf2/default-GM.sf2";
  if (!fs::exists(tune)) return;
  Bytes midi = ReadFile(tune);
  midi.insert(midi.begin(), 0);
  Put("sf2reduce", "Track3.mid", midi);
  if (!fs::exists(font)) return;
  sf2::TTuneUse use;
  sf2::ScanMidi(Bytes(midi.begin() + 1, midi.end()), use);
  Bytes reduced = sf2::ReduceSoundFont(ReadFile(font), use).Bytes;
  reduced.insert(reduced.begin(), 1);
  Put("sf2reduce", "Track3.sf2", reduced);
}

void DemoSeeds(const fs::path& run) {
  SoundFontSeeds(run);
  for (const char* name : {"Anim.DXG", "Curseurs.DXG"}) {
    const fs::path p = run / name;
    if (!fs::exists(p)) continue;
    Put("image_archive", name, ReadFile(p));
    TPictureCollection list;
    list.LoadFromFile(p.string());
    for (int32_t i = 0; i < list.Count(); ++i)
      if (auto* dib = dynamic_cast<TDIB*>(list.Items(i)->Picture()->Graphic())) {
        TMemoryStream s;
        dib->WriteStoredForm(s);
        Put("dib", std::string(name) + "-" + std::to_string(i), s.Bytes());
      }
  }
  if (const fs::path p = run / "SND1.dxw"; fs::exists(p)) {
    Put("sound_archive", "SND1.dxw", ReadFile(p));
    TWaveCollection list(nullptr);
    list.LoadFromFile(p.string());
    // The shortest voices only: long samples make slow seeds.
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list.Items(i)->Wave()->Size() < 64 * 1024)
        Put("wave", "SND1-" + std::to_string(i), Payload(*list.Items(i)->Wave()));
  }
  if (const fs::path p = run / "SidePanel.jpg"; fs::exists(p))
    Put("jpeg", "SidePanel.jpg", ReadFile(p));
}

}  // namespace

// Manifests naming the files the manifest target writes beside them (a.bmp, b.png, c.wav),
// with every setting; and layouts of the contact sheet near the limits of its numbers.
void ToolSeeds() {
  Put("manifest", "images",
      R"({"kind": "images", "resourceName": "SEED", "items": [
  {"name": "Dot", "patternWidth": 1, "patternHeight": 2, "skipWidth": 1, "skipHeight": -1,
   "systemMemory": true, "transparent": true, "transparentColor": 65793,
   "pictureClass": "TDIB", "file": "a.bmp"},
  {"name": "Hero", "file": "b.png", "patternWidth": 2, "bitCount": 16},
  {"name": "Sky", "file": "b.png", "transparentColor": "clFuchsia", "transparent": false},
  {"name": "Bitmap", "pictureClass": "TBitmap", "file": "a.bmp"},
  {"name": "None", "pictureClass": null}, {"name": "Empty"}, {"pictureClass": "TDIB"}]}
)");
  Put("manifest", "sounds",
      R"({"kind": "sounds", "items": [{"name": "Arghh", "looped": true, "maxPlayingCount": 3,
  "file": "c.wav"}, {"name": "Nothing"}]})");
  Put("manifest", "errors",
      "{\"kind\": \"images\", \"items\": [{\"name\": \"\\u00e9\\u4e00\", \"file\": "
      "\"a.bmp\\u0000\","
      " \"skipWidth\": 2147483648, \"bitCount\": 15, \"unknown\": [[[[{}]]]]}]}");
  Put("manifest", "not-json", "{\"kind\": \"images\",\n \"items\": [}");

  // Layout inputs: line height and label width, then per item the picture's and pattern's
  // sides, the skips (all 32-bit) and the title width (16-bit).
  const auto layout = [](std::initializer_list<std::array<int32_t, 7>> items) {
    Builder b;
    b.u8(14).u8(24);
    for (const auto& it : items) {
      for (int i = 0; i < 6; ++i) b.u32(static_cast<uint32_t>(it[static_cast<size_t>(i)]));
      b.u8(static_cast<uint32_t>(it[6]) & 0xFF).u8(static_cast<uint32_t>(it[6]) >> 8);
    }
    return b.v;
  };
  Put("preview_layout", "sheet",
      layout({{256, 64, 32, 32, 0, 0, 300}, {94, 50, 30, 0, 2, 0, 200}}));
  Put("preview_layout", "tall",
      layout({{1, 1 << 26, 1, 1, 0, 0, 100}, {1, 1 << 26, 1, 1, 0, 0, 100}}));
  Put("preview_layout", "far-skip", layout({{4, 4, 2, 0, INT32_MAX - 1, 0, 100}}));
  Put("preview_layout", "negative",
      layout({{100, 100, 10, 10, -10, -20, 0},
              {INT32_MAX, INT32_MAX, 1, 1, 0, 0, 65535},
              {0, 5, 0, 5, 0, 0, 10},
              {-5, 3, 1, 1, 0, 0, 10}}));
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR [RUNDIR]\n");
    return 2;
  }
  try {
    g_out = argv[1];
    PictureSeeds();
    SoundSeeds();
    OggSeeds();
    StreamSeeds(VALDRUNE_SOURCE_DIR);
    RegressionSeeds(VALDRUNE_SOURCE_DIR);
    TiledSeeds(VALDRUNE_SOURCE_DIR);
    ToolSeeds();
    if (argc > 2) DemoSeeds(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  std::printf("%d seed files in %s\n", g_written, g_out.c_str());
  return 0;
}
