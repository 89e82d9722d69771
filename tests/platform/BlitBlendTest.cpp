#include "valdrune/graphics/BlitBlend.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/Print.h"

namespace vd {
namespace {

using blit::TBlendCopy;
using blit::TBlendFormat;

int32_t BytesOf(TBlendFormat f) {
  return f == TBlendFormat::RGB888 ? 3 : f == TBlendFormat::XRGB8888 ? 4 : 2;
}

TEST(BlendRounding, Div255IsRoundToNearestForEveryProduct) {
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 256; ++y)
      ASSERT_EQ(blit::Div255(x * y), static_cast<uint32_t>(std::lround(x * y / 255.0)))
          << x << " * " << y;
}

// The reference against the exact formula, on 32-bit destinations (8 bits a channel) and
// on 16-bit ones (the 8-bit result within 1 of exact before its cut to the top bits).
TEST(BlendReference, WithinOneOfTheExactFormulaPerChannel) {
  std::mt19937 rng(7);
  for (TBlendFormat f : {TBlendFormat::XRGB8888, TBlendFormat::RGB565, TBlendFormat::RGB555})
    for (TBlendMode mode : {TBlendMode::Blend, TBlendMode::Add})
      for (int round = 0; round < 20000; ++round) {
        const uint32_t argb = rng();
        const auto constant = static_cast<uint8_t>(round % 3 == 0 ? 255 : rng());
        uint8_t dst[4];
        for (auto& b : dst) b = static_cast<uint8_t>(rng());
        TBlendCopy c;
        c.format = f;
        c.src = reinterpret_cast<const uint8_t*>(&argb);
        c.dst = dst;
        c.width = c.height = 1;
        c.alpha = constant;
        c.mode = mode;
        uint32_t before = 0;
        for (int32_t i = 0; i < BytesOf(f); ++i) before |= uint32_t{dst[i]} << (8 * i);
        blit::BlendCopyScalar(c);
        uint32_t after = 0;
        for (int32_t i = 0; i < BytesOf(f); ++i) after |= uint32_t{dst[i]} << (8 * i);

        // Channel k (0 blue, 1 green, 2 red): its bits in the destination's layout.
        struct Ch {
          int shift, bits;
        };
        using Layout = std::array<Ch, 3>;
        const Layout layout = f == TBlendFormat::RGB565   ? Layout{{{0, 5}, {5, 6}, {11, 5}}}
                              : f == TBlendFormat::RGB555 ? Layout{{{0, 5}, {5, 5}, {10, 5}}}
                                                          : Layout{{{0, 8}, {8, 8}, {16, 8}}};
        const double a = (argb >> 24) / 255.0 * constant / 255.0;
        for (int k = 0; k < 3; ++k) {
          const auto [shift, bits] = layout[k];
          const uint32_t dv = (before >> shift) & ((1u << bits) - 1);
          const double d = bits == 8 ? dv : bits == 5 ? (dv << 3 | dv >> 2) : (dv << 2 | dv >> 4);
          const double s = (argb >> (8 * k)) & 0xFF;
          const double exact =
              mode == TBlendMode::Blend ? s * a + d * (1 - a) : std::min(255.0, d + s * a);
          const auto lo = static_cast<uint32_t>(std::max(0.0, std::ceil(exact - 1)));
          const auto hi = static_cast<uint32_t>(std::min(255.0, std::floor(exact + 1)));
          const uint32_t got = (after >> shift) & ((1u << bits) - 1);
          ASSERT_GE(got, lo >> (8 - bits)) << "channel " << k << ", exact " << exact;
          ASSERT_LE(got, hi >> (8 - bits)) << "channel " << k << ", exact " << exact;
        }
        if (f == TBlendFormat::RGB555) {
          ASSERT_EQ(after & 0x8000, before & 0x8000);
        }
        if (f == TBlendFormat::XRGB8888) {
          ASSERT_EQ(after >> 24, before >> 24);
        }
      }
}

// Alpha 0 leaves the destination alone and alpha 255 in Blend writes the source, on every
// layout: the ends of the scale are exact.
TEST(BlendReference, EndsOfTheAlphaScaleAreExact) {
  for (TBlendFormat f :
       {TBlendFormat::RGB555, TBlendFormat::RGB565, TBlendFormat::RGB888, TBlendFormat::XRGB8888}) {
    const uint32_t src[2] = {0x00123456, 0xFF80C0E0};  // transparent, opaque
    uint8_t dst[8] = {0x5A, 0xA5, 0x3C, 0xC3, 0x5A, 0xA5, 0x3C, 0xC3};
    const std::vector<uint8_t> before(dst, dst + 8);
    TBlendCopy c;
    c.format = f;
    c.src = reinterpret_cast<const uint8_t*>(src);
    c.dst = dst;
    c.width = 2;
    c.height = 1;
    blit::BlendCopyScalar(c);
    const int32_t n = BytesOf(f);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + n),
              std::vector<uint8_t>(before.begin(), before.begin() + n));
    uint32_t second = 0;
    for (int32_t i = 0; i < n; ++i) second |= uint32_t{dst[n + i]} << (8 * i);
    const uint32_t want =
        f == TBlendFormat::RGB565   ? (0x80 >> 3) << 11 | (0xC0 >> 2) << 5 | 0xE0 >> 3
        : f == TBlendFormat::RGB555 ? (0x80 >> 3) << 10 | (0xC0 >> 3) << 5 | 0xE0 >> 3
                                    : 0x80C0E0;
    const uint32_t kept = f == TBlendFormat::RGB555     ? 0x8000
                          : f == TBlendFormat::XRGB8888 ? 0xC3000000
                                                        : 0;
    EXPECT_EQ(second, want | (second & kept)) << static_cast<int>(f);
  }
}

