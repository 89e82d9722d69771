#include "valdrune/graphics/Blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "valdrune/graphics/Surface.h"

namespace vd {
namespace {

// Random bytes drawn from few values, so that keys turn up often and in runs.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> b(n);
  // About a third of the bytes are 0x1F and the rest are 0 to 3. No other value can turn up, which
  // matters when a test picks a key such as 0x05.
  for (auto& v : b) v = static_cast<uint8_t>(rng() % 3 == 0 ? 0x1F : rng() % 4);
  return b;
}

struct Area {
  int32_t width, height, srcPitch, dstPitch, srcOffset, dstOffset;
};

// Both dimensions may be 0, so empty copies are covered too. A pitch is the row's bytes plus 0 to
// 8 spare ones: 10 pixels at 3 bytes each give 30 to 38.
Area RandomArea(std::mt19937& rng, int32_t bpp) {
  Area a;
  a.width = static_cast<int32_t>(rng() % 90);
  a.height = static_cast<int32_t>(rng() % 6);
  a.srcPitch = a.width * bpp + static_cast<int32_t>(rng() % 9);
  a.dstPitch = a.width * bpp + static_cast<int32_t>(rng() % 9);
  a.srcOffset = static_cast<int32_t>(rng() % 7);  // unaligned rows too
  a.dstOffset = static_cast<int32_t>(rng() % 7);
  return a;
}

// Runs `op` on the fast path and on the reference path over the same random bytes and
// answers both destinations.
template <class Op>
void ExpectSameAsReference(const char* what, Op op) {
  std::mt19937 rng(12345);
  for (int32_t bpp = 1; bpp <= 4; ++bpp)
    for (int round = 0; round < 400; ++round) {
      const Area a = RandomArea(rng, bpp);
      // At most five rows are copied, but there is room for six and 64 bytes more. The slack lets
      // the key be read even at width 0, and in the destination it catches writes past the last
      // row.
      const std::vector<uint8_t> src = RandomBytes(rng, a.srcOffset + a.srcPitch * 6 + 64);
      const std::vector<uint8_t> dst = RandomBytes(rng, a.dstOffset + a.dstPitch * 6 + 64);
      uint32_t key = 0;
      // The key is the first source pixel, read low byte first, so it does occur in the source
      // unless the next line alters it. Bytes 0x1F, 0x02 at 2 bytes per pixel give 0x021F.
      for (int32_t i = 0; i < bpp; ++i) key |= uint32_t{src[a.srcOffset + i]} << (8 * i);
      // At 4 bytes per pixel these bits do belong to the pixel: a top byte of 0x1F becomes 0xBF,
      // which the source cannot hold, so nothing is keyed out in that round.
      if (rng() % 4 == 0) key |= 0xAB000000u;  // bits above the pixel size play no part
      std::vector<uint8_t> fast = dst, reference = dst;
      blit::TCopy c{
          src.data() + a.srcOffset, a.srcPitch, nullptr, a.dstPitch, a.width, a.height, bpp};
      c.dst = fast.data() + a.dstOffset;
      op(c, key, false);
      c.dst = reference.data() + a.dstOffset;
      op(c, key, true);
      ASSERT_EQ(fast, reference) << what << ": " << bpp << " bytes per pixel, " << a.width << " x "
                                 << a.height << ", round " << round;
    }
}

TEST(BlitTest, FastPathsGiveTheReferenceBytes) {
  ExpectSameAsReference("keyed", [](const blit::TCopy& c, uint32_t key, bool reference) {
    reference ? blit::CopyKeyedScalar(c, key) : blit::CopyKeyed(c, key);
  });
  ExpectSameAsReference("opaque", [](const blit::TCopy& c, uint32_t, bool reference) {
    reference ? blit::CopyOpaqueScalar(c) : blit::CopyOpaque(c);
  });
  ExpectSameAsReference("fill", [](const blit::TCopy& c, uint32_t key, bool reference) {
    (reference ? blit::FillRectScalar : blit::FillRect)(c.dst, c.dstPitch, c.width, c.height,
                                                        c.bytesPerPixel, key);
  });
}

// A source of `width` x `height` pixels whose rows hold key gaps of every kind: long
// opaque stretches, speckle, all-key rows, opaque edges.
std::vector<uint8_t> RunsSource(std::mt19937& rng, int32_t width, int32_t height, int32_t pitch,
                                int32_t bpp, uint32_t key) {
  std::vector<uint8_t> src = RandomBytes(rng, static_cast<size_t>(pitch) * height + 8);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t kind = rng() % 4;
    for (int32_t x = 0; x < width; ++x) {
      // In the stretches case row 0 has the key at 0 to 6, leaves 14 pixels alone and has it again
      // from 21. Pixels left alone may still equal the key by chance, so callers look at the
      // pixels themselves.
      const bool keyed = kind == 0   ? rng() % 2 == 0        // speckle
                         : kind == 1 ? (x / 7 + y) % 3 == 0  // stretches
                         : kind == 2 ? true                  // nothing opaque
                                     : false;                // random bytes, seldom the key
      if (keyed)
        for (int32_t i = 0; i < bpp; ++i)
          src[static_cast<size_t>(y) * pitch + x * bpp + i] = static_cast<uint8_t>(key >> (8 * i));
    }
  }
  return src;
}

