#include "Paint.h"

#include <cstring>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

uint8_t BlendIndexed(const TDirectDrawSurface& surface, uint8_t dst, uint32_t rgb, uint32_t alpha) {
  const uint32_t d = surface.PixelToRGB(dst);
  return static_cast<uint8_t>(surface.ConvertRGB(
      static_cast<uint8_t>(MixChannel((rgb >> 16) & 0xFF, (d >> 16) & 0xFF, alpha)),
      static_cast<uint8_t>(MixChannel((rgb >> 8) & 0xFF, (d >> 8) & 0xFF, alpha)),
      static_cast<uint8_t>(MixChannel(rgb & 0xFF, d & 0xFF, alpha))));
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
  if (alpha_ == 255) {
    if (n > 16) return blit::FillRect(p, pitch_, n, 1, bpp_, pixel_);
    // Short spans (most of a wide line's) are cheaper stored here than through the fill's
    // setup.
    const uint32_t v = pixel_;
    switch (bpp_) {
      case 1:
        std::memset(p, static_cast<int>(v & 0xFF), static_cast<size_t>(n));
        break;
      case 2:
        for (int32_t i = 0; i < n; ++i) {
          const auto x = static_cast<uint16_t>(v);
          std::memcpy(p + 2 * i, &x, 2);
        }
        break;
      case 3:
        for (int32_t i = 0; i < n; ++i)
          p[3 * i] = static_cast<uint8_t>(v), p[3 * i + 1] = static_cast<uint8_t>(v >> 8),
                p[3 * i + 2] = static_cast<uint8_t>(v >> 16);
        break;
      default:
        for (int32_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &v, 4);
    }
    return;
  }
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
      const auto src = static_cast<uint16_t>(pixel_);
      const uint32_t a = alpha_;
      const auto each = [&](auto blend) {
        for (int32_t i = 0; i < n; ++i) {
          uint16_t d;
          std::memcpy(&d, p + 2 * i, 2);
          d = blend(d, src, a);
          std::memcpy(p + 2 * i, &d, 2);
        }
      };
      if (surface_.PixelFormat() == TSurfacePixelFormat::RGB565)
        each(Blend565);
      else
        each(Blend555);
      break;
    }
    case TSurfacePixelFormat::RGB888:
      for (int32_t i = 0; i < n; ++i, p += 3) Blend888(p, pixel_, alpha_);
      break;
    case TSurfacePixelFormat::XRGB8888:
    case TSurfacePixelFormat::ARGB8888:  // the colour blends, the alpha byte stays
      for (int32_t i = 0; i < n; ++i) {
        uint32_t d;
        std::memcpy(&d, p + 4 * i, 4);
        d = Blend8888(d, pixel_, alpha_);
        std::memcpy(p + 4 * i, &d, 4);
      }
      break;
  }
}

void TSurfacePaint::Walk(const shapes::TLineWalk& w) {
  if (alpha_ == 0 || !bits_) return;
  int64_t rest = w.Rest;
  if (alpha_ != 255) {  // blended pixels go one by one through Span
    int32_t x = w.X, y = w.Y;
    for (int64_t i = 0; i < w.Count; ++i) {
      Span(y, x, x + 1);
      x += w.MajorX, y += w.MajorY;
      if ((rest += w.Step) >= w.Limit) rest -= w.Limit, x += w.MinorX, y += w.MinorY;
    }
    return;
  }
  // Steps as byte offsets: the pixel pointer moves along the line.
  const ptrdiff_t major =
      static_cast<ptrdiff_t>(w.MajorX) * bpp_ + static_cast<ptrdiff_t>(w.MajorY) * pitch_;
  const ptrdiff_t minor =
      static_cast<ptrdiff_t>(w.MinorX) * bpp_ + static_cast<ptrdiff_t>(w.MinorY) * pitch_;
  uint8_t* p = bits_ + static_cast<size_t>(w.Y) * pitch_ + static_cast<size_t>(w.X) * bpp_;
  const auto walk = [&](auto store) {
    // The pointer moves only between pixels: past the last one it could leave the surface.
    store(p);
    for (int64_t i = 1; i < w.Count; ++i) {
      p += major;
      if ((rest += w.Step) >= w.Limit) rest -= w.Limit, p += minor;
      store(p);
    }
  };
  const uint32_t v = pixel_;
  switch (bpp_) {
    case 1:
      walk([v](uint8_t* d) { *d = static_cast<uint8_t>(v); });
      break;
    case 2:
      walk([v](uint8_t* d) {
        const auto x = static_cast<uint16_t>(v);
        std::memcpy(d, &x, 2);
      });
      break;
    case 3:
      walk([v](uint8_t* d) {
        d[0] = static_cast<uint8_t>(v), d[1] = static_cast<uint8_t>(v >> 8),
        d[2] = static_cast<uint8_t>(v >> 16);
      });
      break;
    default:
      walk([v](uint8_t* d) { std::memcpy(d, &v, 4); });
      break;
  }
}

}  // namespace vd
