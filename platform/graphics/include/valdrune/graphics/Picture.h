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

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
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

  // Copies the rectangle `rect` of the picture into `dest` (already sized to the
  // rectangle), converting colours with dest.ConvertRGB. The base goes through
  // ReadPixels; classes override it with faster direct paths that give the same result.
  virtual void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const;
};

// A registered graphic class.
struct TGraphicClassInfo {
  std::string ClassName;    // "TDIB"
  std::string Extension;    // "dib"
  std::string Description;  // "Device Independent Bitmap"
  // Makes an empty graphic of that class; none for classes accepted by name that give no
  // graphic.
  std::function<std::unique_ptr<TGraphic>()> Create;
};

// Registers a graphic class (newest registration first on lookup).
void RegisterGraphicClass(TGraphicClassInfo info);
// The newest registration whose class name equals `className` exactly (case-sensitive),
// or nullptr.
const TGraphicClassInfo* FindGraphicClass(const std::string& className);
// The newest registration for a file extension (ASCII case ignored), or nullptr.
const TGraphicClassInfo* FindGraphicExtension(const std::string& extension);

// Holds one graphic (owned) or none.
class TPicture : public TPersistent {
 public:
  VD_CLASS(TPicture)
  TPicture() = default;

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
  int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
  int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Copies another picture's graphic (a new graphic of the same class, CopyFrom'd).
  void CopyFrom(TPersistent* source) override;
  // The "Data" binary property.
  void DefineProperties(TFiler& filer) override;

  // Reads "Data": the class name (length byte, then the name), looked up with
  // FindGraphicClass; an unknown name leaves the picture as it is and ignores the rest.
  // A graphic that fails to read is discarded, the picture keeps what it had, and the
  // error goes on.
  void ReadData(TStream& stream);
  // Writes "Data": the class name (cut to 63 characters), then the graphic's data.
  void WriteData(TStream& stream) const;

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace vd