uint32_t PixelAt(const std::vector<uint8_t>& src, int32_t pitch, int32_t bpp, int32_t x,
                 int32_t y) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bpp; ++i)
    v |= uint32_t{src[static_cast<size_t>(y) * pitch + x * bpp + i]} << (8 * i);
  return v;
}

TEST(BlitTest, RunsHoldExactlyTheOpaquePixels) {
  std::mt19937 rng(777);
  for (int32_t bpp = 1; bpp <= 4; ++bpp)
    for (int round = 0; round < 40; ++round) {
      const int32_t width = 1 + static_cast<int32_t>(rng() % 80), height = 8;
      const int32_t pitch = width * bpp + static_cast<int32_t>(rng() % 5);
      // Four bytes need their own case because shifting a 32-bit value by 32 is undefined in C++.
      // For 3 bytes the mask is 0xFFFFFF and the key 0x1F1F1F.
      const uint32_t key = (0x1F1F1F1Fu) & ((bpp == 4) ? ~0u : (1u << (8 * bpp)) - 1u);
      const std::vector<uint8_t> src = RunsSource(rng, width, height, pitch, bpp, key);
      blit::TRunTable t;
      // Below 4 bytes per pixel the key gets extra high bits, which FindRuns must ignore; at 4 the
      // factor is 0 and the key stays as it is.
      blit::FindRuns(src.data(), pitch, width, height, bpp, key | 0xAB000000u * (bpp < 4), t);
      // The runs of row y go from Rows[y] up to but not including Rows[y + 1], so the table needs
      // a closing entry after the last row.
      ASSERT_EQ(t.Rows.size(), size_t{height} + 1);
      for (int32_t y = 0; y < height; ++y) {
        std::vector<int> covered(static_cast<size_t>(width), 0);
        // End is exclusive, so after a run that ends at 5 the next may begin at 6 at the earliest,
        // with pixel 5 as the gap. Starting from -1 lets the first run begin at 0.
        int32_t last = -1;
        for (uint32_t i = t.Rows[y]; i < t.Rows[y + 1]; ++i) {
          const blit::TRun r = t.Runs[i];
          ASSERT_LT(last, r.Begin) << "runs in order, apart";
          ASSERT_LT(r.Begin, r.End);
          ASSERT_LE(r.End, width);
          last = r.End;
          for (int32_t x = r.Begin; x < r.End; ++x) covered[static_cast<size_t>(x)] = 1;
          // Every run starts and ends on opaque pixels.
          ASSERT_NE(PixelAt(src, pitch, bpp, r.Begin, y), key);
          ASSERT_NE(PixelAt(src, pitch, bpp, r.End - 1, y), key);
        }
        // A mixed row is held as one run from its first to its last opaque pixel, with key pixels
        // allowed inside.
        if (t.Mixed[y]) {
          ASSERT_EQ(t.Rows[y + 1] - t.Rows[y], 1u);
        }
        for (int32_t x = 0; x < width; ++x) {
          // An opaque pixel has to be covered in any row. A key pixel must be uncovered in an
          // ordinary row, while in a mixed one the comparison holds either way.
          const bool opaque = PixelAt(src, pitch, bpp, x, y) != key;
          // Mixed rows may cover key pixels (their copy tests each pixel), others not.
          EXPECT_EQ(covered[static_cast<size_t>(x)] != 0, opaque || (t.Mixed[y] && covered[x]))
              << x << ", " << y;
          if (opaque) {
            ASSERT_TRUE(covered[static_cast<size_t>(x)]) << x << ", " << y;
          }
        }
      }
    }
}

// The copy through the surface's table of runs and through a stream of one rectangle's
// runs (the whole source, or a part as a pattern of a sheet), of all of that rectangle or
// a part of it as a clipped copy takes it.
TEST(BlitTest, KeyedCopiesOfRunsAndStreamsGiveTheReferenceBytes) {
  std::mt19937 rng(4321);
  const auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % n); };
  for (int32_t bpp = 1; bpp <= 4; ++bpp)
    for (int round = 0; round < 300; ++round) {
      const int32_t width = 1 + below(90), height = 6;
      const int32_t pitch = width * bpp + below(9);
      const uint32_t key = 0x00050505u & ((bpp == 4) ? ~0u : (1u << (8 * bpp)) - 1u);
      const std::vector<uint8_t> src = RunsSource(rng, width, height, pitch, bpp, key);
      blit::TRunTable t;
      blit::FindRuns(src.data(), pitch, width, height, bpp, key, t);
      const bool wholeSource = round % 3 == 0, wholeStream = round % 2 == 0;
      const int32_t sl = wholeSource ? 0 : below(width), st = wholeSource ? 0 : below(height);
      const int32_t sw = wholeSource ? width : 1 + below(width - sl);
      const int32_t sh = wholeSource ? height : 1 + below(height - st);
      blit::TRunStream stream;
      blit::MakeRunStream(src.data() + static_cast<size_t>(st) * pitch + sl * bpp, pitch, sw, sh,
                          bpp, key, stream);
      const int32_t left = wholeStream ? 0 : below(sw), top = wholeStream ? 0 : below(sh);
      const int32_t w = wholeStream ? sw : 1 + below(sw - left);
      const int32_t h = wholeStream ? sh : 1 + below(sh - top);
      const int32_t dstPitch = w * bpp + below(9);
      // Rows start at an odd offset in every other round.
      const std::vector<uint8_t> dst = RandomBytes(rng, static_cast<size_t>(dstPitch) * h + 6);
      std::vector<uint8_t> runs = dst, streamed = dst, reference = dst;
      blit::TCopy c{src.data() + static_cast<size_t>(st + top) * pitch + (sl + left) * bpp,
                    pitch,
                    nullptr,
                    dstPitch,
                    w,
                    h,
                    bpp};
      const size_t offset = 3 * (round % 2);
      c.dst = runs.data() + offset;
      blit::CopyKeyedRuns(c, key, t, sl + left, st + top);
      c.dst = streamed.data() + offset;
      blit::CopyKeyedStream(c, key, stream, left, top);
      c.dst = reference.data() + offset;
      blit::CopyKeyedScalar(c, key);
      ASSERT_EQ(runs, reference) << bpp << " bytes per pixel, round " << round;
      ASSERT_EQ(streamed, reference) << bpp << " bytes per pixel, round " << round;
    }
}