// Every vector path gives the reference's bytes: every layout, both kinds of source, both
// modes, keyed and not, full and partial constant alpha, rows of any length and offset.
TEST(BlendPaths, EveryPathGivesTheReferenceBytes) {
  std::mt19937 rng(99);
  for (blit::TBlitPath path : {blit::TBlitPath::Baseline, blit::TBlitPath::Chosen})
    for (TBlendFormat f :
         {TBlendFormat::RGB555, TBlendFormat::RGB565, TBlendFormat::RGB888, TBlendFormat::XRGB8888})
      for (int kind = 0; kind < 8; ++kind)
        for (int round = 0; round < 150; ++round) {
          TBlendCopy c;
          c.format = f;
          c.argbSource = (kind & 1) != 0;
          c.mode = (kind & 2) ? TBlendMode::Add : TBlendMode::Blend;
          c.keyed = (kind & 4) != 0;
          c.alpha = static_cast<uint8_t>(round % 2 ? 255 : rng());
          c.width = static_cast<int32_t>(rng() % 70);
          c.height = static_cast<int32_t>(rng() % 5);
          const int32_t sb = c.argbSource ? 4 : BytesOf(f), db = BytesOf(f);
          c.srcPitch = c.width * sb + static_cast<int32_t>(rng() % 9);
          c.dstPitch = c.width * db + static_cast<int32_t>(rng() % 9);
          const size_t srcOffset = rng() % 7, dstOffset = rng() % 7;
          std::vector<uint8_t> src(srcOffset + c.srcPitch * 5 + 64),
              dst(dstOffset + c.dstPitch * 5 + 64);
          // Alphas of every kind: 0, 255, and between; colours that repeat, for the key.
          for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t r = rng();
            src[i] = static_cast<uint8_t>(r % 5 == 0 ? 0 : r % 5 == 1 ? 0xFF : r >> 8);
          }
          for (auto& b : dst) b = static_cast<uint8_t>(rng());
          c.key = 0;
          for (int32_t i = 0; i < sb; ++i) c.key |= uint32_t{src[srcOffset + i]} << (8 * i);
          c.src = src.data() + srcOffset;
          std::vector<uint8_t> fast = dst, reference = dst;
          c.dst = reference.data() + dstOffset;
          blit::BlendCopyScalar(c);
          blit::ForcePath(path);
          c.dst = fast.data() + dstOffset;
          blit::BlendCopy(c);
          const std::string name = blit::ActivePath();
          blit::ForcePath(blit::TBlitPath::Chosen);
          ASSERT_EQ(fast, reference)
              << name << ", layout " << static_cast<int>(f) << ", kind " << kind << ", " << c.width
              << " x " << c.height << ", alpha " << int{c.alpha};
        }
}

