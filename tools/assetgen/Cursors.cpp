/*
 * Draws the three cursor pictures in code: one from a character map, two from simple geometry. The
 * geometric ones finish with a dark outline pass, which needs all coloured pixels in place and a
 * free pixel around them.
 */
#include "tools/assetgen/Cursors.h"

#include "tools/assetgen/Soldiers.h"

namespace vd::assetgen {

namespace {

const Rgb kInk{24, 16, 18};
const Rgb kGoldLight{250, 226, 132}, kGold{222, 178, 62}, kGoldDark{150, 104, 30};

// Adds a one-pixel dark outline around every opaque pixel (8-neighbourhood).
void OutlineAround(RgbImage& img, Rgb ink) {
  // Neighbours are tested in this copy, because ink written into the image would count as opaque
  // and the outline would spread across the picture.
  const RgbImage src = img;
  for (int32_t y = 0; y < img.Height; ++y) {
    for (int32_t x = 0; x < img.Width; ++x) {
      if (!(src.At(x, y) == kTransparent)) continue;
      bool near = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (src.Inside(x + dx, y + dy) && !(src.At(x + dx, y + dy) == kTransparent)) near = true;
      if (near) img.At(x, y) = ink;
    }
  }
}

}  // namespace

// Each character selects a colour; a dot leaves the pixel as the new image had it. The dark edge
// is part of the map, so no outline pass follows.
RgbImage PointerPicture() {
  // A classic arrow pointer, tip at the top-left, gold with a dark edge.
  static const char* const rows[16] = {
      "X...............", "XX..............", "XLX.............", "XLGX............",
      "XLGGX...........", "XLGGGX..........", "XLGGGGX.........", "XLGGGGGX........",
      "XLGGGGGDX.......", "XLGGGDXXXX......", "XLGDXGDX........", "XLDX.XGDX.......",
      "XDX..XGDX.......", "XX....XGDX......", "X.....XGDX......", ".......XX.......",
  };
  RgbImage img(16, 16);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      switch (rows[y][x]) {
        case 'X':
          img.At(x, y) = kInk;
          break;
        case 'L':
          img.At(x, y) = kGoldLight;
          break;
        case 'G':
          img.At(x, y) = kGold;
          break;
        case 'D':
          img.At(x, y) = kGoldDark;
          break;
        default:
          break;
      }
    }
  }
  return img;
}

RgbImage SelectionMarker() {
  RgbImage img(kSoldierWidth, kSoldierHeight);
  const Rgb light{196, 255, 120}, mid{112, 220, 72};
  const int32_t arm = 9, inset = 1;
  const int32_t x0 = inset, y0 = inset, x1 = kSoldierWidth - 1 - inset,
                y1 = kSoldierHeight - 1 - inset;
  // Draws an L from its corner pixel, with sx and sy (1 or -1) pointing inwards. The light line is
  // outermost. Keeping i as the outer loop matters: at i = 1 the light colour overwrites the mid
  // pixels that i = 0 put on the outer lines.
  auto corner = [&](int32_t cx, int32_t cy, int32_t sx, int32_t sy) {
    for (int32_t i = 0; i < arm; ++i) {
      for (int32_t t = 0; t < 2; ++t) {
        const Rgb c = t == 0 ? light : mid;
        img.At(cx + sx * i, cy + sy * t) = c;  // horizontal arm
        img.At(cx + sx * t, cy + sy * i) = c;  // vertical arm
      }
    }
  };
  // The extra pixel inwards leaves room for the outline: at width 40 the arms cover columns 2 to
  // 10 and 29 to 37, and the ink reaches columns 1 and 38.
  corner(x0 + 1, y0 + 1, 1, 1);
  corner(x1 - 1, y0 + 1, -1, 1);
  corner(x0 + 1, y1 - 1, 1, -1);
  corner(x1 - 1, y1 - 1, -1, -1);
  OutlineAround(img, kInk);
  return img;
}

RgbImage MouseCursor() {
  const int32_t n = 21, c = 10;
  RgbImage img(n, n);
  // A ring broken at the four points, ticks pointing in, and a centre dot.
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t dx = x - c, dy = y - c;
      const int32_t d2 = dx * dx + dy * dy;
      const bool ring = d2 >= 6 * 6 && d2 <= 7 * 7 + 2;
      const bool gap = (dx >= -1 && dx <= 1) || (dy >= -1 && dy <= 1);
      if (ring && !gap) img.At(x, y) = (dx + dy < 0) ? kGoldLight : kGold;
    }
  }
  // The ticks cover distances 4 to 9 from the centre, the outer two pixels darker. Their outline
  // ends at distance 10, exactly the picture's edge.
  for (int32_t i = 3; i <= 8; ++i) {
    const Rgb col = i >= 7 ? kGold : kGoldLight;
    img.At(c, c - i - 1) = col, img.At(c, c + i + 1) = col;
    img.At(c - i - 1, c) = col, img.At(c + i + 1, c) = col;
  }
  img.At(c, c) = {255, 255, 255};
  OutlineAround(img, kInk);
  return img;
}

}  // namespace vd::assetgen
