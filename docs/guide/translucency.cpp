// The translucency part of docs/guide.md: a PNG picture with alpha in an image list, a
// ghost that fades and a glow drawn additively, on a display without a window. The guide
// quotes the parts between the "[name]" and "[end name]" marks; the build compiles the
// whole file and a test runs it: it draws one frame and checks the pixels it mixed.
//
//   translucency
#include <cstdio>
#include <memory>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/png/Png.h"
#include "valdrune/png/Registration.h"
#include "valdrune/sprite/DXSprite.h"

using namespace vd;

// A 32 x 32 disc of white light: opaque in the middle, fading to nothing at its edge.
TArgbImage Light() {
  TArgbImage image{32, 32, {}};
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const int32_t d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      const uint32_t alpha = d2 >= 256 ? 0 : 255 - d2 * 255 / 256;
      image.Pixels.push_back(alpha << 24 | 0xFFFFFF);
    }
  return image;
}

int main() {
  TDXDraw display(nullptr);  // no window: its back surface is the frame
  display.Initialize();      // 16 bits, 5-6-5
  TDirectDrawSurface& screen = *display.Surface();
  screen.Fill(screen.ConvertRGB(0, 0, 128));  // a dark blue night

  // [png]
  // PNG pictures keep their alpha. Register the class once (archives and files name it
  // "TPngImage", extension "png"); an item whose picture has alpha keeps it on surfaces
  // of its own and draws each pixel mixed by its alpha.
  RegisterPngClasses();
  TPictureCollection images;
  images.Initialize(&display);
  TPictureCollectionItem* light = images.Add();
  light->SetName("light");
  auto png = std::make_unique<TPngImage>();
  png->Assign(Light());  // or png->LoadFromBytes(the bytes of a .png file)
  light->Picture()->SetGraphic(std::move(png));
  light->Restore();  // an archive loaded with LoadFromFile does this by itself
  // [end png]

  // [sprites]
  // Image sprites draw with an alpha (255: as the picture is) and a blend mode.
  TSpriteEngine engine(nullptr);
  engine.SetSurface(&screen);
  auto* lamp = new TImageSprite(&engine);  // owned by the engine
  lamp->SetImage(light);
  lamp->X = 10;
  lamp->Y = 10;
  auto* ghost = new TImageSprite(&engine);
  ghost->SetImage(light);
  ghost->X = 60;
  ghost->Y = 10;
  ghost->SetAlpha(96);  // faded: about a third of the picture's own alpha
  auto* flare = new TImageSprite(&engine);
  flare->SetImage(light);
  flare->X = 110;
  flare->Y = 10;
  flare->SetBlendMode(TBlendMode::Add);  // light adds up: brightens what is under it
  engine.Draw();
  // [end sprites]

  // [direct]
  // Without sprites: any pattern with a constant alpha, and optionally only inside a
  // clip rectangle of the destination (e.g. one band of the screen at a time).
  const TRect topHalf{0, 0, 600, 300};
  light->DrawAlpha(screen, 160, 10, 0, 128, TBlendMode::Blend, &topHalf);
  // [end direct]

  // The middle of each light, and the night beside them.
  const uint32_t night = screen.PixelToRGB(screen.Pixel(0, 0));
  const uint32_t lamp_ = screen.PixelToRGB(screen.Pixel(26, 26));
  const uint32_t ghost_ = screen.PixelToRGB(screen.Pixel(76, 26));
  const uint32_t flare_ = screen.PixelToRGB(screen.Pixel(126, 26));
  std::printf("night %06X, lamp %06X, ghost %06X, flare %06X\n", night, lamp_, ghost_, flare_);
  const bool ok = lamp_ == 0xFFFFFF && ghost_ != lamp_ && ghost_ != night && flare_ == 0xFFFFFF;
  engine.Clear();
  images.Finalize();
  display.Finalize();
  return ok ? 0 : 1;
}
