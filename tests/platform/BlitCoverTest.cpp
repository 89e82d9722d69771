// Copies for front-to-back drawing: the fast kernels against the pixel-by-pixel reference
// (pixels, marks and full tiles), and the surface's copy drawn from the top down against
// the plain copies drawn from the bottom up.
#include "valdrune/graphics/BlitCover.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "valdrune/graphics/Surface.h"

namespace vd {
namespace {

using blit::TCoverage;

uint32_t MaskOf(int32_t bpp) {
  return bpp == 4 ? ~0u : (1u << (8 * bpp)) - 1u;
}

// Pixels of few values, with the key in speckle, in stretches, whole rows of it or none.
std::vector<uint8_t> Source(std::mt19937& rng, int32_t width, int32_t height, int32_t pitch,
                            int32_t bpp, uint32_t key) {
  std::vector<uint8_t> src(static_cast<size_t>(pitch) * height + 8);
  for (auto& v : src) v = static_cast<uint8_t>(rng() % 4 + 1);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t kind = rng() % 4;
    for (int32_t x = 0; x < width; ++x) {
      const bool keyed = kind == 0 ? rng() % 2 == 0 : kind == 1 ? (x / 9 + y) % 3 == 0 : kind == 2;
      if (keyed)
        for (int32_t i = 0; i < bpp; ++i)
          src[static_cast<size_t>(y) * pitch + x * bpp + i] = static_cast<uint8_t>(key >> (8 * i));
    }
  }
  return src;
}

// Marks and full tiles of two coverages alike, and each tile full exactly when all its
// pixels are marked.
void ExpectSameCover(const TCoverage& a, const TCoverage& b, const std::string& what) {
  ASSERT_EQ(a.Full(), b.Full()) << what;
  for (int32_t ty = a.Top(); ty < a.Bottom(); ty += 8)
    for (int32_t tx = 0; tx < a.Width(); tx += 8) {
      bool all = true;
      for (int32_t y = ty; y < std::min(ty + 8, a.Bottom()); ++y)
        for (int32_t x = tx; x < std::min(tx + 8, a.Width()); ++x) {
          ASSERT_EQ(a.Covered(x, y), b.Covered(x, y)) << what << " at (" << x << ", " << y << ")";
          all = all && b.Covered(x, y);
        }
      ASSERT_EQ(a.TilesFull(tx, ty, tx + 1, ty + 1), all) << what << " tile at " << tx << ", " << ty;
      ASSERT_EQ(b.TilesFull(tx, ty, tx + 1, ty + 1), all) << what << " tile at " << tx << ", " << ty;
    }
}

// Every kind of copy at every depth on both fast paths (and the forced reference), over coverages that earlier copies
// left partly marked (whole chunks, parts of chunks, whole tiles), runs of every length
// from 1 to past several chunks, clipped streams entered part way.
TEST(BlitCoverTest, KernelsGiveTheReferencePixelsAndMarks) {
  std::mt19937 rng(99);
  const auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % n); };
  for (const blit::TBlitPath path :
       {blit::TBlitPath::Scalar, blit::TBlitPath::Baseline, blit::TBlitPath::Chosen}) {
    blit::ForceCoverPath(path);
    for (int32_t bpp = 1; bpp <= 4; ++bpp)
      for (int round = 0; round < 250; ++round) {
        const int32_t width = 1 + below(90), top = below(12), rows = 1 + below(20);
        const int32_t dstPitch = width * bpp + below(9);
        std::vector<uint8_t> dst(static_cast<size_t>(dstPitch) * (top + rows) + 4);
        for (auto& v : dst) v = static_cast<uint8_t>(rng());
        TCoverage fastCover, refCover;
        fastCover.Reset(width, top, top + rows);
        refCover.Reset(width, top, top + rows);
        const uint32_t key = 0x03030303u & MaskOf(bpp);
        // Earlier copies, the same on both sides: opaque blocks and keyed ones.
        for (int i = below(6); i > 0; --i) {
          const int32_t w = 1 + below(width), h = 1 + below(rows);
          const int32_t x = below(width - w + 1), y = top + below(rows - h + 1);
          const std::vector<uint8_t> src = Source(rng, w, h, w * bpp, bpp, key);
          blit::TCopy c{src.data(), w * bpp, dst.data() + static_cast<size_t>(y) * dstPitch + x * bpp,
                        dstPitch, w, h, bpp};
          const bool keyed = below(2) == 0;
          blit::CopyUncoveredScalar(c, keyed, key, x, y, refCover);
          blit::CopyUncoveredScalar(c, keyed, key, x, y, fastCover);
        }
        // The copy compared, from a sheet: a stream's rectangle in it, a part of that.
        const int32_t sheetW = 1 + below(90), sheetH = 1 + below(20);
        const int32_t sheetPitch = sheetW * bpp + below(5);
        const std::vector<uint8_t> sheet = Source(rng, sheetW, sheetH, sheetPitch, bpp, key);
        const int kind = below(4);  // opaque, keyed, stream, opaque rows
        const int32_t sl = below(sheetW), st = below(sheetH);
        int32_t sw = 1 + below(sheetW - sl);
        const int32_t sh = 1 + below(sheetH - st);
        if (kind == 3) sw = std::min(sw, blit::TOpaqueRows::kMaxWidth);
        blit::TRunStream stream;
        blit::MakeRunStream(sheet.data() + static_cast<size_t>(st) * sheetPitch + sl * bpp,
                            sheetPitch, sw, sh, bpp, key, stream);
        const bool rowsKeyed = below(2) == 0;
        blit::TOpaqueRows opaque;  // made only for the copies through them: at most kMaxWidth wide
        if (kind == 3)
          blit::MakeOpaqueRows(sheet.data() + static_cast<size_t>(st) * sheetPitch + sl * bpp,
                               sheetPitch, sw, sh, bpp, rowsKeyed, key, opaque);
        const bool whole = below(2) == 0;
        const int32_t left = whole ? 0 : below(sw), up = whole ? 0 : below(sh);
        const int32_t w = std::min(whole ? sw : 1 + below(sw - left), width);
        const int32_t h = std::min(whole ? sh : 1 + below(sh - up), rows);
        const int32_t x = below(width - w + 1), y = top + below(rows - h + 1);
        std::vector<uint8_t> fast = dst, reference = dst;
        blit::TCopy c{sheet.data() + static_cast<size_t>(st + up) * sheetPitch + (sl + left) * bpp,
                      sheetPitch,
                      nullptr,
                      dstPitch,
                      w,
                      h,
                      bpp};
        const size_t at = static_cast<size_t>(y) * dstPitch + static_cast<size_t>(x) * bpp;
        c.dst = fast.data() + at;
        const uint32_t anyKey = key | (bpp < 4 ? 0xA5000000u : 0);  // bits above play no part
        if (kind == 0) blit::CopyUncovered(c, x, y, fastCover);
        if (kind == 1) blit::CopyUncoveredKeyed(c, anyKey, x, y, fastCover);
        if (kind == 2) blit::CopyUncoveredStream(c, anyKey, stream, left, up, x, y, fastCover);
        if (kind == 3) blit::CopyUncoveredRows(c, opaque, left, up, x, y, fastCover);
        c.dst = reference.data() + at;
        blit::CopyUncoveredScalar(c, kind == 1 || kind == 2 || (kind == 3 && rowsKeyed), key, x, y,
                                  refCover);
        const std::string what = std::string(blit::ActiveCoverPath()) + ", " +
                                 std::to_string(bpp) + " bytes, kind " + std::to_string(kind) +
                                 ", round " + std::to_string(round);
        ASSERT_EQ(fast, reference) << what;
        ExpectSameCover(fastCover, refCover, what);
      }
  }
  blit::ForceCoverPath(blit::TBlitPath::Chosen);
}

