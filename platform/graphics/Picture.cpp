#include "valdrune/graphics/Picture.h"

#include <algorithm>
#include <vector>

namespace vd {

// ---------------------------------------------------------------------------------------
// TGraphic

const TClassInfo& TGraphic::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TGraphic>("TGraphic", &TPersistent::StaticClass()).Build();
  return info;
}

void TGraphic::CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const {
  // The differences are taken in 64 bits because Right minus Left may not fit in 32.
  const int32_t w = std::min<int64_t>(static_cast<int64_t>(rect.Right) - rect.Left, dest.Width());
  const int32_t h = std::min<int64_t>(static_cast<int64_t>(rect.Bottom) - rect.Top, dest.Height());
  if (w <= 0 || h <= 0) return;
  // A band of rows at a time keeps the staging buffer small for large pictures.
  const int32_t band = std::max<int32_t>(1, std::min<int32_t>(h, (1 << 18) / w));
  // A width of 1024 gives bands of 256 rows; above 262144 the division gives 0, which is raised to
  // one row.
  std::vector<uint32_t> rgb(static_cast<size_t>(w) * band);
  for (int32_t y = 0; y < h; y += band) {
    const int32_t rows = std::min(band, h - y);
    // Rows arrive packed, w pixels apart, and the last band may be shorter: 600 rows in bands of
    // 256 go as 256, 256 and 88.
    ReadPixels(TRect{rect.Left, rect.Top + y, rect.Left + w, rect.Top + y + rows}, rgb.data());
    for (int32_t i = 0; i < rows; ++i)
      dest.ConvertRGBRow(rgb.data() + static_cast<size_t>(i) * w, w, dest.ScanLine(y + i));
  }
}

void TGraphic::ReadAlphaPixels(const TRect& rect, uint32_t* dst) const {
  ReadPixels(rect, dst);
  const int64_t w = Width(), h = Height();
  for (int64_t y = rect.Top; y < rect.Bottom; ++y)
    for (int64_t x = rect.Left; x < rect.Right; ++x, ++dst)
      if (x >= 0 && y >= 0 && x < w && y < h) *dst |= 0xFF000000u;
}

// ---------------------------------------------------------------------------------------
// The graphic class registry

namespace {

// Built on first call, so registration works even from static initialisers. Entries with a null
// Create are known by name but cannot be instantiated.
std::vector<TGraphicClassInfo>& Registry() {
  // The classes this layer knows itself come first, so that later registrations win.
  static std::vector<TGraphicClassInfo> list = [] {
    std::vector<TGraphicClassInfo> l;
    l.push_back({"TIcon", "ico", "Icon", nullptr});
    l.push_back({"TMetafile", "emf", "Enhanced Metafile", nullptr});
    l.push_back({"TMetafile", "wmf", "Metafile", nullptr});
    return l;
  }();
  return list;
}

}  // namespace

void RegisterGraphicClass(TGraphicClassInfo info) {
  // Growth may move the elements, so pointers returned by earlier finds must not be kept across a
  // registration.
  Registry().push_back(std::move(info));
}

const TGraphicClassInfo* FindGraphicClass(const std::string& className) {
  const auto& list = Registry();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->ClassName == className) return &*it;
  return nullptr;
}

const TGraphicClassInfo* FindGraphicExtension(const std::string& extension) {
  std::string_view ext = extension;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  const auto& list = Registry();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (SameText(it->Extension, ext)) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// TPicture

const TClassInfo& TPicture::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TPicture>("TPicture", &TPersistent::StaticClass()).Build();
  return info;
}

namespace {

// A new graphic of the same class as `g`, holding a copy of it.
std::unique_ptr<TGraphic> CopyOfGraphic(TGraphic& g) {
  // The lookup uses the run-time class name, so the copy has the derived class; a class without
  // Create throws here.
  const TGraphicClassInfo* info = FindGraphicClass(g.ClassName());
  if (!info || !info->Create)
    throw EConvertError(Format(msg::AssignError, {g.ClassName(), "TPicture"}));
  std::unique_ptr<TGraphic> copy = info->Create();
  copy->CopyFrom(&g);
  return copy;
}

}  // namespace

// A null source empties the picture. The copy is complete before the old graphic is released, so a
// throwing copy leaves the picture unchanged.
void TPicture::CopyFrom(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    graphic_.reset();
  } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
    graphic_ = picture->graphic_ ? CopyOfGraphic(*picture->graphic_) : nullptr;
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    graphic_ = CopyOfGraphic(*graphic);
  } else {
    TPersistent::CopyFrom(source);
  }
}

void TPicture::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
      graphic_ != nullptr);
}

// Reads a length byte, that many bytes of class name, then the graphic's own data, mirroring
// WriteData.
void TPicture::ReadData(TStream& stream) {
  uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  if (length) stream.ReadBuffer(name.data(), length);
  const TGraphicClassInfo* info = FindGraphicClass(name);
  // Unknown classes, and known ones this layer does not decode, leave the picture as it is.
  if (!info || !info->Create) return;
  std::unique_ptr<TGraphic> graphic = info->Create();
  graphic->ReadData(stream);  // on failure the new graphic goes and the error goes on
  graphic_ = std::move(graphic);
}

void TPicture::WriteData(TStream& stream) const {
  std::string name = graphic_ ? graphic_->ClassName() : std::string();
  // The cut also keeps the length within its single byte. An empty picture writes just a zero
  // length.
  if (name.size() > 63) name.resize(63);
  const uint8_t length = static_cast<uint8_t>(name.size());
  stream.WriteBuffer(&length, 1);
  if (length) stream.WriteBuffer(name.data(), length);
  if (graphic_) graphic_->WriteData(stream);
}

// ---------------------------------------------------------------------------------------
// TDecodeBudget

namespace {
thread_local TDecodeBudget* innermostBudget = nullptr;
}  // namespace

TDecodeBudget::TDecodeBudget(int64_t bytes) : outer_(innermostBudget) {
  granted_ = std::max<int64_t>(bytes, 0);
  if (outer_) granted_ = std::min(granted_, outer_->left_);
  left_ = granted_;
  innermostBudget = this;
}

TDecodeBudget::~TDecodeBudget() {
  innermostBudget = outer_;
  if (outer_) outer_->left_ -= granted_ - left_;
}

bool TDecodeBudget::Take(int64_t bytes) {
  TDecodeBudget* b = innermostBudget;
  if (!b) return true;
  if (bytes < 0 || bytes > b->left_) return false;
  b->left_ -= bytes;
  return true;
}

}  // namespace vd
