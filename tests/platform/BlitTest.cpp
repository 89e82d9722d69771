/*
 * Checks that the fast pixel copies and fills leave the same bytes as the plain scalar versions,
 * and that the table of opaque runs used by keyed copies agrees with a pixel-by-pixel look at the
 * source. The lower-level tests build random buffers, run both versions on two copies of one
 * destination and compare the whole buffers, margins included. The surface tests go through Draw,
 * and one of them switches the blit path with ForcePath, which is shared state and has to be set
 * back. Fixed seeds make a failing round repeatable.
 */
#include "valdrune/graphics/Blit.h"

#include <gtest/gtest.h>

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

TEST(BlitTest, KeyedCopiesOfRunsGiveTheReferenceBytes) {
  std::mt19937 rng(4321);
  for (int32_t bpp = 1; bpp <= 4; ++bpp)
    for (int round = 0; round < 300; ++round) {
      const int32_t width = 1 + static_cast<int32_t>(rng() % 90), height = 6;
      const int32_t pitch = width * bpp + static_cast<int32_t>(rng() % 9);
      // No random byte is 5, so here the key pixels are exactly those that RunsSource put in.
      const uint32_t key = 0x00050505u & ((bpp == 4) ? ~0u : (1u << (8 * bpp)) - 1u);
      const std::vector<uint8_t> src = RunsSource(rng, width, height, pitch, bpp, key);
      blit::TRunTable t;
      blit::FindRuns(src.data(), pitch, width, height, bpp, key, t);
      // Any part of the source, as a clipped copy takes it.
      const int32_t left = static_cast<int32_t>(rng() % width);
      const int32_t top = static_cast<int32_t>(rng() % height);
      const int32_t w = 1 + static_cast<int32_t>(rng() % (width - left));
      const int32_t h = 1 + static_cast<int32_t>(rng() % (height - top));
      const int32_t dstPitch = w * bpp + static_cast<int32_t>(rng() % 9);
      // Rows start at an odd offset in every other round.
      const std::vector<uint8_t> dst = RandomBytes(rng, static_cast<size_t>(dstPitch) * h + 6);
      std::vector<uint8_t> fast = dst, reference = dst;
      blit::TCopy c{src.data() + static_cast<size_t>(top) * pitch + left * bpp,
                    pitch,
                    fast.data() + 3 * (round % 2),
                    dstPitch,
                    w,
                    h,
                    bpp};
      blit::CopyKeyedRuns(c, key, t, left, top);
      c.dst = reference.data() + 3 * (round % 2);
      blit::CopyKeyedScalar(c, key);
      ASSERT_EQ(fast, reference) << bpp << " bytes per pixel, round " << round;
    }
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
        // The lower half holds a diamond around (32, 36): row 36 is left unkeyed from x = 20 to
        // 44, and row 24 at x = 32 alone.
        const bool keyed = y < 24 ? rng() % 2 == 0 : std::abs(x - 32) + std::abs(y - 36) > 12;
        src.SetPixel(x, y, keyed ? key : rng() & 0xFFFFFF);
      }
    src.SetColorKey(key);
    for (TDirectDrawSurface* d : {&fast, &reference}) d->SetSize(100, 80, format);
    for (int round = 0; round < 200; ++round) {
      const int32_t x = static_cast<int32_t>(rng() % 140) - 20,
                    y = static_cast<int32_t>(rng() % 120) - 20;
      const int32_t l = static_cast<int32_t>(rng() % 70) - 3,
                    t = static_cast<int32_t>(rng() % 50) - 3;
      const TRect r{l, t, l + static_cast<int32_t>(rng() % 70),
                    t + static_cast<int32_t>(rng() % 50)};
      const bool keyed = rng() % 3 != 0;
      // Both surfaces get the same draws in the same order, and the results pile up until the
      // comparison after the last round.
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
  // Were the scalar path chosen here, the comparison above would have set it against itself.
  EXPECT_STRNE(blit::ActivePath(), "scalar");
#endif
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

}  // namespace
}  // namespace vd