// Speckled rows of every width up to past two chunks of 32 bytes, where the per-pixel
// select ends with a chunk (or half or quarter chunk) that overlaps the one before: on
// both fast paths, through the plain keyed copy and a whole and a clipped stream, the key
// pixels keep the destination and nothing around the row is touched.
TEST(BlitTest, SpeckledRowsOfEveryWidthGiveTheReferenceBytes) {
  std::mt19937 rng(777);
  for (const blit::TBlitPath path : {blit::TBlitPath::Baseline, blit::TBlitPath::Chosen})
    for (const int32_t bpp : {1, 2, 4})
      for (int32_t width = 1; width * bpp <= 72; ++width) {
        const int32_t height = 3, pitch = width * bpp + 3;
        const uint32_t key = 0x00050505u & ((bpp == 4) ? ~0u : (1u << (8 * bpp)) - 1u);
        // Every other pixel keyed, then a few at random: rows that the stream keeps as one
        // stretch, opaque at both ends so that the stretch is the whole row.
        std::vector<uint8_t> src = RandomBytes(rng, static_cast<size_t>(pitch) * height + 8);
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x) {
            const bool keyed = x > 0 && x < width - 1 && (x % 2 == 1 || rng() % 5 == 0);
            for (int32_t i = 0; i < bpp; ++i) {
              uint8_t& b = src[static_cast<size_t>(y) * pitch + x * bpp + i];
              b = keyed ? static_cast<uint8_t>(key >> (8 * i)) : static_cast<uint8_t>(0x40 + i);
            }
          }
        blit::TRunStream stream;
        blit::MakeRunStream(src.data(), pitch, width, height, bpp, key, stream);
        const int32_t cut = width > 2 ? 1 : 0;  // the clipped copy leaves out the first column
        const int32_t dstPitch = width * bpp + 5;
        const std::vector<uint8_t> dst =
            RandomBytes(rng, static_cast<size_t>(dstPitch) * height + 7);
        for (int kind = 0; kind < 3; ++kind) {
          const int32_t left = kind == 2 ? cut : 0;
          blit::TCopy c{
              src.data() + left * bpp, pitch, nullptr, dstPitch, width - left, height, bpp};
          std::vector<uint8_t> fast = dst, reference = dst;
          blit::ForcePath(path);
          c.dst = fast.data() + 3;
          if (kind == 0)
            blit::CopyKeyed(c, key);
          else
            blit::CopyKeyedStream(c, key, stream, left, 0);
          blit::ForcePath(blit::TBlitPath::Chosen);
          c.dst = reference.data() + 3;
          blit::CopyKeyedScalar(c, key);
          ASSERT_EQ(fast, reference)
              << (path == blit::TBlitPath::Baseline ? "baseline" : "chosen") << ", " << bpp
              << " bytes per pixel, " << width << " wide, copy " << kind;
        }
      }
}

// The widest rectangle a stream holds: spans that begin far out or run long keep their
// place and length.
TEST(BlitTest, StreamsOfTheWidestRectangleKeepFarColumns) {
  constexpr int32_t kWidth = blit::TRunStream::kMaxStreamWidth;
  std::vector<uint16_t> src(kWidth, 0xF81F);
  for (int32_t x = 0; x < kWidth; ++x)
    if (x < 40 || (x > 1000 && x < 19000) || (x > 20000 && x < 20003) || x == kWidth - 2)
      src[x] = static_cast<uint16_t>(x);
  blit::TRunStream stream;
  const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
  blit::MakeRunStream(bytes, kWidth * 2, kWidth, 1, 2, 0xF81F, stream);
  std::vector<uint16_t> fast(kWidth, 7), reference(kWidth, 7);
  for (const auto& [left, w] : {std::pair{0, kWidth}, std::pair{19990, kWidth - 19990}}) {
    const blit::TCopy c{bytes + left * 2, kWidth * 2, nullptr, kWidth * 2, w, 1, 2};
    blit::TCopy f = c, r = c;
    f.dst = reinterpret_cast<uint8_t*>(fast.data() + left);
    r.dst = reinterpret_cast<uint8_t*>(reference.data() + left);
    blit::CopyKeyedStream(f, 0xF81F, stream, left, 0);
    blit::CopyKeyedScalar(r, 0xF81F);
    ASSERT_EQ(fast, reference) << "from column " << left;
  }
  EXPECT_EQ(fast[kWidth - 2], kWidth - 2);
  EXPECT_EQ(fast[20001], 20001);

  // A surface's wider rectangles are copied without a stream: runs longer than a span
  // holds, columns past 16 bits.
  constexpr int32_t kWider = 70000;
  TDirectDrawSurface wide, dst;
  wide.SetSize(kWider, 1, TSurfacePixelFormat::RGB565);
  wide.SetColorKey(0xF81F);
  wide.Fill(0xF81F);
  const TRect run{100, 0, 33500, 1};
  wide.Fill(0x0304, &run);
  wide.SetPixel(kWider - 10, 0, 0x0102);
  dst.SetSize(kWider, 1, TSurfacePixelFormat::RGB565);
  dst.Draw(0, 0, TRect{0, 0, kWider, 1}, wide, true);
  EXPECT_EQ(dst.Pixel(kWider - 10, 0), 0x0102u);
  EXPECT_EQ(dst.Pixel(kWider - 11, 0), 0u);
  EXPECT_EQ(dst.Pixel(33499, 0), 0x0304u);
  EXPECT_EQ(dst.Pixel(33500, 0), 0u);
}

