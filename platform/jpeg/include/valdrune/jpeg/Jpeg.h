// Jpeg: JPEG pictures (TJPEGImage) decoded with libjpeg, and a small encoder for tools
// and tests.
//
// A TJPEGImage's stored data is a 4-byte little-endian length, then JPEG data of that
// length. Baseline and progressive, grey and colour (and Adobe CMYK) decode; damaged data
// raises EInvalidGraphic ("JPEG error: " and libjpeg's own text), never crashes.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/graphics/Picture.h"

namespace vd {

// A JPEG picture: the JPEG data as stored and its decoded pixels, kept side by side.
class TJPEGImage : public TGraphic {
 public:
  VD_CLASS(TJPEGImage)

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }

  // Reads the 4-byte length and that many bytes of JPEG data, and decodes them. A length
  // beyond the end of `stream` raises EReadError "Stream read error"; data that does not
  // decode raises EInvalidGraphic; pixels (4 bytes each) past the thread's TDecodeBudget
  // raise EOutOfMemory "Out of memory" before they are allocated. On failure the image
  // keeps what it had.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) const override;
  void ReadPixels(const TRect& rect, uint32_t* dst) const override;
  // Encodes the source's pixels as baseline JPEG data of quality 90 (EncodeJpeg's errors;
  // EInvalidGraphic for an empty source). (JPEG data is the stored data without its length,
  // so TGraphic's LoadFromStream and SaveToStream serve.)
  void AssignPixels(const TGraphic& source) override;
  // Copies another TJPEGImage (other sources as TPersistent).
  void CopyFrom(TPersistent* source) override;

  // Replaces the image by the JPEG data `jpeg` (decoded at once; errors as ReadData's).
  void LoadFromBytes(std::vector<uint8_t> jpeg);
  // The JPEG data as stored (without the length).
  const std::vector<uint8_t>& Data() const { return data_; }
  // The decoded pixels, row by row from the top, as 0x00RRGGBB.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  // True when the data held one colour component (grey).
  bool Grayscale() const { return grayscale_; }

  // Limits that keep damaged or hostile data from taking the machine: the largest
  // decoded picture in pixels and the most scans a progressive picture may have.
  static constexpr int64_t MaxPixels = int64_t{64} << 20;
  static constexpr int32_t MaxScans = 1000;

 private:
  int32_t width_ = 0, height_ = 0;
  bool grayscale_ = false;
  std::vector<uint8_t> data_;
  std::vector<uint32_t> pixels_;
};

// How EncodeJpeg writes its data.
struct TJpegEncodeOptions {
  int32_t Quality = 90;      // 1 to 100
  bool Progressive = false;  // libjpeg's standard progressive scan script
  bool Grayscale = false;    // the input is one byte per pixel and the output one component
};

// Encodes `width` x `height` pixels, row by row from the top: 3 bytes (red, green, blue)
// per pixel, or 1 byte (grey) with options.Grayscale. The default options give baseline
// three-component JPEG data. Raises EInvalidGraphic when libjpeg refuses (a size of 0 or
// more than 65500 on a side).
std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, const uint8_t* pixels,
                                const TJpegEncodeOptions& options = {});

}  // namespace vd
