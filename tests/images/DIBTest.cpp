#include "valdrune/images/DIB.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "valdrune/graphics/Surface.h"
#include "valdrune/images/Registration.h"
#include "valdrune/test/PictureFixtures.h"

namespace vd {
namespace {

using test::Append;
using test::Bytes;

TDIB Read(const Bytes& bytes) {
  TDIB dib;
  TMemoryStream s(bytes);
  dib.ReadStoredForm(s);
  return dib;
}

Bytes Written(const TDIB& dib) {
  TMemoryStream s;
  dib.WriteStoredForm(s);
  return s.Bytes();
}

// The rows of the store (bottom row first) as bytes.
Bytes BitsOf(const TDIB& dib) {
  return Bytes(dib.Image().Bits.begin(), dib.Image().Bits.end());
}

template <class E>
void ExpectError(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message, message);
  }
}

TEST(DIBTest, EmptyStoredFormGivesTheEmptyPicture) {
  TDIB dib = Read({});
  EXPECT_TRUE(dib.Empty());
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Height(), 0);
  EXPECT_TRUE(Written(dib).empty());
  // The process-wide empty store holds a grey ramp.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    EXPECT_EQ(dib.PaletteEntries()[static_cast<size_t>(i)], (TRGBQuad{v, v, v, 0}));
  }
  EXPECT_EQ(&dib.Image(), &TDIB().Image());

  // An exhausted stream replaces a picture by the empty one.
  Bytes one = test::InfoHeader(1, 1, 24, 0);
  Append(one, {1, 2, 3, 0});
  TDIB pic = Read(one);
  ASSERT_EQ(pic.Width(), 1);
  TMemoryStream none;
  pic.ReadStoredForm(none);
  EXPECT_TRUE(pic.Empty());
}

TEST(DIBTest, InvalidData) {
  Bytes size108 = test::InfoHeader(1, 1, 8, 0);
  size108[0] = 108;
  Bytes badCompression = test::InfoHeader(1, 1, 24, 4);
  Append(badCompression, Bytes(4));
  Bytes rle24 = test::InfoHeader(4, 1, 24, 1, 2);
  Append(rle24, {0, 1});
  Bytes rle1 = test::InfoHeader(4, 1, 1, 2, 2);
  Append(rle1, test::Palette4(2));
  Append(rle1, {0, 1});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"2 bytes", {40, 0}},
      {"3 bytes", {40, 0, 0}},
      {"header size 108", size108},
      {"header size 0", {0, 0, 0, 0}},
      {"compression 4", badCompression},
      {"run-length with 24 bits", rle24},
      {"run-length with 1 bit", rle1},
      {"negative width", test::InfoHeader(-4, 1, 8, 0)},
  };
  Bytes good = test::InfoHeader(1, 1, 24, 0);
  Append(good, {9, 8, 7, 0});
  for (const Case& c : cases) {
    TDIB dib = Read(good);
    ExpectError<EInvalidGraphic>(
        [&] {
          TMemoryStream s(c.bytes);
          dib.ReadStoredForm(s);
        },
        "DIB is invalid");
    // The picture keeps its previous store.
    EXPECT_EQ(dib.Width(), 1) << c.what;
    EXPECT_EQ(dib.Pixels(0, 0), 0x070809u) << c.what;
  }
}

TEST(DIBTest, InvalidFormats) {
  auto withMasks = [](uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b) {
    Bytes h = test::InfoHeader(1, 1, bitCount, 3);
    test::Put32(h, r);
    test::Put32(h, g);
    test::Put32(h, b);
    if (bitCount <= 8) Append(h, test::Palette4(1 << bitCount));
    Append(h, Bytes(4));
    return h;
  };
  // Palettes of 2^bits entries are read before the bit count is checked.
  auto paletted = [](Bytes h, size_t paletteBytes) {
    Append(h, Bytes(paletteBytes + 4));
    return h;
  };
  ExpectError<EInvalidGraphicOperation>([&] { Read(paletted(test::InfoHeader(1, 1, 2, 0), 16)); },
                                        "Bitcount in invalid (2)");
  ExpectError<EInvalidGraphicOperation>([&] { Read(paletted(test::CoreHeader(1, 1, 0), 3)); },
                                        "Bitcount in invalid (0)");
  ExpectError<EInvalidGraphicOperation>([&] { Read(withMasks(16, 0xF00, 0xF0, 0xF)); },
                                        "PixelFormat in invalid");
  ExpectError<EInvalidGraphicOperation>([&] { Read(withMasks(32, 0xF800, 0x07E0, 0x1F)); },
                                        "PixelFormat in invalid");
  ExpectError<EInvalidGraphicOperation>([&] { Read(withMasks(16, 0xFF0000, 0xFF00, 0xFF)); },
                                        "PixelFormat in invalid");
  // The bit count is checked before the compression value.
  ExpectError<EInvalidGraphicOperation>([&] { Read(paletted(test::InfoHeader(1, 1, 3, 9), 32)); },
                                        "Bitcount in invalid (3)");
}