TEST(BlitTest, TheReferenceKeyedCopyCopiesExactlyTheUnkeyedPixels) {
  // 16-bit pixels, little-endian: 0x1234 is kept out, 0x3412 and 0x1235 are drawn.
  const uint8_t src[] = {0x34, 0x12, 0x12, 0x34, 0x35, 0x12, 0x34, 0x12};
  // The destination is filled with 1 so that skipped pixels can be told from drawn ones. The upper
  // half of the key, 0xFFFF, has no effect on 16-bit pixels.
  uint8_t dst[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  blit::CopyKeyedScalar(blit::TCopy{src, 8, dst, 8, 4, 1, 2}, 0xFFFF1234u);
  const uint8_t want[] = {1, 1, 0x12, 0x34, 0x35, 0x12, 1, 1};
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(want, want + 8));

  const uint8_t src24[] = {1, 2, 3, 1, 2, 4};
  uint8_t dst24[6] = {};
  blit::CopyKeyedScalar(blit::TCopy{src24, 6, dst24, 6, 2, 1, 3}, 0x030201u);
  EXPECT_EQ(std::vector<uint8_t>(dst24, dst24 + 6), (std::vector<uint8_t>{0, 0, 0, 1, 2, 4}));
}

TEST(BlitTest, SurfaceDrawsTheSameOnEitherPath) {
  using F = TSurfacePixelFormat;
  for (const F format : {F::Indexed8, F::RGB565, F::RGB888, F::XRGB8888}) {
    std::mt19937 rng(99);
    TDirectDrawSurface src, fast, reference;
    src.SetSize(64, 48, format);
    const uint32_t key = 0x1F & ((1u << (8 * src.BytesPerPixel() - 1)) - 1);
    // Speckled rows and shapes with long opaque runs.
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const bool keyed = y < 24 ? rng() % 2 == 0 : std::abs(x - 32) + std::abs(y - 36) > 12;
        src.SetPixel(x, y, keyed ? key : rng() & 0xFFFFFF);
      }
    src.SetColorKey(key);
    for (TDirectDrawSurface* d : {&fast, &reference}) d->SetSize(100, 80, format);
    // More rectangles than the source's streams have room for (the rest go through its
    // table of runs). Halfway some pixels change, later the key: what was made for the old
    // ones must not be used.
    for (int round = 0; round < 200; ++round) {
      if (round == 100)
        for (int i = 0; i < 50; ++i)
          src.SetPixel(static_cast<int32_t>(rng() % 64), static_cast<int32_t>(rng() % 48),
                       i % 2 ? key : rng() & 0xFFFFFF);
      if (round == 150) src.SetColorKey(src.Pixel(40, 40));
      const int32_t x = static_cast<int32_t>(rng() % 140) - 20,
                    y = static_cast<int32_t>(rng() % 120) - 20;
      const int32_t l = static_cast<int32_t>(rng() % 70) - 3,
                    t = static_cast<int32_t>(rng() % 50) - 3;
      const TRect r{l, t, l + static_cast<int32_t>(rng() % 70),
                    t + static_cast<int32_t>(rng() % 50)};
      const bool keyed = rng() % 3 != 0;
      blit::ForcePath(blit::TBlitPath::Chosen);
      fast.Draw(x, y, r, src, keyed);
      blit::ForcePath(blit::TBlitPath::Scalar);
      EXPECT_STREQ(blit::ActivePath(), "scalar");
      reference.Draw(x, y, r, src, keyed);
      blit::ForcePath(blit::TBlitPath::Chosen);
    }
    EXPECT_EQ(std::vector<uint8_t>(fast.Bits(), fast.Bits() + fast.Pitch() * 80),
              std::vector<uint8_t>(reference.Bits(), reference.Bits() + reference.Pitch() * 80))
        << BitCountOf(format) << " bits";
  }
#if defined(__x86_64__)
  EXPECT_STRNE(blit::ActivePath(), "scalar");
#endif
}

