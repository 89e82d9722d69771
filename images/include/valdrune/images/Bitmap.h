// Bitmap: the "TBitmap" graphic class, whose data is a 4-byte length followed by a
// complete BMP file of that length. The pixels are held in a TDIB.
#pragma once

#include <cstdint>

#include "valdrune/graphics/Picture.h"
#include "valdrune/images/DIB.h"

namespace vd {

class TBitmap : public TGraphic {
 public:
  VD_CLASS(TBitmap)
  TBitmap() = default;

  int32_t Width() const override { return dib_.Width(); }
  int32_t Height() const override { return dib_.Height(); }
  bool Empty() const override { return dib_.Empty(); }

  // The 4-byte length, then the BMP file (its 14-byte file header, then the information
  // block and bits as TDIB reads them, the bits taken from the file's bits offset). A
  // length of 0 is an empty bitmap. Raises EReadError "Stream read error" when the data
  // is shorter than the length, EInvalidGraphic "Bitmap image is not valid" for a file
  // that is not a BMP file, and the errors of TDIB for its contents; on failure the
  // bitmap keeps its pixels.
  void ReadData(TStream& stream) override;
  // The 4-byte length and the BMP file (a length of 0 for an empty bitmap).
  void WriteData(TStream& stream) const override;
  void ReadPixels(const TRect& rect, uint32_t* dst) const override { dib_.ReadPixels(rect, dst); }
  void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const override {
    dib_.CopyRectToSurface(rect, dest);
  }

  // Shares the pixels of another TBitmap or of a TDIB.
  void CopyFrom(TPersistent* source) override;

  // The pixels.
  TDIB& DIB() { return dib_; }
  const TDIB& DIB() const { return dib_; }

 private:
  TDIB dib_;
};

}  // namespace vd