TEST(DIBTest, EveryTruncationIsAReadError) {
  // Header, masks, palette and pixels of a 16-bit picture with masks, and an 8-bit one.
  Bytes masked = test::InfoHeader(3, 2, 16, 3);
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) test::Put32(masked, m);
  Append(masked, test::PatternRows(3, 2, 16));
  Bytes paletted = test::InfoHeader(3, 2, 8, 0, 0, 4);
  Append(paletted, test::Palette4(4));
  Append(paletted, test::PatternRows(3, 2, 8));
  Bytes rle = test::InfoHeader(4, 1, 8, 1, 4, 1);
  Append(rle, test::Palette4(1));
  Append(rle, {4, 0, 0, 1});
  for (const Bytes& full : {masked, paletted, rle}) {
    ASSERT_NO_THROW(Read(full));
    for (size_t n = 4; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      ExpectError<EReadError>([&] { Read(cut); }, "Stream read error");
    }
  }
}

TEST(DIBTest, SizeClaimsAreHeldToWhatAStoreCanBe) {
  // Any size a store can hold reads: run-length data stays compressed whatever it claims,
  // and plain rows must be there in full, which is checked before their buffer is
  // allocated. Only more than 2^31 - 1 bytes of rows is refused as more than a store holds.
  auto rle = [](int32_t w, int32_t h, uint32_t bits) {
    Bytes b = test::InfoHeader(w, h, bits, bits == 8 ? 1 : 2, 2, 1);
    Append(b, test::Palette4(1));
    Append(b, {0, 1});
    return b;
  };
  enum Outcome { Reads, ShortData, TooLarge };
  struct Case {
    const char* what;
    Bytes form;
    Outcome outcome;
  };
  const Case cases[] = {
      {"rle8 wider than 16384", rle(16385, 16, 8), Reads},
      {"rle4 higher than 16384", rle(16, 16385, 4), Reads},
      {"rle8 top-down", rle(40, -33620018, 8), Reads},
      {"rle8 of 2^31 bytes of rows", rle(65536, 32768, 8), TooLarge},
      {"plain rows missing", test::InfoHeader(8192, 8193, 32, 0), ShortData},
      {"plain 2^31 - 4 bytes, missing", test::InfoHeader(0x1FFFFFFF, 1, 32, 0), ShortData},
      {"beyond a 32-bit size", test::InfoHeader(60000, 60000, 32, 0), TooLarge},
      {"bytes beyond 64 bits", test::InfoHeader(0x75EDC2F1, 0x6F1F7DFC, 24, 0), TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.outcome == Reads)
      EXPECT_NO_THROW(Read(c.form));
    else if (c.outcome == ShortData)
      ExpectError<EReadError>([&] { Read(c.form); }, "Stream read error");
    else
      ExpectError<EOutOfMemory>([&] { Read(c.form); }, "Out of memory");
  }

  // A thin honest picture: 20000 x 1 at 8 bits, 20 KB of rows. Cut inside its pixels it
  // is short data.
  Bytes thin = test::InfoHeader(20000, 1, 8, 0, 0, 2);
  Append(thin, test::Palette4(2));
  Bytes row(20000, 0);
  row[19999] = 1;
  Append(thin, row);
  const TDIB wide = Read(thin);
  EXPECT_EQ(wide.Width(), 20000);
  EXPECT_EQ(wide.Height(), 1);
  EXPECT_EQ(wide.Pixels(19999, 0), 1u);
  EXPECT_EQ(wide.Pixels(19998, 0), 0u);
  thin.resize(thin.size() - 1);
  ExpectError<EReadError>([&] { Read(thin); }, "Stream read error");

  // A refused claim leaves the picture as it was.
  TDIB dib = Read(rle(16385, 16385, 8));
  EXPECT_EQ(dib.Width(), 16385);
  const TDIBSharedImage* before = &dib.Image();
  TMemoryStream s(rle(65536, 32768, 8));
  ExpectError<EOutOfMemory>([&] { dib.ReadStoredForm(s); }, "Out of memory");
  EXPECT_EQ(&dib.Image(), before);
  // Sizes asked for by the program are held to what a store can be, without overflow.
  ExpectError<EOutOfMemory>([&] { dib.SetSize(0x7FFFFFFF, 0x7FFFFFFF, 32); }, "Out of memory");
  // A compressed length beyond the data is short data.
  Bytes longRle = test::InfoHeader(16, 16, 8, 1, 0x7FFFFFF0u, 1);
  Append(longRle, test::Palette4(1));
  ExpectError<EReadError>([&] { Read(longRle); }, "Stream read error");
}