// Rows of tiles: every width up to past four blocks of 32 bytes (each of the row loop's
// cases and their edges), every depth, none to several whole tiles, with and without tiles
// cut at either end of each row (no columns, all but one, any), alone and stacked (the
// tile's rows over and over from any of them), on each path.
TEST(BlitTest, TiledRowsGiveTheReferenceBytes) {
  std::mt19937 rng(7);
  for (const blit::TBlitPath path : {blit::TBlitPath::Chosen, blit::TBlitPath::Baseline})
    for (int32_t bpp = 1; bpp <= 4; ++bpp)
      for (int32_t width = 1; width * bpp <= 140; ++width)
        for (const int32_t count : {0, 1, 2, 5})
          for (const bool stacked : {false, true}) {
            const auto any = [&] { return static_cast<int32_t>(rng() % width); };
            const std::pair<int32_t, int32_t> ends[] = {
                {0, 0}, {width - 1, 0}, {0, width - 1}, {any(), any()}};
            for (const auto& [head, tail] : ends) {
              blit::TTiling t{head, count, tail, stacked ? 3 : 0, stacked ? any() % 3 : 0};
              const int32_t height = stacked ? 7 : 3, srcRows = stacked ? 3 : height;
              const int32_t srcPitch = width * bpp + 5;
              const int32_t dstPitch =
                  (head + count * width + tail) * bpp + static_cast<int32_t>(rng() % 9);
              const std::vector<uint8_t> src = RandomBytes(rng, srcPitch * srcRows + 3);
              const std::vector<uint8_t> dst = RandomBytes(rng, dstPitch * height + 3 + 64);
              std::vector<uint8_t> fast = dst, reference = dst;
              blit::TCopy c{src.data() + 3, srcPitch, nullptr, dstPitch, width, height, bpp};
              c.dst = fast.data() + 3;
              blit::ForcePath(path);
              blit::CopyOpaqueTiles(c, t);
              blit::ForcePath(blit::TBlitPath::Chosen);
              c.dst = reference.data() + 3;
              blit::CopyOpaqueTilesScalar(c, t);
              ASSERT_EQ(fast, reference)
                  << (path == blit::TBlitPath::Baseline ? "baseline" : "chosen") << ", " << bpp
                  << " bytes per pixel, " << width << " wide, head " << head << ", " << count
                  << " tiles, tail " << tail << ", " << (stacked ? "stacked from row " : "alone ")
                  << t.FirstRow;
            }
          }
  // The reference itself: whole tiles are the tile, the cut ones its last and first
  // columns, stacked rows the tile's rows in turn.
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};
  uint8_t dst[16] = {};
  blit::CopyOpaqueTilesScalar(blit::TCopy{src, 3, dst, 8, 3, 2, 1}, blit::TTiling{2, 1, 1});
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 16),
            (std::vector<uint8_t>{2, 3, 1, 2, 3, 1, 0, 0, 5, 6, 4, 5, 6, 4, 0, 0}));
  uint8_t grid[12] = {};
  blit::CopyOpaqueTilesScalar(blit::TCopy{src, 3, grid, 4, 3, 3, 1}, blit::TTiling{0, 1, 1, 2, 1});
  EXPECT_EQ(std::vector<uint8_t>(grid, grid + 12),
            (std::vector<uint8_t>{4, 5, 6, 4, 1, 2, 3, 1, 4, 5, 6, 4}));
}

// A batch draws what the same copies drawn one by one draw: tiled rows (strips) cut by every
// edge and by a clip, rows that break off, copies from another sheet, from the destination
// itself, of another format or of no source, keyed and not (from a sheet with key pixels and
// from one without, whose keyed copies become strips), on every path.
TEST(BlitTest, BatchesDrawWhatTheirCopiesDrawOneByOne) {
  using F = TSurfacePixelFormat;
  for (const F format : {F::Indexed8, F::RGB565, F::RGB888, F::XRGB8888}) {
    std::mt19937 rng(31);
    TDirectDrawSurface sheet, solid, other, wrongFormat, batch, single;
    sheet.SetSize(64, 32, format);
    solid.SetSize(64, 32, format);
    other.SetSize(20, 20, format);
    wrongFormat.SetSize(8, 8, format == F::RGB565 ? F::RGB888 : F::RGB565);
    for (TDirectDrawSurface* s : {&sheet, &other})
      for (int32_t y = 0; y < s->Height(); ++y)
        for (int32_t x = 0; x < s->Width(); ++x) s->SetPixel(x, y, rng() % 5 ? rng() : 0);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 64; ++x) solid.SetPixel(x, y, rng() | 1);
    solid.SetColorKey(0);
    sheet.SetColorKey(0);
    other.SetColorKey(0);
    for (TDirectDrawSurface* d : {&batch, &single}) {
      d->SetSize(90, 70, format);
      d->Fill(0x55);
    }
    for (int round = 0; round < 60; ++round) {
      const bool keyed = round % 3 != 1;
      TDirectDrawSurface& main = round % 4 < 2 ? solid : sheet;
      const TRect clip{static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 30),
                       60 + static_cast<int32_t>(rng() % 40),
                       40 + static_cast<int32_t>(rng() % 40)};
      const bool clipped = round % 2 == 1;
      for (int pass = 0; pass < 2; ++pass) {
        TDirectDrawSurface& dest = pass ? single : batch;
        std::mt19937 pick(static_cast<uint32_t>(round));  // the same copies for both
        std::vector<TSurfaceCopy> copies;
        const int32_t w = 1 + static_cast<int32_t>(pick() % 16),
                      h = 1 + static_cast<int32_t>(pick() % 16);
        const int32_t ox = static_cast<int32_t>(pick() % 40) - 20,
                      oy = static_cast<int32_t>(pick() % 30) - 20;
        for (int32_t row = 0; row < 6; ++row)
          for (int32_t col = 0; col < 10; ++col) {
            const uint32_t what = pick() % 24;
            const int32_t sx = what < 18 ? 0 : static_cast<int32_t>(pick() % 64) - 4;
            TSurfaceCopy c{&main, TRect{sx, 0, sx + w, h}, ox + col * w, oy + row * h};
            if (what == 18) c.Source = &other;
            if (what == 19) c.Source = &dest;
            if (what == 20) c.Source = &wrongFormat;
            if (what == 21) c.Source = nullptr;
            if (what == 22) c.X += 1;  // overlaps its neighbour
            copies.push_back(c);
          }
        blit::ForcePath(pass ? blit::TBlitPath::Scalar : blit::TBlitPath::Chosen);
        if (pass) {
          for (const TSurfaceCopy& c : copies)
            if (c.Source)
              dest.Draw(c.X, c.Y, c.SrcRect, *c.Source, keyed, clipped ? &clip : nullptr);
        } else {
          dest.DrawBatch(copies.data(), copies.size(), keyed, clipped ? &clip : nullptr);
        }
        blit::ForcePath(blit::TBlitPath::Chosen);
      }
      ASSERT_EQ(std::vector<uint8_t>(batch.Bits(), batch.Bits() + batch.Pitch() * 70),
                std::vector<uint8_t>(single.Bits(), single.Bits() + single.Pitch() * 70))
          << BitCountOf(format) << " bits, round " << round;
    }
  }
}

