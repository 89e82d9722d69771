// Png: PNG pictures (TPngImage) decoded with libspng, with 8-bit alpha, and the encoder
// and decoder that tools use for PNG files.
//
// libspng rather than libpng: it reports faults as return codes, so no setjmp/longjmp
// jumps over C++ destructors, and it applies no gamma unless asked, so pixels come out as
// stored. Every chunk's checksum is checked, the image data's and the end chunk's too;
// pixels are decoded row by row into the picture as the data gives them, so a small file
// that declares a huge picture fails before it takes the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "valdrune/graphics/Picture.h"

namespace vd {

// Pixels as 0xAARRGGBB (straight alpha, 255 opaque), top row first.
struct TArgbImage {
  int32_t Width = 0;             // pixels per row
  int32_t Height = 0;            // rows
  std::vector<uint32_t> Pixels;  // Width x Height entries

  // The pixel at (x, y), 0 <= x < Width, 0 <= y < Height (not checked).
  uint32_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
  uint32_t& At(int32_t x, int32_t y) {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

// The most pixels a PNG picture may have (8192 x 8192); larger ones are refused before
// any pixel is decoded.
constexpr int64_t kMaxPngPixels = int64_t{1} << 26;

// True when the `size` bytes at `data` start with the PNG signature.
bool IsPngData(const uint8_t* data, size_t size);

// Decodes PNG data of any colour type and depth to 8 bits a channel (16-bit samples keep
// their high byte; palette and colour-key transparency become alpha). Raises
// EInvalidGraphic "PNG image is not valid (%s)" with the reason (libspng's text, e.g. for
// a chunk whose checksum is wrong or data cut short), EOutOfMemory "Out of memory" for a
// picture of more than kMaxPngPixels or one whose pixels (4 bytes each) do not fit in the
// thread's TDecodeBudget.
TArgbImage DecodePng(const uint8_t* data, size_t size);

// Encodes `image`: 8-bit RGB when every pixel is opaque, RGBA otherwise; the same pixels
// always give the same bytes. Raises EInvalidGraphic when libspng refuses (a size of 0).
std::vector<uint8_t> EncodePng(const TArgbImage& image);

// A PNG picture: its data as stored and its decoded pixels, kept side by side. Its stored
// data (in a picture's "Data") is a 4-byte little-endian length, then the PNG data.
class TPngImage : public TGraphic {
 public:
  VD_CLASS(TPngImage)

  int32_t Width() const override { return image_.Width; }
  int32_t Height() const override { return image_.Height; }

  // Reads the 4-byte length and that many bytes of PNG data, and decodes them. A length
  // beyond the end of `stream` raises EReadError "Stream read error"; otherwise errors as
  // DecodePng's. On failure the image keeps what it had.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) const override;
  void ReadPixels(const TRect& rect, uint32_t* dst) const override;
  // True when some pixel's alpha is below 255.
  bool HasAlpha() const override { return hasAlpha_; }
  void ReadAlphaPixels(const TRect& rect, uint32_t* dst) const override;
  // Copies another TPngImage (other sources as TPersistent).
  void CopyFrom(TPersistent* source) override;
  // Replaces the image by the pixels of `source`, alpha included (ReadAlphaPixels), so that
  // any picture can be saved as a PNG file. EInvalidGraphic "PNG image is not valid (%s)"
  // for an empty source.
  void AssignPixels(const TGraphic& source) override;

  // Replaces the image by the PNG data `png` (decoded at once; errors as DecodePng's; no
  // bytes give the empty picture).
  void LoadFromBytes(std::vector<uint8_t> png);
  // Replaces the image by `image`, encoded with EncodePng (errors as its).
  void Assign(const TArgbImage& image);
  // The PNG data as stored (without the length).
  const std::vector<uint8_t>& Data() const { return data_; }
  // The decoded pixels.
  const TArgbImage& Image() const { return image_; }

 private:
  std::vector<uint8_t> data_;
  TArgbImage image_;
  bool hasAlpha_ = false;
};

}  // namespace vd
