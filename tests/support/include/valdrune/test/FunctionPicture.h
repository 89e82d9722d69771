// FunctionPicture: a picture computed by a function, for tests that need a picture
// without a file format behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "valdrune/graphics/Picture.h"

namespace vd::test {

// A picture whose pixel (x, y) is rgb(x, y) (0x00RRGGBB); outside it, 0.
class TFunctionPicture : public TGraphic {
 public:
  TFunctionPicture(int32_t w, int32_t h, std::function<uint32_t(int32_t, int32_t)> rgb)
      : w_(w), h_(h), rgb_(std::move(rgb)) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  void ReadData(TStream&) override {}
  void WriteData(TStream&) const override {}
  void ReadPixels(const TRect& rect, uint32_t* dst) const override {
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x)
        *dst++ = (x >= 0 && y >= 0 && x < w_ && y < h_) ? rgb_(x, y) : 0;
  }

 private:
  int32_t w_, h_;
  std::function<uint32_t(int32_t, int32_t)> rgb_;
};

// A picture with per-pixel alpha whose pixel (x, y) is argb(x, y) (0xAARRGGBB).
class TAlphaFunctionPicture : public TFunctionPicture {
 public:
  TAlphaFunctionPicture(int32_t w, int32_t h, std::function<uint32_t(int32_t, int32_t)> argb)
      : TFunctionPicture(w, h, [argb](int32_t x, int32_t y) { return argb(x, y) & 0xFFFFFF; }),
        argb_(std::move(argb)) {}
  bool HasAlpha() const override { return true; }
  void ReadAlphaPixels(const TRect& rect, uint32_t* dst) const override {
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x)
        *dst++ = (x >= 0 && y >= 0 && x < Width() && y < Height()) ? argb_(x, y) : 0;
  }

 private:
  std::function<uint32_t(int32_t, int32_t)> argb_;
};

}  // namespace vd::test
