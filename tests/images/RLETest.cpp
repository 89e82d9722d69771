#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/images/DIB.h"
#include "valdrune/test/PictureFixtures.h"

namespace vd {
namespace {

using test::Append;
using test::Bytes;

using test::Decode;
using test::Decoded;

struct Case {
  const char* what;
  int32_t bits, width, height;
  Bytes data;
  // Pixels that the data skips or never reaches are listed as 0.
  std::vector<std::vector<int>> rows;  // bottom row first
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bits, c.width, c.height, c.data);
    EXPECT_TRUE(d.GuardsIntact()) << c.what;
    // Pixel values alone would miss a run that spills into the row's alignment bytes: at 8 bits
    // and width 3 a fourth pixel lands there and the three visible ones stay right.
    EXPECT_TRUE(d.PaddingZero()) << c.what;
    EXPECT_EQ(d.Pixels(), c.rows) << c.what;
  }
}

TEST(RLETest, RLE8) {
  // In the first case four 5s fill columns 0 to 3, the delta of 2 right and 0 up skips columns 4
  // and 5, and two 6s fill 6 and 7.
  RunCases({
      {"run, delta, run", 8, 8, 1, {4, 5, 0, 2, 2, 0, 2, 6, 0, 1}, {{5, 5, 5, 5, 0, 0, 6, 6}}},
      {"odd absolute run and its pad",
       8,
       6,
       1,
       {0, 3, 1, 2, 3, 0, 2, 9, 0, 1},
       {{1, 2, 3, 9, 9, 0}}},
      {"even absolute run", 8, 6, 1, {0, 4, 1, 2, 3, 4, 1, 7, 0, 1}, {{1, 2, 3, 4, 7, 0}}},
      {"end of line", 8, 3, 2, {2, 1, 0, 0, 3, 2, 0, 1}, {{1, 1, 0}, {2, 2, 2}}},
      {"delta across rows",
       8,
       4,
       3,
       {0, 2, 1, 2, 1, 5, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 5, 0, 0}}},
      {"end of picture stops", 8, 3, 1, {1, 4, 0, 1, 2, 9}, {{4, 0, 0}}},
      {"no end of picture", 8, 3, 1, {2, 4}, {{4, 4, 0}}},
  });
}

TEST(RLETest, RLE4) {
  // Two pixels share a byte, so writing one must keep its neighbour. Absolute data is padded to an
  // even byte count: 5 pixels take 0x12 0x34 0x50 plus a pad 0, and only then does the pair 1,
  // 0x70 put 7 in column 5.
  RunCases({
      {"run of 3 alternates nibbles", 4, 4, 1, {3, 0x12, 0, 1}, {{1, 2, 1, 0}}},
      {"run at an odd column", 4, 6, 1, {0, 2, 1, 0, 4, 0x12, 0, 1}, {{0, 1, 2, 1, 2, 0}}},
      {"odd-length runs keep the other nibble",
       4,
       4,
       1,
       {1, 0x90, 1, 0x80, 1, 0x70},
       {{9, 8, 7, 0}}},
      {"absolute 3 pixels, 2 bytes, no pad",
       4,
       6,
       1,
       {0, 3, 0x12, 0x30, 2, 0x55, 0, 1},
       {{1, 2, 3, 5, 5, 0}}},
      {"absolute 5 pixels, 3 bytes and a pad",
       4,
       6,
       1,
       {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1},
       {{1, 2, 3, 4, 5, 7}}},
      {"absolute at an odd column",
       4,
       5,
       1,
       {0, 2, 1, 0, 0, 3, 0xAB, 0xC0, 0, 1},
       {{0, 10, 11, 12, 0}}},
      {"end of line", 4, 3, 2, {2, 0x11, 0, 0, 3, 0x22}, {{1, 1, 0}, {2, 2, 2}}},
  });
}

