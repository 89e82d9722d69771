// Picture: the picture model. A TPicture holds one TGraphic; graphic classes are
// registered by class name and file extension (each library that brings some registers
// them in its Register...Classes); a picture's stored "Data" is the graphic's class name as
// a short string, then the graphic's own data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "valdrune/graphics/Surface.h"
#include "valdrune/object/Classes.h"

namespace vd {

// Base of every picture kind (TDIB, TBitmap, TJPEGImage...).
class TGraphic : public TPersistent {
 public:
  VD_CLASS(TGraphic)

  // The picture's size in pixels (0 or more).
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // True when there is nothing to show; by default when Width() or Height() is 0.
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }

  // The graphic's own data, as a picture's "Data" holds it after the class name.
  // ReadData raises the class's own errors on bad data; on failure the graphic is left
  // as it was.
  virtual void ReadData(TStream& stream) = 0;
  virtual void WriteData(TStream& stream) const = 0;

  // The colours of the rectangle `rect` of the picture, row by row from its top, as
  // 0x00RRGGBB; pixels of `rect` outside the picture are 0. `dst` holds
  // rect.Width() x rect.Height() entries.
  virtual void ReadPixels(const TRect& rect, uint32_t* dst) const = 0;
  // True when the picture has pixels that are not fully opaque (per-pixel alpha): an
  // image list then keeps it on ARGB8888 surfaces and draws it blended. False by default.
  virtual bool HasAlpha() const { return false; }
  // As ReadPixels, as 0xAARRGGBB with straight alpha (255 opaque); pixels of `rect`
  // outside the picture are 0 (transparent). By default every pixel of the picture is
  // opaque.
  virtual void ReadAlphaPixels(const TRect& rect, uint32_t* dst) const;

  // Copies the rectangle `rect` of the picture into `dest` (already sized to the
  // rectangle; only what fits dest is written, from its top-left pixel), converting colours
  // with dest.ConvertRGB; pixels off the picture become ConvertRGB(0, 0, 0). The base goes
  // through ReadPixels; classes override it with faster direct paths that give the same
  // result.
  virtual void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const;
};

// A bound, for the thread that makes it and while it lives, on the bytes that pictures
// allocate as they decode their data when it is read (a JPEG picture's pixels, 4 bytes
// each), so that a small hostile file cannot make a reader allocate without end. An image
// list loading an archive sets one to what is left of its memory budget. Scopes nest: an
// inner one takes at most what the outer one has left and gives back what it did not use.
class TDecodeBudget {
 public:
  // Allows `bytes` (0 or more) of decoding from now on, within any enclosing budget.
  explicit TDecodeBudget(int64_t bytes);
  // Ends the scope; the enclosing budget, if any, is charged what this one used.
  ~TDecodeBudget();
  TDecodeBudget(const TDecodeBudget&) = delete;
  TDecodeBudget& operator=(const TDecodeBudget&) = delete;

  // Counts `bytes` against the innermost budget of this thread and answers true, or answers
  // false and counts nothing when they do not fit. True when no budget is in force.
  static bool Take(int64_t bytes);

 private:
  int64_t left_;
  int64_t granted_;
  TDecodeBudget* outer_;
};

// A registered graphic class.
struct TGraphicClassInfo {
  std::string ClassName;    // "TDIB"
  std::string Extension;    // "dib"
  std::string Description;  // "Device Independent Bitmap"
  // Makes an empty graphic of that class (the caller owns it); unset (nullptr) for classes
  // known by name that this program does not decode ("TIcon", "TMetafile").
  std::function<std::unique_ptr<TGraphic>()> Create;
};

// Registers a graphic class (newest registration first on lookup; earlier ones of the same
// name stay, hidden). Not synchronised: register at start-up.
void RegisterGraphicClass(TGraphicClassInfo info);
// The newest registration whose class name equals `className` exactly (case-sensitive),
// or nullptr.
const TGraphicClassInfo* FindGraphicClass(const std::string& className);
// The newest registration for a file extension ("bmp" or ".bmp"; ASCII case ignored), or
// nullptr.
const TGraphicClassInfo* FindGraphicExtension(const std::string& extension);

// Holds one graphic (owned) or none.
class TPicture : public TPersistent {
 public:
  VD_CLASS(TPicture)
  // A picture without a graphic.
  TPicture() = default;

  // The graphic held (owned by the picture; valid until replaced), or nullptr.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes `graphic` over (nullptr empties the picture) and frees the one held before.
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
  // The graphic's size in pixels; 0 without a graphic.
  int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
  int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

  // From a picture or a graphic: holds a copy of its graphic (a new graphic of the class
  // registered under its class name, CopyFrom'd; none when the picture has none);
  // nullptr empties the picture. Raises EConvertError "Cannot assign a %s to a %s" (the
  // graphic's class name, "TPicture") when that class has no registration that makes
  // graphics; other sources as TPersistent::CopyFrom.
  void CopyFrom(TPersistent* source) override;
  // The "Data" binary property (ReadData, WriteData); written only when a graphic is held.
  void DefineProperties(TFiler& filer) override;

  // Reads "Data": the class name (length byte, then the name), looked up with
  // FindGraphicClass; an unknown name, or one with no graphic to make, leaves the picture
  // as it is and the rest unread. A graphic that fails to read is discarded, the picture
  // keeps what it had, and the error goes on (EReadError "Stream read error" when the name
  // is cut short).
  void ReadData(TStream& stream);
  // Writes "Data": the class name (cut to 63 characters), then the graphic's data; a lone
  // 0 byte without a graphic.
  void WriteData(TStream& stream) const;

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vd