TEST(DIBTest, PaletteEntriesRead) {
  // 24 bits with colours used 0: no palette; the pixel follows the header.
  Bytes none = test::InfoHeader(1, 1, 24, 0);
  Append(none, {0x11, 0x22, 0x33, 0});
  TDIB a = Read(none);
  EXPECT_EQ(a.Pixels(0, 0), 0x332211u);
  EXPECT_EQ(a.PaletteEntries()[0], TRGBQuad{});

  // Colours used 300: 256 entries are read.
  Bytes capped = test::InfoHeader(1, 1, 24, 0, 0, 300);
  Append(capped, test::Palette4(256));
  Append(capped, {0x44, 0x55, 0x66, 0});
  TDIB b = Read(capped);
  EXPECT_EQ(b.Pixels(0, 0), 0x665544u);
  EXPECT_EQ(b.PaletteEntries()[255], (TRGBQuad{255, 0, static_cast<uint8_t>(255 * 7), 0}));
  EXPECT_EQ(b.Image().PaletteCount, 0);

  // 8 bits with colours used 2: two entries, the rest zero.
  Bytes two = test::InfoHeader(1, 1, 8, 0, 0, 2);
  Append(two, test::Palette4(2));
  Append(two, {1, 0, 0, 0});
  TDIB c = Read(two);
  EXPECT_EQ(c.PaletteEntries()[1], (TRGBQuad{1, 254, 7, 0}));
  EXPECT_EQ(c.PaletteEntries()[2], TRGBQuad{});
  uint32_t rgb = 0;
  c.ReadPixels({0, 0, 1, 1}, &rgb);
  EXPECT_EQ(rgb, 0x07FE01u);

  // A core header: 3-byte entries, 2^bits of them, the fourth byte zero.
  Bytes core = test::CoreHeader(2, 1, 1);
  Append(core, {10, 20, 30, 40, 50, 60});
  Append(core, {0x40, 0, 0, 0});
  TDIB d = Read(core);
  EXPECT_EQ(d.PaletteEntries()[0], (TRGBQuad{10, 20, 30, 0}));
  EXPECT_EQ(d.PaletteEntries()[1], (TRGBQuad{40, 50, 60, 0}));
  EXPECT_EQ(d.Pixels(0, 0), 0u);
  EXPECT_EQ(d.Pixels(1, 0), 1u);
  // Written back with an information header and 4-byte entries.
  Bytes expect = test::InfoHeader(2, 1, 1, 0, 4);
  Append(expect, {10, 20, 30, 0, 40, 50, 60, 0, 0x40, 0, 0, 0});
  EXPECT_EQ(Written(d), expect);
}

TEST(DIBTest, PixelFormats) {
  auto read16 = [](uint32_t compression, std::vector<uint32_t> masks, uint32_t bits) {
    Bytes h = test::InfoHeader(1, 1, bits, compression);
    for (uint32_t m : masks) test::Put32(h, m);
    Append(h, Bytes(4, 0xFF));
    return Read(h);
  };
  EXPECT_EQ(read16(0, {}, 16).PixelFormat(), MakeDIBPixelFormat(5, 5, 5));
  EXPECT_EQ(read16(3, {0xF800, 0x07E0, 0x001F}, 16).PixelFormat(), MakeDIBPixelFormat(5, 6, 5));
  // Only the widths of the masks count.
  EXPECT_EQ(read16(3, {0x1F, 0x7E0, 0xF800}, 16).PixelFormat(), MakeDIBPixelFormat(5, 6, 5));
  EXPECT_EQ(read16(3, {0xFF0000, 0xFF00, 0xFF}, 32).PixelFormat(), MakeDIBPixelFormat(8, 8, 8));
  EXPECT_EQ(read16(0, {}, 32).PixelFormat(), MakeDIBPixelFormat(8, 8, 8));
  const TDIBPixelFormat f565 = MakeDIBPixelFormat(5, 6, 5);
  EXPECT_EQ(f565.R.Mask, 0xF800u);
  EXPECT_EQ(f565.G.Mask, 0x07E0u);
  EXPECT_EQ(f565.B.Mask, 0x001Fu);
  EXPECT_EQ(MakeDIBPixelFormat(5, 5, 5).R.Mask, 0x7C00u);
  EXPECT_EQ(MakeDIBPixelFormat(8, 8, 8).R.Mask, 0xFF0000u);
}

