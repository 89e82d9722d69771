// The image readers and run-length decoding checked against SDL's own BMP loader, the
// peer that defines what a BMP file holds. Apart from the other image tests, which link no
// SDL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/test/PictureFixtures.h"

namespace vd {
namespace {

using test::Append;
using test::BmpFile;
using test::Bytes;
using test::Decode;
using test::Decoded;
using test::ReadBitmap;
using test::WithLength;

TEST(BitmapTest, WrittenFilesReadBackAndLoadInSDL) {
  struct Case {
    uint32_t bits;
    uint32_t paletteEntries;  // beyond those the bit count implies: colours used
  };
  // Pictures of 16, 24 and 32 bits may carry a palette: it is written back, and the bits
  // offset of the written file leaves room for it.
  const Case cases[] = {{1, 0},  {4, 0},    {8, 0},    {16, 0}, {24, 0},
                        {32, 0}, {16, 256}, {24, 256}, {32, 3}};
  for (const Case& c : cases) {
    const uint32_t bits = c.bits;
    Bytes info = test::InfoHeader(5, 3, bits, 0, 0, c.paletteEntries);
    if (bits <= 8) Append(info, test::Palette4(1 << bits));
    Append(info, test::Palette4(static_cast<int>(c.paletteEntries)));
    const Bytes rows = test::PatternRows(5, 3, static_cast<int32_t>(bits), bits + 3);
    const TBitmap bmp = ReadBitmap(WithLength(BmpFile(info, rows)));
    TMemoryStream out;
    bmp.WriteData(out);
    const TBitmap again = ReadBitmap(out.Bytes());
    const TDIBBits& stored = again.DIB().Image().Bits;
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), rows) << bits;
    EXPECT_EQ(again.DIB().PaletteEntries(), bmp.DIB().PaletteEntries()) << bits;
    if (c.paletteEntries) {
      EXPECT_EQ(again.DIB().PaletteEntries()[c.paletteEntries - 1],
                (TRGBQuad{static_cast<uint8_t>(c.paletteEntries - 1),
                          static_cast<uint8_t>(256 - c.paletteEntries),
                          static_cast<uint8_t>((c.paletteEntries - 1) * 7), 0}));
    }

    const Bytes& written = out.Bytes();
    SDL_Surface* s = SDL_LoadBMP_RW(
        SDL_RWFromConstMem(written.data() + 4, static_cast<int>(written.size() - 4)), 1);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    ASSERT_NE(rgb, nullptr);
    uint32_t ours[15];
    bmp.ReadPixels({0, 0, 5, 3}, ours);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const auto* line = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
        // SDL widens 5-bit channels without repeating their top bits: compare those bits.
        const uint32_t mask = bits == 16 ? 0xF8F8F8u : 0xFFFFFFu;
        EXPECT_EQ(line[x] & mask, ours[y * 5 + x] & mask) << bits << " at " << x << "," << y;
      }
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(s);
  }
  TMemoryStream empty;
  TBitmap().WriteData(empty);
  EXPECT_EQ(empty.Bytes(), (Bytes{0, 0, 0, 0}));
}

// Random pictures, encoded with encoded and absolute runs, decode to themselves and to
// what SDL's own BMP loader makes of the same file.
TEST(RLETest, EncodedPicturesDecodeLikeSDL) {
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 40; ++round) {
    const bool rle4 = round & 1;
    const int32_t bits = rle4 ? 4 : 8;
    const int32_t width = 1 + static_cast<int32_t>(next() % 40);
    const int32_t height = 1 + static_cast<int32_t>(next() % 6);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (auto& row : rows) {
      while (static_cast<int32_t>(row.size()) < width) {
        const uint8_t v = static_cast<uint8_t>(next() % (rle4 ? 16 : 256));
        const size_t repeat = (next() % 3 == 0) ? 1 + next() % 12 : 1;
        for (size_t k = 0; k < repeat && static_cast<int32_t>(row.size()) < width; ++k)
          row.push_back(v);
      }
    }
    const Bytes data = test::EncodeRLE(rows, rle4);
    const Decoded d = Decode(bits, width, height, data);
    ASSERT_TRUE(d.GuardsIntact());
    for (int32_t r = 0; r < height; ++r)
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(d.Pixel(x, r), rows[static_cast<size_t>(r)][static_cast<size_t>(x)])
            << "round " << round << " at " << x << "," << r;

    // The same picture as a BMP file for SDL.
    Bytes info = test::InfoHeader(width, height, static_cast<uint32_t>(bits), rle4 ? 2 : 1,
                                  static_cast<uint32_t>(data.size()));
    Append(info, test::Palette4(1 << bits));
    Bytes file = {'B', 'M'};
    test::Put32(file, static_cast<uint32_t>(14 + info.size() + data.size()));
    test::Put32(file, 0);
    test::Put32(file, static_cast<uint32_t>(14 + info.size()));
    Append(file, info);
    Append(file, data);
    SDL_Surface* s =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->format->BytesPerPixel, 1);
    for (int32_t y = 0; y < height; ++y) {
      const auto* line = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
      for (int32_t x = 0; x < width; ++x)
        EXPECT_EQ(line[x], d.Pixel(x, height - 1 - y)) << "round " << round;
    }
    SDL_FreeSurface(s);

    // Through the picture: kept compressed as stored, decoded by MakeDrawable.
    Bytes form = info;
    Append(form, data);
    TDIB dib;
    TMemoryStream in(form);
    dib.ReadStoredForm(in);
    EXPECT_TRUE(dib.Image().Compressed);
    EXPECT_EQ(Bytes(dib.Image().Bits.begin(), dib.Image().Bits.end()), data);
    TMemoryStream out;
    dib.WriteStoredForm(out);
    EXPECT_EQ(out.Bytes(), form);
    dib.MakeDrawable();
    EXPECT_FALSE(dib.Image().Compressed);
    EXPECT_EQ(Bytes(dib.Image().Bits.begin(), dib.Image().Bits.end()),
              Bytes(d.Rows(), d.Rows() + static_cast<size_t>(d.rowBytes) * height));
  }
}

}  // namespace
}  // namespace vd