// Data that tries to leave the picture: pixels past a row's end are dropped, moves at or
// above the top row and data cut short end decoding.
TEST(RLETest, HostileDataStaysInside) {
  // Dropped pixels still use up their data: the absolute run of 6 stores four values but must step
  // over 5 and 6 too, or the following 0, 0 would not be read as end of line. A full row does not
  // wrap; only an end of line or a delta moves up.
  RunCases({
      {"run past the row end", 8, 4, 2, {200, 1, 3, 2}, {{1, 1, 1, 1}, {0, 0, 0, 0}}},
      {"run past the row end, then end of line",
       8,
       4,
       2,
       {200, 1, 0, 0, 3, 2},
       {{1, 1, 1, 1}, {2, 2, 2, 0}}},
      {"absolute run past the row end",
       8,
       4,
       2,
       {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 9},
       {{1, 2, 3, 4}, {9, 0, 0, 0}}},
      {"delta past the row end",
       8,
       4,
       2,
       {0, 2, 255, 0, 2, 3, 0, 0, 1, 4},
       {{0, 0, 0, 0}, {4, 0, 0, 0}}},
      {"delta above the top", 8, 4, 2, {1, 1, 0, 2, 0, 5, 2, 3}, {{1, 0, 0, 0}, {0, 0, 0, 0}}},
      {"many deltas",
       8,
       4,
       2,
       {0, 2, 255, 0, 0, 2, 255, 0, 0, 2, 255, 0, 1, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"end of line past the top", 8, 4, 2, {0, 0, 0, 0, 3, 3}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"absolute run longer than the data", 8, 4, 1, {0, 10, 1, 2}, {{1, 2, 0, 0}}},
      {"pair cut short", 8, 2, 1, {3}, {{0, 0}}},
      {"delta cut short", 8, 2, 1, {1, 1, 0, 2, 1}, {{1, 0}}},
      {"RLE4 run past the row end", 4, 3, 1, {9, 0x12}, {{1, 2, 1}}},
      {"RLE4 absolute past the row end",
       4,
       3,
       2,
       {0, 8, 0x12, 0x34, 0x56, 0x78, 0, 0, 1, 0x90},
       {{1, 2, 3}, {9, 0, 0}}},
      {"RLE4 absolute longer than the data", 4, 4, 1, {0, 9, 0x12}, {{1, 2, 0, 0}}},
  });
}

TEST(RLETest, RandomDataNeverLeavesTheBuffer) {
  // The fixed seed makes each run repeat the same data, so a reported iteration can be reproduced.
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The top byte, 0 to 255, is used because the low bits of such a generator repeat with short
    // periods.
    return seed >> 24;
  };
  for (int iteration = 0; iteration < 20000; ++iteration) {
    const int32_t bits = (iteration & 1) ? 4 : 8;
    const int32_t width = 1 + static_cast<int32_t>(next() % 9);
    const int32_t height = 1 + static_cast<int32_t>(next() % 4);
    // The length is 0 to 47, so empty data is covered too.
    Bytes data(next() % 48);
    for (uint8_t& b : data) {
      // Favour the escape codes so that every branch is taken often.
      const uint32_t r = next();
      // About 96 of 256 draws become 0 to 3. The others draw again, because r is then at least 96
      // and could not supply 4 to 95.
      b = static_cast<uint8_t>(r < 96 ? r % 4 : next());
    }
    const Decoded d = Decode(bits, width, height, data);
    ASSERT_TRUE(d.GuardsIntact()) << "iteration " << iteration;
    ASSERT_TRUE(d.PaddingZero()) << "iteration " << iteration;
  }
}

// A 4-bit picture stored with compression 1 is decoded as RLE4, an 8-bit one with
// compression 2 as RLE8, and each is written back with its own scheme's value.
TEST(RLETest, BitCountDecidesTheScheme) {
  Bytes four = test::InfoHeader(3, 1, 4, 1, 4, 16);
  Append(four, test::Palette4(16));
  Append(four, {3, 0x12, 0, 1});
  TDIB a;
  TMemoryStream sa(four);
  a.ReadStoredForm(sa);
  EXPECT_EQ(a.Image().HeaderBlock()[16], 2);
  EXPECT_EQ(a.Pixels(0, 0), 1u);
  EXPECT_EQ(a.Pixels(1, 0), 2u);

  Bytes eight = test::InfoHeader(3, 1, 8, 2, 4, 1);
  Append(eight, test::Palette4(1));
  Append(eight, {3, 0x12, 0, 1});
  TDIB b;
  TMemoryStream sb(eight);
  b.ReadStoredForm(sb);
  EXPECT_EQ(b.Image().HeaderBlock()[16], 1);
  // A change of pixels works on a decoded private copy; the shared store stays as stored.
  TDIB c = b;
  c.SetPixels(0, 0, 7);
  EXPECT_TRUE(b.Image().Compressed);
  EXPECT_FALSE(c.Image().Compressed);
  EXPECT_EQ(c.Pixels(1, 0), 0x12u);
  EXPECT_EQ(c.Pixels(0, 0), 7u);
  EXPECT_EQ(b.Pixels(0, 0), 0x12u);
}

}  // namespace
}  // namespace vd
