// Pictures: pixels in and out of the engine's picture class. A PNG's pixels are stored in
// the smallest kind of TDIB that keeps every colour exactly (1-, 4- or 8-bit palette,
// plain or run-length), else in 24 bits (exact) or 16 bits 5-6-5 when asked; its fully
// transparent pixels become a colour key. Any picture comes back as RGBA, its keyed
// pixels transparent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "tools/assettool/Png.h"
#include "valdrune/images/DIB.h"

namespace vd::tool {

struct TPackedPicture {
  std::unique_ptr<TDIB> Dib;
  // The colour (0x00RRGGBB) the transparent pixels were given, when there were any or a
  // key was asked for.
  std::optional<uint32_t> Key;
  int64_t PartlyTransparent = 0;  // pixels neither opaque nor fully transparent
  int64_t OpaqueKeyed = 0;        // opaque pixels of the asked key's colour
};

// Stores `image`. `trueColorBits` (16 or 24) is the kind used when no palette holds the
// colours; with 24 it also competes on size with the palette kinds. Pixels whose alpha is
// 0 get `key` (0x00RRGGBB), or, without one, a colour no opaque pixel has (fuchsia when
// free), chosen so that they stay apart on a 16-bit display too; every other pixel is
// stored opaque. With 16 a given key is first made the colour its 5-6-5 value stands for
// (Key tells which), so that the keyed pixels keep the key's colour whatever kind stores
// them. Raises EInvalidGraphic when no colour is free for the key, and the
// picture class's errors (e.g. EOutOfMemory for a picture it cannot hold).
TPackedPicture PackRgba(const TRgbaImage& image, int32_t trueColorBits,
                        std::optional<uint32_t> key);

// The pixel store of the picture classes the engine draws from (a TDIB, a TBitmap's DIB),
// or nullptr.
const TDIB* DIBOf(const TGraphic* graphic);

// Reads the colours of a picture without leaving what decoding them takes behind in the
// picture itself: a DIB (or a bitmap's DIB) is read through a copy of its own, whose
// decoded rows go when the reader does. Holds PictureDecodeBytes(graphic) at most.
class TPixelReader {
 public:
  // Reads `graphic` (not owned; it must outlive the reader).
  explicit TPixelReader(const TGraphic& graphic);
  // The colours (0x00RRGGBB) of `rect`, row after row, into `dst` (black off the picture).
  void Read(const TRect& rect, uint32_t* dst) const;

 private:
  std::optional<TDIB> copy_;
  const TGraphic* graphic_;
};

// The colours `graphic` shows, opaque, except that pixels of exactly `key` (0x00RRGGBB)
// are fully transparent when a key is given. Read through a TPixelReader.
TRgbaImage RgbaOf(const TGraphic& graphic, std::optional<uint32_t> key);

// The colours of a PNG or BMP file (BMP pixels opaque). Failures name the file.
TRgbaImage ReadPictureFile(const std::filesystem::path& path);

// A TColor (0x00BBGGRR, or a window-system colour) as 0x00RRGGBB.
uint32_t ColorToRgb(TColor color);
// 0x00RRGGBB as a plain TColor.
TColor RgbToColor(uint32_t rgb);

}  // namespace vd::tool