TEST(DIBTest, StoreGeometry) {
  Bytes a = test::InfoHeader(3, 1, 24, 0);
  Append(a, Bytes(12));
  EXPECT_EQ(Read(a).Image().RowBytes, 12);
  EXPECT_EQ(Read(a).Image().ImageSize, 12);
  Bytes b = test::InfoHeader(1, 1, 1, 0);
  Append(b, test::Palette4(2));
  Append(b, Bytes(4));
  const TDIB one = Read(b);
  EXPECT_EQ(one.Image().RowBytes, 4);
  EXPECT_EQ(one.Image().NextLine, -4);
  EXPECT_EQ(one.Image().HeaderBlockSize, 48);
  EXPECT_EQ(one.Image().PalettePosition, 40);
}

TEST(DIBTest, WorkedExampleWrittenByteForByte) {
  Bytes form = test::InfoHeader(2, 1, 1, 0, 4);
  Append(form, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  Append(form, {0x80, 0, 0, 0});
  const TDIB dib = Read(form);
  EXPECT_EQ(Written(dib), form);
  uint32_t rgb[2];
  dib.ReadPixels({0, 0, 2, 1}, rgb);
  EXPECT_EQ(rgb[0], 0xFFFFFFu);
  EXPECT_EQ(rgb[1], 0u);
}

// Every bit count: read, write, read again gives the same picture; the written header is
// the one the store builds.
TEST(DIBTest, EveryBitCountRoundTrips) {
  struct Case {
    uint32_t bits;
    uint32_t compression;
    std::vector<uint32_t> masks;
  };
  const Case cases[] = {{1, 0, {}},
                        {4, 0, {}},
                        {8, 0, {}},
                        {16, 0, {}},
                        {16, 3, {0xF800, 0x07E0, 0x001F}},
                        {24, 0, {}},
                        {32, 0, {}},
                        {32, 3, {0xFF0000, 0xFF00, 0xFF}}};
  for (const Case& c : cases) {
    const int32_t w = 5, h = 3;
    Bytes form = test::InfoHeader(w, h, c.bits, c.compression);
    for (uint32_t m : c.masks) test::Put32(form, m);
    if (c.bits <= 8) Append(form, test::Palette4(1 << c.bits));
    const Bytes rows = test::PatternRows(w, h, static_cast<int32_t>(c.bits), c.bits);
    Append(form, rows);
    const TDIB first = Read(form);
    EXPECT_EQ(BitsOf(first), rows) << c.bits;
    const Bytes out = Written(first);
    // The header as written: compression 3 and the masks for 16 and 32 bits.
    Bytes head = test::InfoHeader(w, h, c.bits, (c.bits == 16 || c.bits == 32) ? 3 : 0,
                                  static_cast<uint32_t>(rows.size()));
    if (c.bits == 16 || c.bits == 32) {
      const TDIBPixelFormat f = first.PixelFormat();
      for (uint32_t m : {f.R.Mask, f.G.Mask, f.B.Mask}) test::Put32(head, m);
    }
    if (c.bits <= 8) Append(head, test::Palette4(1 << c.bits));
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head.size())), head)
        << c.bits;
    const TDIB second = Read(out);
    EXPECT_EQ(second.Width(), w);
    EXPECT_EQ(second.Height(), h);
    EXPECT_EQ(second.BitCount(), static_cast<int32_t>(c.bits));
    EXPECT_EQ(second.PixelFormat(), first.PixelFormat());
    EXPECT_EQ(second.PaletteEntries(), first.PaletteEntries());
    EXPECT_EQ(BitsOf(second), rows) << c.bits;
    EXPECT_EQ(Written(second), out);
  }
}

