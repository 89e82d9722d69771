#include "Paint.h"

#include <cstring>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

namespace {

// round((s a + d (255 - a)) / 255) for channels of up to 8 bits: the shift form of the
// division is exact over the whole range of the sum.
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) {
  const uint32_t t = s * a + d * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

uint16_t Blend565(uint16_t dst, uint16_t src, uint32_t alpha) {
  return static_cast<uint16_t>(Mix(src >> 11, dst >> 11, alpha) << 11 |
                               Mix((src >> 5) & 63, (dst >> 5) & 63, alpha) << 5 |
                               Mix(src & 31, dst & 31, alpha));
}

uint16_t Blend555(uint16_t dst, uint16_t src, uint32_t alpha) {
  return static_cast<uint16_t>(Mix((src >> 10) & 31, (dst >> 10) & 31, alpha) << 10 |
                               Mix((src >> 5) & 31, (dst >> 5) & 31, alpha) << 5 |
                               Mix(src & 31, dst & 31, alpha));
}

void Blend888(uint8_t* dst, uint32_t src, uint32_t alpha) {
  for (int i = 0; i < 3; ++i)
    dst[i] = static_cast<uint8_t>(Mix((src >> (8 * i)) & 0xFF, dst[i], alpha));
}

uint32_t Blend8888(uint32_t dst, uint32_t src, uint32_t alpha) {
  return (dst & 0xFF000000u) | Mix((src >> 16) & 0xFF, (dst >> 16) & 0xFF, alpha) << 16 |
         Mix((src >> 8) & 0xFF, (dst >> 8) & 0xFF, alpha) << 8 | Mix(src & 0xFF, dst & 0xFF, alpha);
}

uint8_t BlendIndexed(const TDirectDrawSurface& surface, uint8_t dst, uint32_t rgb, uint32_t alpha) {
  const uint32_t d = surface.PixelToRGB(dst);
  return static_cast<uint8_t>(
      surface.ConvertRGB(static_cast<uint8_t>(Mix((rgb >> 16) & 0xFF, (d >> 16) & 0xFF, alpha)),
                         static_cast<uint8_t>(Mix((rgb >> 8) & 0xFF, (d >> 8) & 0xFF, alpha)),
                         static_cast<uint8_t>(Mix(rgb & 0xFF, d & 0xFF, alpha))));
}

TSurfacePaint::TSurfacePaint(TDirectDrawSurface& surface, uint32_t rgb, uint8_t alpha)
    : surface_(surface),
      bits_(surface.Empty() ? nullptr : surface.Bits()),
      pitch_(surface.Pitch()),
      bpp_(surface.BytesPerPixel()),
      rgb_(rgb & 0xFFFFFF),
      pixel_(surface.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                static_cast<uint8_t>(rgb))),
      alpha_(alpha) {
  indexed_.fill(-1);
}

void TSurfacePaint::Span(int32_t y, int32_t x0, int32_t x1) {
  if (alpha_ == 0 || !bits_) return;
  uint8_t* p = bits_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x0) * bpp_;
  const int32_t n = x1 - x0;
  if (alpha_ == 255) return blit::FillRect(p, pitch_, n, 1, bpp_, pixel_);
  switch (surface_.PixelFormat()) {
    case TSurfacePixelFormat::Indexed8:
      for (int32_t i = 0; i < n; ++i) {
        int16_t& cached = indexed_[p[i]];
        if (cached < 0) cached = BlendIndexed(surface_, p[i], rgb_, alpha_);
        p[i] = static_cast<uint8_t>(cached);
      }
      break;
    case TSurfacePixelFormat::RGB555:
    case TSurfacePixelFormat::RGB565: {
      const bool is565 = surface_.PixelFormat() == TSurfacePixelFormat::RGB565;
      const auto src = static_cast<uint16_t>(pixel_);
      for (int32_t i = 0; i < n; ++i, p += 2) {
        uint16_t d;
        std::memcpy(&d, p, 2);
        d = is565 ? Blend565(d, src, alpha_) : Blend555(d, src, alpha_);
        std::memcpy(p, &d, 2);
      }
      break;
    }
    case TSurfacePixelFormat::RGB888:
      for (int32_t i = 0; i < n; ++i, p += 3) Blend888(p, pixel_, alpha_);
      break;
    case TSurfacePixelFormat::XRGB8888:
      for (int32_t i = 0; i < n; ++i, p += 4) {
        uint32_t d;
        std::memcpy(&d, p, 4);
        d = Blend8888(d, pixel_, alpha_);
        std::memcpy(p, &d, 4);
      }
      break;
  }
}

}  // namespace vd