// A surface of random colours in `format` (the bits a format does not use clear, as
// colours converted into it have them).
void Noise(TDirectDrawSurface& s, int32_t w, int32_t h, TSurfacePixelFormat format, uint32_t seed) {
  s.SetSize(w, h, format, true);
  const uint32_t mask = format == TSurfacePixelFormat::RGB555     ? 0x7FFF
                        : format == TSurfacePixelFormat::XRGB8888 ? 0xFFFFFF
                                                                  : 0xFFFFFFFF;
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s.SetPixel(x, y, rng() & mask);
}

std::vector<uint32_t> PixelsOf(const TDirectDrawSurface& s) {
  std::vector<uint32_t> p;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) p.push_back(s.Pixel(x, y));
  return p;
}

// An opaque blend of a source of the destination's format is the plain copy, keyed or
// not, at places past every edge: DrawBlend clips exactly as Draw does.
TEST(DrawBlend, OpaqueBlendOfSameFormatIsDrawWithItsClipping) {
  for (TSurfacePixelFormat format : {TSurfacePixelFormat::RGB565, TSurfacePixelFormat::RGB555,
                                     TSurfacePixelFormat::RGB888, TSurfacePixelFormat::XRGB8888}) {
    TDirectDrawSurface src, a, b;
    Noise(src, 23, 17, format, 1);
    src.SetColorKey(src.Pixel(3, 3));
    const TRect rects[] = {{0, 0, 23, 17}, {5, 2, 20, 16}, {-4, -3, 30, 25}};
    for (const TRect& r : rects)
      for (int32_t x : {-30, -5, 0, 7, 35, 40})
        for (int32_t y : {-20, -2, 0, 9, 30})
          for (bool keyed : {false, true}) {
            Noise(a, 40, 30, format, 2);
            Noise(b, 40, 30, format, 2);
            a.Draw(x, y, r, src, keyed);
            b.DrawBlend(x, y, r, src, keyed, 255, TBlendMode::Blend);
            ASSERT_EQ(PixelsOf(a), PixelsOf(b))
                << x << ", " << y << ", keyed " << keyed << " rect " << r.Left << "," << r.Top
                << " format " << PixelFormatName(format);
          }
  }
}

// Drawing in horizontal bands, each limited by the clip, gives the pixels of one draw.
TEST(DrawBlend, BandsGiveThePixelsOfOneDraw) {
  TDirectDrawSurface src, whole, bands;
  Noise(src, 50, 40, TSurfacePixelFormat::ARGB8888, 3);
  Noise(whole, 64, 48, TSurfacePixelFormat::RGB565, 4);
  Noise(bands, 64, 48, TSurfacePixelFormat::RGB565, 4);
  const TRect r{0, 0, 50, 40};
  whole.DrawBlend(-7, 13, r, src, false, 200, TBlendMode::Blend);
  for (int32_t top = -10; top < 48; top += 11) {
    const TRect band{-100, top, 100, top + 11};
    bands.DrawBlend(-7, 13, r, src, false, 200, TBlendMode::Blend, &band);
  }
  EXPECT_EQ(PixelsOf(whole), PixelsOf(bands));
  // A clip outside the surface draws nothing.
  TDirectDrawSurface untouched;
  Noise(untouched, 64, 48, TSurfacePixelFormat::RGB565, 4);
  const TRect off{70, 0, 90, 48};
  bands.DrawBlend(0, 0, r, src, false, 255, TBlendMode::Add, &off);
  EXPECT_EQ(PixelsOf(whole), PixelsOf(bands));
}

