// assetgen_scene RUNDIR OUT.bmp: draws the demo's first frame as the game lays it out, from
// the archives in RUNDIR loaded through the engine (so what the archive round trip does to
// colours, keys and pattern order shows), with the side panel beside it.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/assetgen/Bmp.h"
#include "tools/assetgen/Package.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/object/Streams.h"

using namespace vd;

namespace {

void DrawScene(TDirectDrawSurface& s, TPictureCollection& scene, TPictureCollection& cursors) {
  // The layers as the game makes them: grass tiled over the display, the 4 x 8 pebbles at
  // (20, 20), the 2 x 2 wall at (300, 20).
  TPictureCollectionItem* grass = scene.Find("herbe");
  for (int32_t y = 0; y < s.Height(); y += grass->Height())
    for (int32_t x = 0; x < s.Width(); x += grass->Width()) grass->Draw(s, x, y, 0);
  TPictureCollectionItem* pebbles = scene.Find("gallet");
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 4; ++c)
      pebbles->Draw(s, 20 + c * pebbles->Width(), 20 + r * pebbles->Height(), 0);
  TPictureCollectionItem* wall = scene.Find("Muret");
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c)
      wall->Draw(s, 300 + c * wall->Width(), 20 + r * wall->Height(), 0);
  // Units 5 down to 1 (the archer on top), each facing some direction on some frame.
  const int32_t dirs[6] = {0, 4, 2, 6, 3, 5}, frames[6] = {0, 0, 1, 3, 2, 4};
  for (int32_t i = 5; i >= 1; --i) {
    TPictureCollectionItem* unit = scene.Find(i == 1 ? "Archer2" : "Grunt2");
    const int32_t x = (i % 2) * 80 + 350, y = (i / 2) * 80 + 250;
    unit->Draw(s, x, y, dirs[i] * 5 + frames[i]);
    if (i == 1) cursors.Items(1)->Draw(s, x, y, 0);
  }
  TPictureCollectionItem* cursor = cursors.Items(2);
  cursor->Draw(s, 250 - cursor->Width() / 2, 400 - cursor->Height() / 2, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: assetgen_scene RUNDIR OUT.bmp\n");
    return 2;
  }
  try {
    const std::string dir = argv[1];
    TDXDraw display(nullptr);
    display.Initialize();
    TDXImageList scene(nullptr), cursors(nullptr);
    scene.SetDXDraw(&display);
    cursors.SetDXDraw(&display);
    scene.Items()->LoadFromFile(dir + "/" + assetgen::kSceneArchive);
    cursors.Items()->LoadFromFile(dir + "/" + assetgen::kCursorArchive);
    TDirectDrawSurface& s = *display.Surface();
    DrawScene(s, *scene.Items(), *cursors.Items());

    TMemoryStream jpegFile;
    jpegFile.LoadFromFile(dir + "/" + assetgen::kPanelJpeg);
    TJPEGImage panel;
    panel.LoadFromBytes(jpegFile.Bytes());

    assetgen::RgbImage shot(s.Width() + panel.Width(), s.Height(), {0, 0, 0});
    for (int32_t y = 0; y < s.Height(); ++y) {
      for (int32_t x = 0; x < s.Width(); ++x) {
        const uint32_t c = s.PixelToRGB(s.Pixel(x, y));
        shot.At(x, y) = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      }
    }
    for (int32_t y = 0; y < panel.Height() && y < shot.Height; ++y) {
      for (int32_t x = 0; x < panel.Width(); ++x) {
        const uint32_t c = panel.Pixels()[static_cast<size_t>(y) * panel.Width() + x];
        shot.At(s.Width() + x, y) = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      }
    }
    if (!assetgen::WriteBmpFile(argv[2], shot)) {
      std::fprintf(stderr, "assetgen_scene: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen_scene: %s\n", e.what());
    return 1;
  }
  return 0;
}