// Tiled backgrounds: a grid of copies of one rectangle, drawn as one batch, gives what the
// copies drawn one by one give, whether it lies inside, runs past every edge or a clip
// (a scrolled background, with a cell wholly beyond each edge),
// has a row that differs from the others (shorter, or one copy of another rectangle), a
// rectangle that runs past a side of its sheet, odd and tiny tiles; every depth,
// every path, opaque and keyed from a tile without key pixels.
TEST(BlitTest, BatchesOfTiledRowsDrawWhatTheirCopiesDrawOneByOne) {
  using F = TSurfacePixelFormat;
  struct Case {
    const char* what;
    int32_t w, h, ox, oy, cols, rows;
    TRect rectAt;  // the tile's rectangle of the sheet, its size w x h from Left, Top
    bool clipped;
    int32_t oddRow;  // a row that differs: -1 none
    int32_t oddCol;  // its copy of another rectangle; -1: instead the row has one copy fewer
  };
  const Case cases[] = {
      {"inside", 16, 8, 0, 0, 5, 8, {3, 2}, false, -1, 0},
      {"a shorter row inside", 16, 8, 0, 0, 5, 8, {3, 2}, false, 2, -1},
      {"a scrolled background", 16, 8, -21, -11, 9, 12, {3, 2}, false, -1, 0},
      {"a scrolled background, clipped", 16, 8, -21, -11, 9, 12, {3, 2}, true, -1, 0},
      {"past every edge", 13, 7, -5, -3, 8, 11, {3, 2}, false, -1, 0},
      {"clipped", 13, 7, -5, -3, 8, 11, {3, 2}, true, -1, 0},
      {"a shorter row", 13, 7, -5, -3, 8, 11, {3, 2}, false, 3, -1},
      {"a row with another rectangle", 13, 7, -5, -3, 8, 11, {3, 2}, true, 4, 2},
      {"another rectangle before the cut one", 13, 7, -5, -3, 8, 11, {3, 2}, false, 4, 6},
      {"a column cut by the right edge", 13, 7, 86, -3, 1, 11, {3, 2}, false, -1, 0},
      {"past the sheet's left", 12, 9, 2, -4, 8, 9, {-3, 2}, false, -1, 0},
      {"past the sheet's right", 12, 9, 2, -4, 8, 9, {30, 2}, false, -1, 0},
      {"past the sheet's bottom", 12, 9, 2, -4, 8, 9, {5, 26}, false, -1, 0},
      {"past the sheet's top", 12, 9, 2, 4, 8, 9, {5, -3}, false, -1, 0},
      {"odd widths", 3, 5, -1, -2, 31, 15, {7, 1}, true, -1, 0},
      {"one pixel", 1, 1, 85, 60, 7, 12, {0, 0}, false, 5, -1},
  };
  for (const F format : {F::Indexed8, F::RGB565, F::RGB888, F::XRGB8888})
    for (const Case& k : cases)
      for (const bool keyed : {false, true}) {
        std::mt19937 rng(5);
        TDirectDrawSurface sheet, batch, single;
        sheet.SetSize(40, 30, format);
        for (int32_t y = 0; y < 30; ++y)
          for (int32_t x = 0; x < 40; ++x) sheet.SetPixel(x, y, rng() | 1);
        sheet.SetColorKey(0);  // no key pixels: keyed copies gather as opaque ones do
        const TRect rect{k.rectAt.Left, k.rectAt.Top, k.rectAt.Left + k.w, k.rectAt.Top + k.h};
        const TRect other{0, 0, k.w, k.h};
        const TRect clip{7, 5, 61, 50};
        std::vector<TSurfaceCopy> copies;
        for (int32_t row = 0; row < k.rows; ++row)
          for (int32_t col = 0; col < k.cols - (row == k.oddRow && k.oddCol < 0); ++col) {
            const bool odd = row == k.oddRow && col == k.oddCol;
            copies.push_back({&sheet, odd ? other : rect, k.ox + col * k.w, k.oy + row * k.h});
          }
        for (const blit::TBlitPath path :
             {blit::TBlitPath::Chosen, blit::TBlitPath::Baseline, blit::TBlitPath::Scalar}) {
          for (TDirectDrawSurface* d : {&batch, &single}) {
            d->SetSize(90, 70, format);
            d->Fill(0x55);
          }
          blit::ForcePath(path);
          batch.DrawBatch(copies.data(), copies.size(), keyed, k.clipped ? &clip : nullptr);
          blit::ForcePath(blit::TBlitPath::Scalar);
          for (const TSurfaceCopy& c : copies)
            single.Draw(c.X, c.Y, c.SrcRect, sheet, keyed, k.clipped ? &clip : nullptr);
          blit::ForcePath(blit::TBlitPath::Chosen);
          ASSERT_EQ(std::vector<uint8_t>(batch.Bits(), batch.Bits() + batch.Pitch() * 70),
                    std::vector<uint8_t>(single.Bits(), single.Bits() + single.Pitch() * 70))
              << k.what << ", " << BitCountOf(format) << " bits, keyed " << keyed << ", path "
              << static_cast<int>(path);
        }
      }
}