TEST(DIBTest, PalettesAboveEightBitsAreWrittenBack) {
  // A picture of 16, 24 or 32 bits may carry palette entries (colours used n): they are
  // written back as read, after the masks, with colours used n, and the pixels stay.
  struct Case {
    uint32_t bits;
    uint32_t compression;
    uint32_t entries;  // colours used as stored
    std::vector<uint32_t> masks;
  };
  const Case cases[] = {{16, 3, 256, {0xF800, 0x07E0, 0x001F}},
                        {16, 3, 3, {0x7C00, 0x03E0, 0x001F}},
                        {24, 0, 256, {}},
                        {24, 0, 1, {}},
                        {32, 3, 16, {0xFF0000, 0xFF00, 0xFF}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int32_t w = 3, h = 2;
    const Bytes rows = test::PatternRows(w, h, static_cast<int32_t>(c.bits), c.entries);
    // Exactly what the writer makes of such a picture: the read is written byte for byte.
    Bytes form = test::InfoHeader(w, h, c.bits, c.compression, static_cast<uint32_t>(rows.size()),
                                  c.entries);
    for (uint32_t m : c.masks) test::Put32(form, m);
    Append(form, test::Palette4(static_cast<int>(c.entries)));
    Append(form, rows);

    const TDIB first = Read(form);
    EXPECT_EQ(first.PaletteEntries()[c.entries - 1],
              (TRGBQuad{static_cast<uint8_t>(c.entries - 1), static_cast<uint8_t>(256 - c.entries),
                        static_cast<uint8_t>((c.entries - 1) * 7), 0}));
    EXPECT_EQ(Written(first), form);
    const TDIB second = Read(Written(first));
    EXPECT_EQ(second.PaletteEntries(), first.PaletteEntries());
    EXPECT_EQ(BitsOf(second), rows);
    // The drawable form keeps them too.
    first.MakeDrawable();
    EXPECT_EQ(Written(first), form);
  }

  // Colours used beyond 256 reads 256 entries and writes 256 back.
  Bytes capped = test::InfoHeader(1, 1, 24, 0, 4, 300);
  Append(capped, test::Palette4(256));
  Append(capped, {0x44, 0x55, 0x66, 0});
  const TDIB a = Read(capped);
  const Bytes out = Written(a);
  EXPECT_EQ(out.size(), 40u + 1024 + 4);
  EXPECT_EQ(test::Get32(out, 32), 256u);
  EXPECT_EQ(Read(out).PaletteEntries(), a.PaletteEntries());

  // Without colours used nothing follows the header, as before.
  Bytes none = test::InfoHeader(1, 1, 24, 0, 4);
  Append(none, {0x11, 0x22, 0x33, 0});
  EXPECT_EQ(Written(Read(none)), none);
}

TEST(DIBTest, TopDownEqualsBottomUp) {
  for (uint32_t bits : {1u, 8u, 24u}) {
    const int32_t w = 7, h = 4;
    const Bytes rows = test::PatternRows(w, h, static_cast<int32_t>(bits), 77);
    const int32_t rb = test::RowBytes(w, static_cast<int32_t>(bits));
    Bytes flipped;
    for (int32_t y = h - 1; y >= 0; --y)
      flipped.insert(flipped.end(), rows.begin() + y * rb, rows.begin() + (y + 1) * rb);
    Bytes up = test::InfoHeader(w, h, bits, 0);
    Bytes down = test::InfoHeader(w, -h, bits, 0);
    if (bits <= 8) {
      Append(up, test::Palette4(1 << bits));
      Append(down, test::Palette4(1 << bits));
    }
    Append(up, rows);
    Append(down, flipped);
    const TDIB a = Read(up), b = Read(down);
    EXPECT_EQ(b.Height(), h);
    EXPECT_EQ(BitsOf(a), BitsOf(b)) << bits;
    EXPECT_EQ(Written(a), Written(b)) << bits;
  }
  // Top-down rows of no bytes: as many as the height claims, read at once.
  const TDIB none = Read(test::InfoHeader(0, -0x7FFFFFFF, 24, 0));
  EXPECT_EQ(none.Height(), 0x7FFFFFFF);
  EXPECT_TRUE(none.Empty());
}

TEST(DIBTest, ChannelsWidenToEightBits) {
  struct Case {
    uint32_t bits;
    std::vector<uint32_t> masks;
    Bytes pixel;
    uint32_t rgb;
  };
  const Case cases[] = {
      {16, {}, {0xFF, 0x7F}, 0xFFFFFF},
      {16, {}, {0x00, 0x7C}, 0xFF0000},
      {16, {}, {0x10, 0x42}, 0x848484},  // 5-5-5 (16, 16, 16)
      {16, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07}, 0x00FF00},
      {16, {0xF800, 0x07E0, 0x001F}, {0x00, 0x04}, 0x008200},  // green 32 of 63
      {24, {}, {1, 2, 3}, 0x030201},
      {32, {}, {1, 2, 3, 4}, 0x030201},
  };
  for (const Case& c : cases) {
    Bytes form = test::InfoHeader(1, 1, c.bits, c.masks.empty() ? 0 : 3);
    for (uint32_t m : c.masks) test::Put32(form, m);
    Append(form, c.pixel);
    form.resize(form.size() + (4 - c.pixel.size()));
    uint32_t rgb[3] = {1, 1, 1};
    Read(form).ReadPixels({-1, 0, 2, 1}, rgb);
    EXPECT_EQ(rgb[0], 0u);  // outside the picture
    EXPECT_EQ(rgb[1], c.rgb) << c.bits;
    EXPECT_EQ(rgb[2], 0u);
  }
}

