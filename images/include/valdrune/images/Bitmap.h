// Bitmap: the "TBitmap" graphic class, whose data is a 4-byte length followed by a
// complete BMP file of that length. The pixels are held in a TDIB.
#pragma once

#include <cstdint>

#include "valdrune/graphics/Picture.h"
#include "valdrune/images/DIB.h"

namespace vd {

// A picture read and written as a BMP file; its pixels and their errors are its TDIB's.
class TBitmap : public TGraphic {
 public:
  VD_CLASS(TBitmap)
  // An empty bitmap (its TDIB the empty picture).
  TBitmap() = default;

  int32_t Width() const override { return dib_.Width(); }
  int32_t Height() const override { return dib_.Height(); }
  bool Empty() const override { return dib_.Empty(); }

  // The 4-byte length, then the BMP file (its 14-byte file header, then the information
  // block and bits as TDIB reads them, the bits taken from the file's bits offset). A
  // length of 0 is an empty bitmap. Raises EReadError "Stream read error" when the data
  // is shorter than the length (or than its 4 bytes), EInvalidGraphic "Bitmap image is not
  // valid" for a file under 14 bytes or not starting "BM", and the errors of TDIB for its
  // contents; on failure the bitmap keeps its pixels.
  void ReadData(TStream& stream) override;
  // The 4-byte length and the BMP file: its 14-byte file header, then the TDIB's stored
  // form (a length of 0 alone for an empty bitmap).
  void WriteData(TStream& stream) const override;
  void ReadPixels(const TRect& rect, uint32_t* dst) const override { dib_.ReadPixels(rect, dst); }
  void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const override {
    dib_.CopyRectToSurface(rect, dest);
  }

  // A 24-bit picture of the source's pixels, as TDIB::AssignPixels. (A BMP file is the
  // stored data without its length, so TGraphic's LoadFromStream and SaveToStream serve.)
  void AssignPixels(const TGraphic& source) override { dib_.AssignPixels(source); }

  // Shares the pixels of another TBitmap or of a TDIB; other sources as
  // TPersistent::CopyFrom (EConvertError "Cannot assign a %s to a %s").
  void CopyFrom(TPersistent* source) override;

  // The picture holding the pixels (owned by the bitmap; changes to it are the bitmap's).
  TDIB& DIB() { return dib_; }
  const TDIB& DIB() const { return dib_; }

 private:
  TDIB dib_;
};

}  // namespace vd