TEST(BlitCoverTest, TilesCutByTheEdgesFillWithTheirPixels) {
  for (const auto& [width, rows] : std::vector<std::pair<int32_t, int32_t>>{
           {1, 1}, {8, 8}, {13, 5}, {17, 21}, {64 * 8 + 3, 9}, {0, 4}, {5, 0}}) {
    TCoverage cover;
    cover.Reset(width, 3, 3 + rows);
    EXPECT_EQ(cover.Full(), width <= 0 || rows <= 0) << width << " x " << rows;
    if (cover.Full()) continue;
    std::vector<uint8_t> src(static_cast<size_t>(width) * 2, 7), dst(src.size() * rows);
    const blit::TCopy c{src.data(), 0, dst.data(), width * 2, width, rows, 2};
    blit::CopyUncovered(c, 0, 3, cover);
    EXPECT_TRUE(cover.Full()) << width << " x " << rows;
    EXPECT_TRUE(cover.TilesFull(0, 3, width, 3 + rows));
  }
}

// A surface of `format` with pixels made from x and y.
void Paint(TDirectDrawSurface& s, int32_t w, int32_t h, TSurfacePixelFormat format, uint32_t salt) {
  s.SetSize(w, h, format, true);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s.SetPixel(x, y, (static_cast<uint32_t>(x * 31 + y * 17) ^ salt));
}

