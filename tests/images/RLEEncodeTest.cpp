// The run-length encoders: exact bytes of small pictures, strict form, and pictures
// decoded back by the engine's own decoder.
#include "valdrune/images/RLE.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/images/DIB.h"

namespace vd {
namespace {

// A picture of palette indices, rows top first.
struct IndexedImage {
  int32_t Width = 0, Height = 0, BitCount = 8;
  std::vector<uint8_t> Indices;
};

IndexedImage Image(int32_t width, int32_t height, int32_t bits, std::vector<uint8_t> indices) {
  return {width, height, bits, std::move(indices)};
}

std::vector<uint8_t> EncodeRle8(const IndexedImage& img) {
  return EncodeRLE8(img.Width, img.Height, img.Indices);
}
std::vector<uint8_t> EncodeRle4(const IndexedImage& img) {
  return EncodeRLE4(img.Width, img.Height, img.Indices);
}

// The picture the engine's decoder makes of the data, as indices top row first.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, const IndexedImage& like) {
  const int32_t rowBytes = ((like.Width * like.BitCount + 31) / 32) * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * like.Height, 0);
  DecodeRLE(data.data(), data.size(), like.BitCount, like.Width, like.Height, rowBytes,
            rows.data());
  std::vector<uint8_t> out;
  for (int32_t y = like.Height - 1; y >= 0; --y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < like.Width; ++x)
      out.push_back(like.BitCount == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4));
  }
  return out;
}

// Checks the data the way a strict reader of the format would: every line holds exactly
// `width` pixels, absolute runs hold 3 pixels or more and keep items on even offsets, no
// delta, and the data ends with the end of picture right after the last line.
void ExpectStrictForm(const std::vector<uint8_t>& d, const IndexedImage& img) {
  size_t pos = 0;
  int32_t line = 0, column = 0;
  while (pos + 2 <= d.size()) {
    ASSERT_EQ(pos % 2, 0u);
    const uint8_t count = d[pos], value = d[pos + 1];
    pos += 2;
    if (count > 0) {
      column += count;
    } else if (value == 0 || value == 1) {
      ASSERT_EQ(column, img.Width) << "line " << line;
      column = 0;
      ++line;
      if (value == 1) break;
    } else {
      ASSERT_GE(value, 3) << "a delta where none belongs";
      column += value;
      const size_t bytes = img.BitCount == 8 ? value : (value + 1u) / 2;
      pos += bytes + (bytes & 1);
    }
  }
  EXPECT_EQ(line, img.Height);
  EXPECT_EQ(pos, d.size()) << "bytes after the end of picture";
}

TEST(RLEEncodeTest, SmallPicturesEncodeToTheExpectedBytes) {
  // Bottom row first: an absolute run of 3 with its pad byte, a run of 2, a single pixel
  // as a run of 1, end of line; then the top row, ended by the end of picture.
  const IndexedImage img = Image(6, 2, 8, {5, 5, 5, 1, 2, 3, /**/ 1, 2, 3, 4, 4, 9});
  EXPECT_EQ(EncodeRle8(img), (std::vector<uint8_t>{0, 3, 1, 2, 3, 0, 2, 4, 1, 9, 0, 0,  //
                                                   3, 5, 0, 3, 1, 2, 3, 0, 0, 1}));
  IndexedImage img4 = img;
  img4.BitCount = 4;
  EXPECT_EQ(EncodeRle4(img4), (std::vector<uint8_t>{0, 3, 0x12, 0x30, 2, 0x44, 1, 0x99, 0, 0,  //
                                                    3, 0x55, 0, 3, 0x12, 0x30, 0, 1}));
  // Five RLE4 pixels take three bytes: one pad byte follows.
  EXPECT_EQ(EncodeRle4(Image(5, 1, 4, {1, 2, 3, 4, 5})),
            (std::vector<uint8_t>{0, 5, 0x12, 0x34, 0x50, 0, 0, 1}));
}

TEST(RLEEncodeTest, EncodedPicturesDecodeBackInBothSchemes) {
  struct Case {
    std::string Name;
    int32_t Width, Height;
    std::vector<uint8_t> (*Fill)(int32_t w, int32_t h);
  };
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, [](int32_t, int32_t) { return std::vector<uint8_t>{7}; }},
      {"two different", 2, 1, [](int32_t, int32_t) { return std::vector<uint8_t>{3, 4}; }},
      {"run longer than 255", 600, 2,
       [](int32_t w, int32_t h) { return std::vector<uint8_t>(size_t(w) * h, 6); }},
      {"no two alike, longer than 255", 600, 2,
       [](int32_t w, int32_t h) {
         std::vector<uint8_t> v(size_t(w) * h);
         for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i % 15 + 1);
         return v;
       }},
      {"pairs and singles", 13, 3,
       [](int32_t w, int32_t h) {
         std::vector<uint8_t> v(size_t(w) * h);
         for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i / 2 + i % 3) % 5);
         return v;
       }},
      {"noise", 37, 29,
       [](int32_t w, int32_t h) {
         std::vector<uint8_t> v(size_t(w) * h);
         uint32_t s = 12345;
         for (auto& p : v) {
           s = s * 1103515245u + 12345u;
           p = static_cast<uint8_t>((s >> 16) % 4 == 0 ? (s >> 20) % 16 : 0);
         }
         return v;
       }},
  };
  for (const Case& c : cases) {
    for (int32_t bits : {8, 4}) {
      SCOPED_TRACE(c.Name + (bits == 8 ? " RLE8" : " RLE4"));
      const IndexedImage img = Image(c.Width, c.Height, bits, c.Fill(c.Width, c.Height));
      const std::vector<uint8_t> data = bits == 8 ? EncodeRle8(img) : EncodeRle4(img);
      ExpectStrictForm(data, img);
      EXPECT_EQ(Decode(data, img), img.Indices);
    }
  }
}

TEST(RLEEncodeTest, UniformRowsCompress) {
  // 600 equal pixels a row: three runs and the end of line, not 600 bytes.
  const IndexedImage img = Image(600, 4, 8, std::vector<uint8_t>(2400, 9));
  EXPECT_EQ(EncodeRle8(img).size(), 4u * 8);
}

TEST(RLEEncodeTest, IndicesThatDoNotCoverThePictureAreRefused) {
  const std::vector<uint8_t> five(5, 1);
  for (auto encode : {EncodeRLE8, EncodeRLE4}) {
    EXPECT_THROW(encode(3, 2, five), ERangeError);  // one short
    EXPECT_THROW(encode(-1, 2, five), ERangeError);
    EXPECT_EQ(encode(5, 1, five).size(), 4u);  // one run, the end of picture
    EXPECT_EQ(encode(0, 0, {}), (std::vector<uint8_t>{0, 1}));
  }
}

}  // namespace
}  // namespace vd