// A keyed copy of the destination onto itself after a strip in the same batch sees the
// strip's pixels, not the runs made of its pixels before.
TEST(BlitTest, BatchesNoteTheirStripsBeforeACopyOfTheDestinationItself) {
  TDirectDrawSurface tile, batch, single;
  tile.SetSize(8, 8, TSurfacePixelFormat::RGB565);
  tile.Fill(0x1234);
  for (TDirectDrawSurface* d : {&batch, &single}) {
    d->SetSize(40, 20, TSurfacePixelFormat::RGB565);
    d->SetColorKey(0);
  }
  // The runs of the destination's top left, made while it is all key.
  const TRect self{0, 0, 16, 8};
  for (TDirectDrawSurface* d : {&batch, &single}) d->PrepareCopies(self, true);
  const std::vector<TSurfaceCopy> copies = {
      {&tile, TRect{0, 0, 8, 8}, 0, 0}, {&tile, TRect{0, 0, 8, 8}, 8, 0}, {&batch, self, 20, 10}};
  batch.DrawBatch(copies.data(), copies.size(), true);  // the tiles, keyed, as one strip
  single.Draw(0, 0, TRect{0, 0, 8, 8}, tile, true);
  single.Draw(8, 0, TRect{0, 0, 8, 8}, tile, true);
  single.Draw(20, 10, self, single, true);
  EXPECT_EQ(batch.Pixel(20, 10), 0x1234u);
  EXPECT_EQ(std::vector<uint8_t>(batch.Bits(), batch.Bits() + batch.Pitch() * 20),
            std::vector<uint8_t>(single.Bits(), single.Bits() + single.Pitch() * 20));
}

// Keyed copies remember where the source's opaque runs are: every way of changing the
// source must show in the next copy.
TEST(BlitTest, SurfaceKeyedCopiesFollowChangesOfTheSource) {
  TDirectDrawSurface src, dst;
  src.SetSize(32, 4, TSurfacePixelFormat::RGB565);
  src.SetColorKey(0xF81F);
  src.Fill(0xF81F);
  src.SetPixel(15, 1, 0x0101);  // one opaque pixel in the middle
  dst.SetSize(32, 4, TSurfacePixelFormat::RGB565);
  const TRect all{0, 0, 32, 4};
  // The destination is cleared to 0 first, so 0 means that the pixel was keyed out.
  const auto drawnAt = [&](int32_t x, int32_t y) {
    dst.Fill(0);
    for (int i = 0; i < 3; ++i) dst.Draw(0, 0, all, src, true);  // past the second copy
    return dst.Pixel(x, y);
  };
  ASSERT_EQ(drawnAt(15, 1), 0x0101u);
  ASSERT_EQ(drawnAt(0, 1), 0u);

  src.SetPixel(0, 1, 0x0202);
  EXPECT_EQ(drawnAt(0, 1), 0x0202u);
  const TRect right{30, 0, 32, 4};
  src.Fill(0x0303, &right);
  EXPECT_EQ(drawnAt(31, 3), 0x0303u);
  TLockInfo info;
  ASSERT_TRUE(src.Lock(nullptr, info));
  info.Bits[2 * info.Pitch + 2 * 5] = 0x04;
  info.Bits[2 * info.Pitch + 2 * 5 + 1] = 0x04;
  src.Unlock();
  EXPECT_EQ(drawnAt(5, 2), 0x0404u);
  // Nothing tells the surface when these bytes are written, so handing out the writable pointer
  // must itself count as a change.
  uint8_t* bits = src.Bits();
  bits[3 * src.Pitch() + 2 * 20] = 0x05;
  bits[3 * src.Pitch() + 2 * 20 + 1] = 0x05;
  EXPECT_EQ(drawnAt(20, 3), 0x0505u);
  TDirectDrawSurface other;  // drawn onto: its pixels change too
  other.SetSize(32, 4, TSurfacePixelFormat::RGB565);
  other.Fill(0x0606);
  src.Draw(25, 0, TRect{0, 0, 1, 1}, other, false);
  EXPECT_EQ(drawnAt(25, 0), 0x0606u);
  src.SetColorKey(0x0101);  // a new key: the old key's pixels are drawn now
  EXPECT_EQ(drawnAt(1, 0), 0xF81Fu);
  EXPECT_EQ(drawnAt(15, 1), 0u);
}