TEST(DIBTest, StoresAreSharedAndCopiedBeforeAChange) {
  Bytes form = test::InfoHeader(2, 2, 8, 0);
  Append(form, test::Palette4(256));
  Append(form, {1, 2, 0, 0, 3, 4, 0, 0});
  TDIB a = Read(form);
  TDIB b;
  b.CopyFrom(&a);
  EXPECT_EQ(&a.Image(), &b.Image());
  b.SetPixels(0, 0, 9);  // (0, 0) is the top row
  EXPECT_NE(&a.Image(), &b.Image());
  EXPECT_EQ(a.Pixels(0, 0), 3u);
  EXPECT_EQ(b.Pixels(0, 0), 9u);
  EXPECT_EQ(b.Pixels(1, 1), 2u);

  // An unshared store changes in place.
  const TDIBSharedImage* own = &b.Image();
  b.ScanLine(1)[0] = 7;
  EXPECT_EQ(&b.Image(), own);
  EXPECT_EQ(b.Pixels(0, 1), 7u);

  // Changing the palette of a new picture leaves the shared empty store alone.
  TDIB fresh;
  TDIBPalette red{};
  red[0] = {0, 0, 255, 0};
  fresh.SetPaletteEntries(red);
  EXPECT_EQ(TDIB().PaletteEntries()[0], TRGBQuad{});
  EXPECT_EQ(TDIB().PaletteEntries()[200], (TRGBQuad{200, 200, 200, 0}));
  EXPECT_EQ(fresh.PaletteEntries()[0], (TRGBQuad{0, 0, 255, 0}));

  // SetSize keeps the palette, here the grey ramp of the empty store.
  TDIB sized;
  sized.SetSize(3, 2, 8);
  EXPECT_EQ(sized.PaletteEntries()[77], (TRGBQuad{77, 77, 77, 0}));
  EXPECT_EQ(sized.Image().ImageSize, 8);
  ExpectError<EInvalidGraphicOperation>(
      [&] { sized.SetSize(1, 1, 16, MakeDIBPixelFormat(8, 8, 8)); }, "PixelFormat in invalid");
  EXPECT_EQ(sized.Width(), 3);
}

// Pictures read with the same palette may hold one copy of it: what one of them answers
// never depends on what was read before it or on changes made to another.
TEST(DIBTest, PicturesNeverSeeAnotherPicturesPalette) {
  auto form = [](uint16_t bits, uint32_t used, const Bytes& palette) {
    Bytes f = test::InfoHeader(1, 1, bits, 0, 0, used);
    Append(f, palette);
    Append(f, {1, 0, 0, 0});
    return f;
  };
  Bytes withReserved = test::Palette4(2);
  withReserved[3] = withReserved[7] = 40;
  Bytes core = test::CoreHeader(1, 1, 1);
  Append(core, {0, 255, 0, 1, 254, 7});  // the colours of withReserved, 3 bytes each
  Append(core, {0x80, 0, 0, 0});

  const TDIB full = Read(form(8, 0, test::Palette4(256)));
  TDIB same = Read(form(8, 0, test::Palette4(256)));
  const TDIB prefix = Read(form(8, 2, test::Palette4(2)));  // the first two of the 256
  const TDIB reserved = Read(form(1, 0, withReserved));
  const TDIB triples = Read(core);
  const TDIB none = Read(form(24, 0, {}));
  struct Case {
    const char* name;
    const TDIB& dib;
    size_t entry;
    TRGBQuad expect;
  } cases[] = {
      {"full", full, 255, {255, 0, static_cast<uint8_t>(255 * 7), 0}},
      {"prefix", prefix, 1, {1, 254, 7, 0}},
      {"prefix tail", prefix, 2, {}},
      {"reserved", reserved, 1, {1, 254, 7, 40}},
      {"triples", triples, 1, {1, 254, 7, 0}},
      {"no palette", none, 1, {}},
  };
  same.SetPaletteEntries(TDIBPalette{});
  for (const Case& c : cases) EXPECT_EQ(c.dib.PaletteEntries()[c.entry], c.expect) << c.name;
  EXPECT_EQ(same.PaletteEntries()[255], TRGBQuad{});
  EXPECT_EQ(Read(form(8, 0, test::Palette4(256))).PaletteEntries(), full.PaletteEntries());
  // A store copied before a change keeps the palette it had.
  TDIB copy = full;
  copy.SetPixels(0, 0, 2);
  EXPECT_EQ(copy.PaletteEntries(), full.PaletteEntries());
}

