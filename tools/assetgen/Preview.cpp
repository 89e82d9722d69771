// assetgen_preview OUTDIR: writes every generated picture as a 24-bit BMP, a zoomed sheet
// of the soldiers and a composed scene, so the art can be looked at.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/assetgen/Assets.h"
#include "tools/assetgen/Bmp.h"
#include "tools/assetgen/Music.h"
#include "tools/assetgen/SidePanel.h"
#include "tools/assetgen/Soldiers.h"
#include "tools/assetgen/Voices.h"

using namespace vd::assetgen;

namespace {

void Put32(std::ofstream& f, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  f.write(b, 4);
}

// A failed open leaves the stream in its failed state, and later writes do not clear it, so the
// one test at the end covers both.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool WriteWav(const std::string& path, const WaveData& w) {
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 8 for the format chunk's header and
  // 8 for the data chunk's, hence 20. A 16-byte format with 1000 sample bytes gives 1036.
  Put32(f, static_cast<uint32_t>(20 + w.Format.size() + w.Samples.size()));
  f.write("WAVEfmt ", 8);
  Put32(f, static_cast<uint32_t>(w.Format.size()));
  f.write(reinterpret_cast<const char*>(w.Format.data()),
          static_cast<std::streamsize>(w.Format.size()));
  f.write("data", 4);
  Put32(f, static_cast<uint32_t>(w.Samples.size()));
  f.write(reinterpret_cast<const char*>(w.Samples.data()),
          static_cast<std::streamsize>(w.Samples.size()));
  return static_cast<bool>(f);
}

// Stand-ins for the game's arrow glyphs, only to judge the calm places under them.
void DrawArrow(RgbImage& img, const PanelSlot& slot, int dir, int32_t offsetX) {
  const int32_t cx = offsetX + slot.Left + slot.Width / 2, cy = slot.Top + slot.Height / 2;
  const Rgb ink{0, 0, 0};
  // The shaft, 19 pixels long and 3 thick: vertical for even directions, horizontal for odd ones.
  for (int32_t i = -9; i <= 9; ++i) {
    for (int32_t t = -1; t <= 1; ++t) {
      const int32_t along = i, across = t;
      const int32_t x = dir % 2 == 0 ? cx + across : cx + along;
      const int32_t y = dir % 2 == 0 ? cy + along : cy + across;
      img.At(x, y) = ink;
    }
  }
  // The head starts as one pixel at the tip, 9 from the centre, and widens to 13 pixels at i = 6.
  // Directions 0 to 3 point up, right, down and left. At does no bounds check, so the slot's
  // centre must lie at least 9 pixels inside the picture.
  for (int32_t i = 0; i <= 6; ++i) {
    for (int32_t t = -i; t <= i; ++t) {
      int32_t x = cx, y = cy;
      if (dir == 0) x += t, y += -9 + i;
      if (dir == 1) x += 9 - i, y += t;
      if (dir == 2) x += t, y += 9 - i;
      if (dir == 3) x += -9 + i, y += t;
      img.At(x, y) = ink;
    }
  }
}

RgbImage Scene(const std::vector<PictureAsset>& scene, const std::vector<PictureAsset>& cursors,
               const RgbImage& panel) {
  RgbImage img(800, 600, {0, 0, 0});
  // Items are picked by position here and below, so a change in the order of SceneItems or
  // CursorItems changes what this scene shows.
  const RgbImage& grass = scene[0].Picture;
  for (int32_t y = 0; y < 600; y += grass.Height)
    for (int32_t x = 0; x < 600; x += grass.Width) img.Blit(grass, x, y, false);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 4; ++c) img.Blit(scene[1].Picture, 20 + c * 32, 20 + r * 32);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) img.Blit(scene[2].Picture, 300 + c * 48, 20 + r * 48);
  // Units 5 down to 1, so the archer lies on top; each shows some direction and frame.
  const int32_t dirs[6] = {0, 4, 2, 6, 3, 5}, frames[6] = {0, 0, 1, 3, 2, 4};
  // Slot 0 of both tables is unused because units count from 1.
  for (int32_t i = 5; i >= 1; --i) {
    const RgbImage& sheet = scene[i == 1 ? 3 : 4].Picture;
    // Two columns at x 350 and 430, and rows 80 apart: unit 1 stands at (430, 250), units 2 and 3
    // share the row at y 330.
    const int32_t x = (i % 2) * 80 + 350, y = (i / 2) * 80 + 250;
    img.Blit(sheet.Crop(frames[i] * kSoldierWidth, dirs[i] * kSoldierHeight, kSoldierWidth,
                        kSoldierHeight),
             x, y);
    if (i == 1) img.Blit(cursors[1].Picture, x, y);
  }
  const RgbImage& cur = cursors[2].Picture;
  // Subtracting half the size centres the cursor on (250, 400).
  img.Blit(cur, 250 - cur.Width / 2, 400 - cur.Height / 2);
  // The panel is 600 high; the display is 600 x 600 at the left.
  img.Blit(panel, 600, 0, false);
  // `k` is both the slot's index and the arrow's direction, so the slots must be ordered up,
  // right, down, left. The 600 shifts panel coordinates to where the panel was drawn.
  for (int k = 0; k < 4; ++k) DrawArrow(img, kArrowSlots[k], k, 600);
  return img;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a write failed and 0 otherwise. No folder is made here and
// ofstream makes none, so OUTDIR should already exist.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen_preview OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  const std::vector<PictureAsset> scene = SceneItems();
  const std::vector<PictureAsset> cursors = CursorItems();
  const RgbImage panel = SidePanelPicture();
  for (const auto* list : {&scene, &cursors}) {
    for (const PictureAsset& item : *list) {
      // `&=` does not short-circuit, so one failed write does not stop the remaining files from
      // being tried.
      ok &= WriteBmpFile(dir + "/" + item.Name + ".bmp", item.Picture);
      // What the paletted form of the item looks like.
      const int32_t bits = PaletteBits(item.Kind) == 4 ? 4 : 8;
      // Any item that PaletteBits does not put at 4 is shown with 8 bits, so each one gets a
      // paletted twin to compare.
      ok &= WriteBmpFile(dir + "/" + item.Name + "_pal" + std::to_string(bits) + ".bmp",
                     Expand(item.Paletted(bits)));
    }
  }
  ok &= WriteBmpFile(dir + "/Archer2_x3.bmp", scene[3].Picture.Zoom(3));
  ok &= WriteBmpFile(dir + "/Grunt2_x3.bmp", scene[4].Picture.Zoom(3));
  ok &= WriteBmpFile(dir + "/SidePanel.bmp", panel);
  ok &= WriteBmpFile(dir + "/Scene.bmp", Scene(scene, cursors, panel));
  ok &= WriteBytes(dir + "/Track3.mid", BackgroundMusic());
  // All lines share one scratch file, which works because they are spoken one after another.
  for (const VoiceLine& line : VoiceLines())
    ok &= WriteWav(dir + "/" + line.Name + ".wav", SpeakLine(line, dir + "/speaking.tmp.wav"));
  if (!ok) {
    std::fprintf(stderr, "assetgen_preview: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