// A sheet's patterns each keep what their copies need: a change anywhere shows in the next
// copy of every pattern, also of those drawn before and clipped ones.
TEST(BlitTest, SurfaceKeyedCopiesOfPatternsFollowChangesOfTheSheet) {
  TDirectDrawSurface sheet, dst;
  sheet.SetSize(64, 16, TSurfacePixelFormat::RGB565);
  sheet.SetColorKey(0xF81F);
  sheet.Fill(0xF81F);
  dst.SetSize(16, 16, TSurfacePixelFormat::RGB565);
  // Four 16 x 16 patterns side by side; each drawn whole and cut by the left edge.
  const auto drawn = [&](int32_t pattern, int32_t x, int32_t y) {
    const TRect r{16 * pattern, 0, 16 * pattern + 16, 16};
    dst.Fill(0);
    dst.Draw(0, 0, r, sheet, true);
    const uint32_t whole = dst.Pixel(x, y);
    dst.Fill(0);
    dst.Draw(-3, 0, r, sheet, true);
    EXPECT_EQ(dst.Pixel(x - 3, y), x >= 3 ? whole : 0u) << "pattern " << pattern;
    return whole;
  };
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(drawn(p, 8, 8), 0u);
  for (int32_t p = 0; p < 4; ++p) sheet.SetPixel(16 * p + 8, 8, 0x0100 + p);
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(drawn(p, 8, 8), 0x0100u + p);
  // A run across the border of two patterns belongs to each in part.
  const TRect across{14, 3, 18, 4};
  sheet.Fill(0x0707, &across);
  EXPECT_EQ(drawn(0, 15, 3), 0x0707u);
  EXPECT_EQ(drawn(0, 13, 3), 0u);
  EXPECT_EQ(drawn(1, 0, 3), 0x0707u);
  EXPECT_EQ(drawn(1, 2, 3), 0u);
  sheet.SetColorKey(0x0707);
  EXPECT_EQ(drawn(1, 0, 3), 0u);
  EXPECT_EQ(drawn(1, 8, 8), 0x0101u);
  EXPECT_EQ(drawn(2, 0, 0), 0xF81Fu);
}

// A keyed copy of a surface onto itself, clipped so that the parts read and written do
// not meet, still writes pixels the source's runs were made from: the next copy must show
// them (and where its opaque runs now are). Rectangles wider than a stream holds go through
// the whole surface's run table.
TEST(BlitTest, SurfaceKeyedCopiesFollowACopyOfTheSurfaceOntoItself) {
  for (const int32_t width : {4, blit::TRunStream::kMaxStreamWidth + 33}) {
    SCOPED_TRACE(width);
    TDirectDrawSurface s, dst;
    s.SetSize(width, 4, TSurfacePixelFormat::RGB565);
    // 10 11 12 13 / 20 21 22 23 / ... the last row's left half keyed, which the copy fills.
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < width; ++x)
        s.SetPixel(x, y, y == 3 && x < width / 2 ? 0 : static_cast<uint32_t>(10 * (y + 1) + x % 4));
    s.SetColorKey(0);
    const TRect all{0, 0, width, 4};
    s.Draw(0, 3, all, s, true);  // row 0 onto row 3, the rest cut off below
    ASSERT_EQ(s.Pixel(1, 3), 11u);
    dst.SetSize(width, 4, TSurfacePixelFormat::RGB565);
    for (int i = 0; i < 2; ++i) dst.Draw(0, 0, all, s, true);
    for (const int32_t x : {0, 1, 2, 3, width - 1})
      EXPECT_EQ(dst.Pixel(x, 3), static_cast<uint32_t>(10 + x % 4)) << x;
    EXPECT_EQ(dst.Pixel(2, 2), 32u);
  }
}

// Under a lock the pixels may change at any time: copies made meanwhile, and after the
// Unlock, show what was written.
TEST(BlitTest, SurfaceKeyedCopiesFollowWritesUnderALock) {
  TDirectDrawSurface src, dst;
  src.SetSize(8, 2, TSurfacePixelFormat::RGB565);
  src.SetColorKey(0xF81F);
  src.Fill(0xF81F);
  dst.SetSize(8, 2, TSurfacePixelFormat::RGB565);
  const TRect all{0, 0, 8, 2};
  const auto drawnAt = [&](int32_t x, int32_t y) {
    dst.Fill(0);
    for (int i = 0; i < 3; ++i) dst.Draw(0, 0, all, src, true);
    return dst.Pixel(x, y);
  };
  ASSERT_EQ(drawnAt(3, 1), 0u);  // runs made before the lock
  TLockInfo info;
  ASSERT_TRUE(src.Lock(nullptr, info));
  const auto write = [&](int32_t x, int32_t y, uint8_t v) {
    info.Bits[y * info.Pitch + 2 * x] = v;
    info.Bits[y * info.Pitch + 2 * x + 1] = v;
  };
  write(3, 1, 0x01);
  EXPECT_EQ(drawnAt(3, 1), 0x0101u);
  write(5, 0, 0x02);  // after a copy under the same lock
  EXPECT_EQ(drawnAt(5, 0), 0x0202u);
  write(6, 0, 0x03);
  src.Unlock();
  EXPECT_EQ(drawnAt(6, 0), 0x0303u);
  EXPECT_EQ(drawnAt(3, 1), 0x0101u);
}

}  // namespace
}  // namespace vd