TEST(DIBTest, PaletteChangeIsWritten) {
  TDIB dib;
  dib.SetSize(1, 1, 1);
  TDIBPalette pal{};
  pal[1] = {1, 2, 3, 0};
  dib.SetPaletteEntries(pal);
  dib.SetPixels(0, 0, 1);
  Bytes expect = test::InfoHeader(1, 1, 1, 0, 4);
  Append(expect, {0, 0, 0, 0, 1, 2, 3, 0, 0x80, 0, 0, 0});
  EXPECT_EQ(Written(dib), expect);
}

TEST(DIBTest, MakeDrawable) {
  Bytes form = test::InfoHeader(3, 2, 24, 0);
  const Bytes rows = test::PatternRows(3, 2, 24);
  Append(form, rows);
  TDIB a = Read(form);
  EXPECT_TRUE(a.Image().PlainMemory);
  TDIB shared = a;
  a.MakeDrawable();
  EXPECT_FALSE(a.Image().PlainMemory);
  EXPECT_EQ(BitsOf(a), rows);
  EXPECT_TRUE(shared.Image().PlainMemory);  // the other picture keeps the plain store
  EXPECT_EQ(BitsOf(shared), rows);
  // A picture whose store is drawable reads new data into a drawable store.
  TMemoryStream again(form);
  a.ReadStoredForm(again);
  EXPECT_FALSE(a.Image().PlainMemory);
  EXPECT_EQ(Written(a), Written(shared));

  // The empty picture stays empty.
  TDIB empty;
  empty.MakeDrawable();
  EXPECT_TRUE(empty.Empty());
}

// A drawable picture answers what the plain one did, whether its store was shared (a new
// one is made) or not (it changes where it is), compressed or not; a sharer keeps its own.
TEST(DIBTest, MakeDrawableKeepsWhatThePictureAnswers) {
  // 4 x 2 of 8 bits: the bottom row 1 1 2 2 as runs, the top row 3 0 0 0.
  Bytes runs = {2, 1, 2, 2, 0, 0, 1, 3, 0, 1};
  Bytes rle = test::InfoHeader(4, 2, 8, 1, static_cast<uint32_t>(runs.size()), 3);
  Append(rle, test::Palette4(3));
  Append(rle, runs);
  Bytes plain = test::InfoHeader(4, 2, 8, 0, 0, 3);
  Append(plain, test::Palette4(3));
  Append(plain, {1, 1, 2, 2, 3, 0, 0, 0});
  for (const Bytes* form : {&rle, &plain}) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(form == &rle ? "rle" : "plain") + (shared ? " shared" : ""));
      TDIB dib = Read(*form);
      std::optional<TDIB> other;
      if (shared) other = dib;
      const TDIBSharedImage before = dib.Image();
      dib.MakeDrawable();
      const TDIBSharedImage& img = dib.Image();
      EXPECT_FALSE(img.PlainMemory);
      EXPECT_FALSE(img.Compressed);
      EXPECT_TRUE(img.PaletteChanged);
      EXPECT_EQ(img.ImageSize, 8);
      EXPECT_EQ(BitsOf(dib), (Bytes{1, 1, 2, 2, 3, 0, 0, 0}));
      EXPECT_EQ(img.StoredPaletteCount, before.StoredPaletteCount);
      EXPECT_EQ(img.HeaderBlockSize, before.HeaderBlockSize);
      EXPECT_EQ(dib.PaletteEntries(), before.PaletteEntries());
      EXPECT_EQ(Written(dib), Written(Read(plain)));
      EXPECT_EQ(dib.Pixels(0, 0), 3u);
      if (!other) continue;
      EXPECT_EQ(other->Image().Compressed, before.Compressed);
      EXPECT_TRUE(other->Image().PlainMemory);
      EXPECT_EQ(Written(*other), Written(Read(*form)));
    }
  }
  // Changing a compressed picture decodes it but keeps its memory plain.
  TDIB changed = Read(rle);
  changed.SetPixels(1, 0, 2);
  EXPECT_TRUE(changed.Image().PlainMemory);
  EXPECT_FALSE(changed.Image().Compressed);
  EXPECT_EQ(changed.Pixels(1, 0), 2u);
  EXPECT_EQ(changed.Pixels(0, 1), 1u);
}

class FakeFiler : public TFiler {
 public:
  void DefineProperty(const std::string&, std::function<void(TReader&)>,
                      std::function<void(TWriter&)>, bool) override {}
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> read,
                            std::function<void(TStream&)> write, bool hasData) override {
    Name = name;
    Read = std::move(read);
    Write = std::move(write);
    HasData = hasData;
  }
  std::string Name;
  std::function<void(TStream&)> Read, Write;
  bool HasData = true;
};