// Random piles of keyed and opaque copies at every depth, across the surface's edges and the
// cover's rows: from the top down with DrawUncovered the pixels of Draw from the bottom up,
// cut to the cover's rows, and nothing outside them touched. Keyed sources through their
// opaque rows, their streams (made ready, or not: pixel by pixel) and while locked.
TEST(BlitCoverTest, TopDownCopiesGiveTheFrameOfBottomUpCopies) {
  std::mt19937 rng(5);
  const auto pick = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  constexpr int32_t kW = 61, kH = 47;
  for (const TSurfacePixelFormat format :
       {TSurfacePixelFormat::Indexed8, TSurfacePixelFormat::RGB555, TSurfacePixelFormat::RGB565,
        TSurfacePixelFormat::RGB888, TSurfacePixelFormat::XRGB8888})
    for (int round = 0; round < 60; ++round) {
      TDirectDrawSurface sheet, block, locked, plain, covered;
      Paint(sheet, 48, 16, format, 0x5A5A5A);
      Paint(block, 20, 20, format, 0x123456);
      Paint(locked, 16, 16, format, 0x654321);
      // Key pixels in blobs, speckle and whole rows.
      for (TDirectDrawSurface* s : {&sheet, &locked})
        for (int32_t y = 0; y < s->Height(); ++y)
          for (int32_t x = 0; x < s->Width(); ++x)
            if ((x / 5 + y / 3) % 3 == 0 || (x * 7 + y) % 11 == 0 || y == 4) s->SetPixel(x, y, 1);
      sheet.SetColorKey(1);
      locked.SetColorKey(1);
      block.SetColorKey(1);
      const bool prepared = round % 2 == 0;
      if (prepared)
        for (int32_t i = 0; i < 3; ++i) sheet.PrepareCopies({16 * i, 0, 16 * i + 16, 16}, true);
      TLockInfo lock;
      ASSERT_TRUE(locked.Lock(nullptr, lock));
      struct TCopyArgs {
        int32_t x, y;
        TRect src;
        const TDirectDrawSurface* source;
        bool keyed;
      };
      std::vector<TCopyArgs> copies;
      for (int i = pick(1, round % 3 == 0 ? 15 : 150); i > 0; --i) {
        const int which = pick(0, 3);
        const int32_t p = pick(0, 2);
        TCopyArgs a{pick(-20, kW + 2), pick(-20, kH + 2), {16 * p, 0, 16 * p + 16, 16}, &sheet,
                    true};
        if (which == 1) a = {a.x, a.y, {pick(-3, 5), pick(-3, 5), pick(8, 23), pick(8, 23)}, &block, pick(0, 1) == 0};
        if (which == 2) a = {a.x, a.y, {0, 0, 16, 16}, &locked, true};
        copies.push_back(a);
      }
      const int32_t top = pick(-5, kH), bottom = pick(top, kH + 5);
      Paint(plain, kW, kH, format, 0x0F0F0F);
      Paint(covered, kW, kH, format, 0x0F0F0F);
      const TRect band{0, top, kW, bottom};
      for (const TCopyArgs& a : copies) plain.Draw(a.x, a.y, a.src, *a.source, a.keyed, &band);
      TCoverage cover;
      cover.Reset(kW, std::max(top, 0), std::min(bottom, kH));
      for (auto a = copies.rbegin(); a != copies.rend(); ++a)
        covered.DrawUncovered(a->x, a->y, a->src, *a->source, a->keyed, cover,
                              round % 3 ? a->source->OpaqueRows(a->src, a->keyed) : nullptr);
      locked.Unlock();
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          ASSERT_EQ(covered.Pixel(x, y), plain.Pixel(x, y))
              << "format " << static_cast<int>(format) << ", round " << round << ", "
              << copies.size() << " copies, at (" << x << ", " << y << ")";
    }
}

}  // namespace
}  // namespace vd