TEST(DrawBlend, ArgbSourcePixelsMixByTheirAlpha) {
  TDirectDrawSurface src, dst;
  src.SetSize(3, 1, TSurfacePixelFormat::ARGB8888, true);
  src.SetPixel(0, 0, 0x00FFFFFF);  // transparent: the destination stays
  src.SetPixel(1, 0, 0xFFFF0000);  // opaque red
  src.SetPixel(2, 0, 0x80FF0000);  // half red
  src.SetColorKey(0xFFFF0000);     // plays no part for alpha sources
  dst.SetSize(3, 1, TSurfacePixelFormat::XRGB8888, true);
  dst.Fill(0x000000FF);  // blue
  dst.DrawBlend(0, 0, TRect{0, 0, 3, 1}, src, true, 255, TBlendMode::Blend);
  EXPECT_EQ(dst.Pixel(0, 0), 0x000000FFu);
  EXPECT_EQ(dst.Pixel(1, 0), 0x00FF0000u);
  EXPECT_EQ(dst.Pixel(2, 0), 0x0080007Fu);  // 255 * 128 / 255 = 128 red, 255 * 127 / 255 blue

  dst.Fill(0x00404040);
  dst.DrawBlend(0, 0, TRect{0, 0, 3, 1}, src, false, 255, TBlendMode::Add);
  EXPECT_EQ(dst.Pixel(0, 0), 0x00404040u);
  EXPECT_EQ(dst.Pixel(1, 0), 0x00FF4040u);  // saturated
  EXPECT_EQ(dst.Pixel(2, 0), 0x00C04040u);  // 0x40 + 128
}

TEST(DrawBlend, ConstantAlphaOfASameFormatSourceHonoursTheKey) {
  TDirectDrawSurface src, dst;
  src.SetSize(2, 1, TSurfacePixelFormat::RGB565, true);
  src.SetPixel(0, 0, 0xF800);  // red
  src.SetPixel(1, 0, 0x07E0);  // green, the key
  src.SetColorKey(0x07E0);
  dst.SetSize(2, 1, TSurfacePixelFormat::RGB565, true);
  dst.Fill(0x001F);
  dst.DrawBlend(0, 0, TRect{0, 0, 2, 1}, src, true, 128, TBlendMode::Blend);
  EXPECT_EQ(dst.Pixel(0, 0), uint32_t{(128 >> 3) << 11 | (127 >> 3)});
  EXPECT_EQ(dst.Pixel(1, 0), 0x001Fu);
  dst.DrawBlend(0, 0, TRect{0, 0, 2, 1}, src, false, 128, TBlendMode::Blend);
  EXPECT_NE(dst.Pixel(1, 0), 0x001Fu);
}

TEST(DrawBlend, PairsOfFormatsItDoesNotMixDrawNothing) {
  TDirectDrawSurface argb, s565, s888, indexed;
  Noise(argb, 4, 4, TSurfacePixelFormat::ARGB8888, 5);
  Noise(s565, 4, 4, TSurfacePixelFormat::RGB565, 6);
  Noise(s888, 4, 4, TSurfacePixelFormat::RGB888, 7);
  Noise(indexed, 4, 4, TSurfacePixelFormat::Indexed8, 8);
  const TRect r{0, 0, 4, 4};
  struct Case {
    TDirectDrawSurface* dst;
    TDirectDrawSurface* src;
  } cases[] = {{&s565, &s888}, {&indexed, &argb}, {&argb, &argb}, {&argb, &s565}};
  for (const Case& k : cases) {
    const std::vector<uint32_t> before = PixelsOf(*k.dst);
    k.dst->DrawBlend(0, 0, r, *k.src, false, 255, TBlendMode::Blend);
    EXPECT_EQ(PixelsOf(*k.dst), before) << PixelFormatName(k.dst->PixelFormat());
  }
}

}  // namespace
}  // namespace vd
