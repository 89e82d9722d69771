// Image list items whose pictures have per-pixel alpha, and blended draws of any item.
#include <gtest/gtest.h>

#include <memory>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/test/FunctionPicture.h"

namespace vd {
namespace {

class AlphaItemTest : public ::testing::Test {
 protected:
  AlphaItemTest() {
    display.Initialize();  // 16 bits, 5-6-5
    collection.Initialize(&display);
  }
  ~AlphaItemTest() override {
    collection.Finalize();
    display.Finalize();
  }
  TPictureCollectionItem* Add(std::unique_ptr<TGraphic> picture, int32_t pw, int32_t ph) {
    auto* item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(std::move(picture));
    item->PatternWidth = pw;
    item->PatternHeight = ph;
    item->Restore();
    return item;
  }
  TDirectDrawSurface& Dest() { return *display.Surface(); }
  uint32_t Value(uint32_t rgb) {
    return Dest().ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb));
  }

  TDXDraw display{nullptr};
  TPictureCollection collection;
};

// Columns: transparent, opaque white, half white, quarter white; 4 x 1 patterns of 4 x 2.
uint32_t Ramp(int32_t x, int32_t) {
  static const uint32_t alpha[4] = {0, 255, 128, 64};
  return alpha[x % 4] << 24 | 0xFFFFFF;
}

TEST_F(AlphaItemTest, AlphaPicturesKeepTheirAlphaOnSurfacesOfTheirOwn) {
  TPictureCollectionItem* item =
      Add(std::make_unique<test::TAlphaFunctionPicture>(16, 2, Ramp), 4, 2);
  ASSERT_EQ(item->PatternCount(), 4);
  ASSERT_EQ(Dest().PixelFormat(), TSurfacePixelFormat::RGB565);
  for (int32_t i = 0; i < item->SurfaceCount(); ++i)
    EXPECT_EQ(item->Surfaces(i)->PixelFormat(), TSurfacePixelFormat::ARGB8888);
  EXPECT_EQ(item->PatternSurface(1)->Pixel(6 % 4 + item->PatternRect(1).Left, 0), 0x80FFFFFFu);
  // 4 bytes a pixel of picture and 4 of surface.
  EXPECT_GE(item->MemoryUsed(), 16 * 2 * 8);

  // Draw mixes each pixel by its alpha, source over, onto black.
  Dest().Fill(0);
  item->Draw(Dest(), 10, 5, 2);
  EXPECT_EQ(Dest().Pixel(10, 5), 0u);
  EXPECT_EQ(Dest().Pixel(11, 5), Value(0xFFFFFF));
  EXPECT_EQ(Dest().Pixel(12, 5), Value(0x808080));
  EXPECT_EQ(Dest().Pixel(13, 6), Value(0x404040));
  EXPECT_EQ(Dest().Pixel(14, 5), 0u);  // outside the pattern

  // DrawAlpha multiplies in a constant alpha; additive adds.
  Dest().Fill(0);
  item->DrawAlpha(Dest(), 10, 5, 2, 128, TBlendMode::Blend);
  EXPECT_EQ(Dest().Pixel(11, 5), Value(0x808080));
  EXPECT_EQ(Dest().Pixel(12, 5), Value(0x404040));
  Dest().Fill(Value(0x808080));
  item->DrawAlpha(Dest(), 10, 5, 2, 255, TBlendMode::Add);
  EXPECT_EQ(Dest().Pixel(10, 5), Value(0x808080));
  EXPECT_EQ(Dest().Pixel(11, 5), Value(0xFFFFFF));
  EXPECT_EQ(Dest().Pixel(12, 5), Value(0xFFFFFF));
  EXPECT_EQ(Dest().Pixel(13, 5), Value(0xC0C0C0));
}

TEST_F(AlphaItemTest, BlendedDrawsOfAKeyedItem) {
  // Black (the key) on the left, red on the right.
  TPictureCollectionItem* item =
      Add(std::make_unique<test::TFunctionPicture>(
              4, 1, [](int32_t x, int32_t) { return x < 2 ? 0 : 0xFF0000; }),
          0, 0);
  ASSERT_EQ(item->Surfaces(0)->PixelFormat(), TSurfacePixelFormat::RGB565);
  TDirectDrawSurface plain;
  plain.SetSize(Dest().Width(), Dest().Height(), Dest().PixelFormat(), true);
  for (TDirectDrawSurface* s : {&plain, &Dest()}) s->Fill(Value(0x0000FF));
  item->Draw(plain, -1, 3, 0);
  item->DrawAlpha(Dest(), -1, 3, 0, 255, TBlendMode::Blend);  // the keyed copy itself
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Dest().Pixel(x, 3), plain.Pixel(x, 3)) << x;

  Dest().Fill(Value(0x0000FF));
  item->DrawAlpha(Dest(), 0, 0, 0, 128, TBlendMode::Blend);
  EXPECT_EQ(Dest().Pixel(0, 0), Value(0x0000FF));  // the key is left out
  EXPECT_EQ(Dest().Pixel(2, 0), Value(0x80007F));
  item->Transparent = false;
  item->DrawAlpha(Dest(), 0, 0, 0, 128, TBlendMode::Blend);
  EXPECT_EQ(Dest().Pixel(0, 0), Value(0x00007F));  // black at one half over blue

  // A clip limits the draw; out-of-range patterns draw nothing.
  Dest().Fill(0);
  const TRect clip{3, 0, 10, 10};
  item->DrawAlpha(Dest(), 0, 0, 0, 255, TBlendMode::Blend, &clip);
  EXPECT_EQ(Dest().Pixel(2, 0), 0u);
  EXPECT_EQ(Dest().Pixel(3, 0), Value(0xFF0000));
  item->DrawAlpha(Dest(), 0, 1, 1, 128, TBlendMode::Add);
  item->DrawAlpha(Dest(), 0, 1, -1, 128, TBlendMode::Add);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Dest().Pixel(x, 1), 0u);
}

}  // namespace
}  // namespace vd
