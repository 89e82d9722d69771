// ImageWorld: real image items for the sprite tests and benchmarks: a display without a
// window, a picture collection initialised for it, a sprite engine drawing on its
// surface, and items cut from pictures drawn by a function.
#pragma once

#include <functional>
#include <memory>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/FunctionPicture.h"

namespace vd::test {

// A display of the given size whose surface the engine draws on, and a collection
// initialised for it.
class TImageWorld {
 public:
  TImageWorld(int32_t width, int32_t height) {
    display.AutoSize = false;
    display.SetSurfaceWidth(width);
    display.SetSurfaceHeight(height);
    display.Initialize();
    collection.Initialize(&display);
    engine.SetSurface(display.Surface());
  }
  ~TImageWorld() {
    engine.Clear();
    collection.Finalize();
    display.Finalize();
  }

  // An item of `patternW` x `patternH` patterns cut from a picture of w x h pixels,
  // keyed on black. With `oneSurface` every pattern shares one surface.
  TPictureCollectionItem* MakeItem(int32_t w, int32_t h, int32_t patternW, int32_t patternH,
                                   std::function<uint32_t(int32_t, int32_t)> rgb,
                                   bool oneSurface = false) {
    auto* item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(std::make_unique<TFunctionPicture>(w, h, std::move(rgb)));
    item->PatternWidth = patternW;
    item->PatternHeight = patternH;
    item->SystemMemory = oneSurface;
    item->Restore();
    return item;
  }

  // The same from a picture with per-pixel alpha, argb(x, y) giving 0xAARRGGBB.
  TPictureCollectionItem* MakeAlphaItem(int32_t w, int32_t h, int32_t patternW, int32_t patternH,
                                        std::function<uint32_t(int32_t, int32_t)> argb) {
    auto* item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(std::make_unique<TAlphaFunctionPicture>(w, h, std::move(argb)));
    item->PatternWidth = patternW;
    item->PatternHeight = patternH;
    item->Restore();
    return item;
  }

  // The pixel value that a colour has on the drawing surface.
  uint32_t Value(uint32_t rgb) const {
    return display.Surface()->ConvertRGB(static_cast<uint8_t>(rgb >> 16),
                                         static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  }
  uint32_t At(int32_t x, int32_t y) const { return display.Surface()->Pixel(x, y); }
  void ClearSurface() { display.Surface()->Fill(0); }

  TDXDraw display{nullptr};
  TPictureCollection collection;
  TSpriteEngine engine{nullptr};
};

}  // namespace vd::test