TEST(DIBTest, DIBPropertyIsReadNeverWritten) {
  TDIB dib;
  FakeFiler filer;
  dib.DefineProperties(filer);
  EXPECT_EQ(filer.Name, "DIB");
  EXPECT_FALSE(filer.HasData);
  Bytes form = test::InfoHeader(2, 1, 24, 0);
  Append(form, Bytes(8, 0x20));
  TMemoryStream s(form);
  filer.Read(s);
  EXPECT_EQ(dib.Width(), 2);
  EXPECT_FALSE(filer.HasData);
}

TEST(DIBTest, RegisteredWithThePictureModel) {
  RegisterImagesClasses();
  const TGraphicClassInfo* info = FindGraphicClass("TDIB");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->Create);
  EXPECT_EQ(info->Create()->ClassName(), "TDIB");
  const TGraphicClassInfo* ext = FindGraphicExtension("DIB");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->ClassName, "TDIB");
  EXPECT_EQ(ext->Description, "Device Independent Bitmap");
  EXPECT_EQ(FindGraphicClass("tdib"), nullptr);

  // A picture's data: the class name, then the stored form.
  Bytes data = {4, 'T', 'D', 'I', 'B'};
  Append(data, test::InfoHeader(2, 1, 1, 0, 4));
  Append(data, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0x80, 0, 0, 0});
  TPicture pic;
  TMemoryStream s(data);
  pic.ReadData(s);
  ASSERT_NE(pic.Graphic(), nullptr);
  EXPECT_EQ(pic.Graphic()->ClassName(), "TDIB");
  EXPECT_EQ(pic.Width(), 2);
  TMemoryStream out;
  pic.WriteData(out);
  EXPECT_EQ(out.Bytes(), data);
  // A copy of the picture shares the store.
  TPicture copy;
  copy.CopyFrom(&pic);
  EXPECT_EQ(&static_cast<TDIB*>(copy.Graphic())->Image(),
            &static_cast<TDIB*>(pic.Graphic())->Image());
}

// The direct copy into a surface gives exactly what the generic path gives, for every
// bit count and surface format, with rectangles partly off the picture and starting on
// odd columns (nibbles and bits inside a byte).
TEST(DIBTest, CopyRectToSurfaceMatchesTheGenericPath) {
  struct Src {
    uint32_t bits;
    std::vector<uint32_t> masks;
  };
  const Src sources[] = {{1, {}},  {4, {}}, {8, {}}, {16, {}}, {16, {0xF800, 0x07E0, 0x1F}},
                         {24, {}}, {32, {}}};
  const TSurfacePixelFormat formats[] = {TSurfacePixelFormat::RGB565, TSurfacePixelFormat::RGB555,
                                         TSurfacePixelFormat::RGB888, TSurfacePixelFormat::XRGB8888,
                                         TSurfacePixelFormat::Indexed8};
  const TRect rects[] = {{0, 0, 21, 6}, {-3, -2, 5, 4}, {3, 3, 24, 9},   {2, 1, 3, 2},
                         {9, 0, 21, 2}, {1, 0, 20, 6},  {30, 30, 33, 32}};
  for (const Src& src : sources) {
    // Random rows: 5-5-5 words with the unused top bit set, 32-bit pixels with their
    // fourth byte set, and every palette index.
    Bytes form = test::InfoHeader(21, 6, src.bits, src.masks.empty() ? 0 : 3);
    for (uint32_t m : src.masks) test::Put32(form, m);
    if (src.bits <= 8) Append(form, test::Palette4(1 << src.bits));
    Append(form, test::PatternRows(21, 6, static_cast<int32_t>(src.bits), 5));
    const TDIB dib = Read(form);
    for (TSurfacePixelFormat f : formats) {
      for (const TRect& r : rects) {
        TDirectDrawSurface fast, slow;
        fast.SetSize(r.Width(), r.Height(), f, true);
        slow.SetSize(r.Width(), r.Height(), f, true);
        dib.CopyRectToSurface(r, fast);
        dib.TGraphic::CopyRectToSurface(r, slow);
        for (int32_t y = 0; y < r.Height(); ++y)
          for (int32_t x = 0; x < r.Width(); ++x)
            ASSERT_EQ(fast.Pixel(x, y), slow.Pixel(x, y))
                << "bits " << src.bits << " format " << static_cast<int>(f) << " at " << x << ","
                << y << " rect " << r.Left << "," << r.Top;
      }
    }
  }
}

}  // namespace
}  // namespace vd
