#include "valdrune/images/DXDraws.h"

#include <algorithm>
#include <limits>

#include "valdrune/dx/Display.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/window/Controls.h"
#include "valdrune/window/FileWatch.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// Class descriptions

const TClassInfo& TPictureCollectionItemPattern::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TPictureCollectionItemPattern>("TPictureCollectionItemPattern",
                                                   &TCollectionItem::StaticClass())
          .Build();
  return info;
}

const TClassInfo& TPictureCollectionItem::StaticClass() {
  using T = TPictureCollectionItem;
  static const TClassInfo info =
      TClassBuilder<T>("TPictureCollectionItem", &THashCollectionItem::StaticClass())
          .Int("PatternHeight", &T::PatternHeight)
          .Int("PatternWidth", &T::PatternWidth)
          .Object("Picture", &T::Picture)
          .Int("SkipHeight", &T::SkipHeight)
          .Default(0)
          .Int("SkipWidth", &T::SkipWidth)
          .Default(0)
          .Bool("SystemMemory", &T::SystemMemory)
          .Bool("Transparent", &T::Transparent)
          .Int("TransparentColor", &T::TransparentColor, &T::SetTransparentColor)
          .Idents(ColorIdentMap())
          .Build();
  return info;
}

const TClassInfo& TPictureCollection::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TPictureCollection>("TPictureCollection", &THashCollection::StaticClass())
          .Build();
  return info;
}

const TClassInfo& TCustomDXImageList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomDXImageList>("TCustomDXImageList", &TComponent::StaticClass()).Build();
  return info;
}

const TClassInfo& TDXImageList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXImageList>("TDXImageList", &TCustomDXImageList::StaticClass())
          .Creatable()
          .Component("DXDraw", &TDXImageList::DXDraw, &TDXImageList::SetDXDraw)
          .Object("Items", &TDXImageList::Items)
          .Build();
  return info;
}

void RegisterDXImageListClasses() {
  static const bool done = [] {
    RegisterClass(TDXImageList::StaticClass());
    return true;
  }();
  (void)done;
}

int64_t PictureDecodeBytes(const TGraphic& graphic) {
  const TDIB* dib = dynamic_cast<const TDIB*>(&graphic);
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) dib = &bitmap->DIB();
  if (dib) return int64_t{dib->Image().RowBytes} * dib->Image().Height;
  return int64_t{graphic.Width()} * graphic.Height() * 4;
}

namespace {

// Bytes of one row of a surface `width` pixels wide (rows start on 4-byte boundaries).
int64_t SurfaceRowBytes(int64_t width, TSurfacePixelFormat format) {
  return width <= 0 ? 0 : (width * BytesPerPixelOf(format) + 3) & ~int64_t{3};
}

// A pattern record, its slot in the pattern list and the allocator's own bookkeeping.
constexpr int64_t kPatternBytes = sizeof(TPictureCollectionItemPattern) + 2 * sizeof(void*);
}  // namespace

// ---------------------------------------------------------------------------------------
// TPictureCollectionItem

TPictureCollectionItem::TPictureCollectionItem(TCollection* collection)
    : THashCollectionItem(collection),
      pictureCollection_(dynamic_cast<TPictureCollection*>(collection)),
      picture_(std::make_unique<TPicture>()),
      patterns_(TPictureCollectionItemPattern::StaticClass(),
                TCollection::FactoryOf<TPictureCollectionItemPattern>()) {}

TPictureCollectionItem::~TPictureCollectionItem() {
  Finalize();
}

void TPictureCollectionItem::SetPicture(TPicture* value) {
  picture_->CopyFrom(value);
}

int32_t TPictureCollectionItem::Width() const {
  return PatternWidth > 0 ? PatternWidth : picture_->Width();
}

int32_t TPictureCollectionItem::Height() const {
  return PatternHeight > 0 ? PatternHeight : picture_->Height();
}

TRect TPictureCollectionItem::PatternRect(int32_t index) const {
  if (index < 0 || index >= PatternCount()) return TRect{};
  return static_cast<TPictureCollectionItemPattern*>(patterns_.Items(index))->SourceRect;
}

TDirectDrawSurface* TPictureCollectionItem::PatternSurface(int32_t index) const {
  if (index < 0 || index >= PatternCount()) return nullptr;
  return static_cast<TPictureCollectionItemPattern*>(patterns_.Items(index))->SourceSurface;
}

TDirectDrawSurface* TPictureCollectionItem::Surfaces(int32_t index) const {
  if (index < 0 || index >= SurfaceCount()) RaiseListIndexError(index);
  return surfaces_[static_cast<size_t>(index)].get();
}

void TPictureCollectionItem::Draw(TDirectDrawSurface& dest, int32_t x, int32_t y,
                                  int32_t index) const {
  if (!initialized_ || index < 0 || index >= PatternCount()) return;
  const auto* pattern = static_cast<TPictureCollectionItemPattern*>(patterns_.Items(index));
  if (!pattern->SourceSurface) return;
  const TDirectDrawSurface& source = *pattern->SourceSurface;
  if (source.PixelFormat() == TSurfacePixelFormat::ARGB8888)
    dest.DrawBlend(x, y, pattern->SourceRect, source, Transparent, 255, TBlendMode::Blend);
  else
    dest.Draw(x, y, pattern->SourceRect, source, Transparent);
}

void TPictureCollectionItem::DrawAlpha(TDirectDrawSurface& dest, int32_t x, int32_t y,
                                       int32_t index, uint8_t alpha, TBlendMode mode,
                                       const TRect* clip) const {
  if (!clip && alpha == 255 && mode == TBlendMode::Blend) return Draw(dest, x, y, index);
  if (!initialized_ || index < 0 || index >= PatternCount()) return;
  const auto* pattern = static_cast<TPictureCollectionItemPattern*>(patterns_.Items(index));
  if (!pattern->SourceSurface) return;
  dest.DrawBlend(x, y, pattern->SourceRect, *pattern->SourceSurface, Transparent, alpha, mode,
                 clip);
}

void TPictureCollectionItem::SetSurfaceKey(TDirectDrawSurface& surface) const {
  // System colours resolve to their current values first.
  const uint32_t rgb = SystemColorToRGB(transparentColor_);
  surface.SetColorKey(surface.ConvertRGB(
      static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
}

void TPictureCollectionItem::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  transparentColor_ = value;
  for (auto& surface : surfaces_) {
    try {
      SetSurfaceKey(*surface);
    } catch (const Exception&) {
      // One surface refusing its key does not stop the others.
    }
  }
}

void TPictureCollectionItem::Initialize() {
  Finalize();
  initialized_ = pictureCollection_ && pictureCollection_->Initialized();
}

void TPictureCollectionItem::FreeSurfaces() {
  patterns_.Clear();  // patterns refer to the surfaces
  surfaces_.clear();
  if (pictureCollection_) pictureCollection_->memoryUsed_ -= memoryUsed_;
  memoryUsed_ = 0;
}

void TPictureCollectionItem::Charge(int64_t bytes) {
  if (!pictureCollection_) return;
  TPictureCollection& c = *pictureCollection_;
  // Compared with what is left, so that a budget near the largest integer cannot overflow.
  if (bytes > c.MemoryBudget - c.memoryUsed_) throw EOutOfMemory(msg::OutOfMemory);
  c.memoryUsed_ += bytes;
  memoryUsed_ += bytes;
}

void TPictureCollectionItem::Finalize() {
  if (!initialized_) return;
  initialized_ = false;
  FreeSurfaces();
}

TSurfacePixelFormat TPictureCollectionItem::SurfaceFormat() const {
  // Pattern surfaces take the display surface's format, so that draws onto it are
  // plain copies.
  const TCustomDXDraw* dxdraw = pictureCollection_ ? pictureCollection_->DXDraw() : nullptr;
  if (dxdraw && dxdraw->Surface() && !dxdraw->Surface()->Empty())
    return dxdraw->Surface()->PixelFormat();
  return TSurfacePixelFormat::RGB565;
}

TDirectDrawSurface& TPictureCollectionItem::CreatePatternSurface(const TRect& rect,
                                                                 TSurfacePixelFormat format) {
  TCustomDXDraw* dxdraw = pictureCollection_ ? pictureCollection_->DXDraw() : nullptr;
  surfaces_.push_back(std::make_unique<TDirectDrawSurface>(dxdraw));
  TDirectDrawSurface& surface = *surfaces_.back();
  surface.LoadFromGraphicRect(*picture_->Graphic(), rect, format, SystemMemory);
  SetSurfaceKey(surface);
  return surface;
}

void TPictureCollectionItem::AddPattern(const TRect& rect, TDirectDrawSurface* surface) {
  auto* pattern = static_cast<TPictureCollectionItemPattern*>(patterns_.Add());
  pattern->SourceRect = rect;
  pattern->SourceSurface = surface;
}

void TPictureCollectionItem::Restore() {
  if (!picture_->Graphic()) return;
  if (!initialized_) {
    if (pictureCollection_ && pictureCollection_->Initialized()) Initialize();
    if (!initialized_) return;
  }
  FreeSurfaces();

  // 64-bit sizes: settings read from an archive may be anything.
  const TGraphic& graphic = *picture_->Graphic();
  const int64_t picW = picture_->Width(), picH = picture_->Height();
  const int64_t w = Width(), h = Height();
  // Pictures with per-pixel alpha keep it, on surfaces of their own format.
  const TSurfacePixelFormat format =
      graphic.HasAlpha() ? TSurfacePixelFormat::ARGB8888 : SurfaceFormat();
  auto rect = [](int64_t l, int64_t t, int64_t width, int64_t height) {
    return TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(l + width),
                 static_cast<int32_t>(t + height)};
  };
  // Everything below is charged against the budget before it is allocated.
  const int64_t pictureBytes = PictureDecodeBytes(graphic);

  if (w == picW && h == picH) {
    Charge(pictureBytes + SurfaceRowBytes(picW, format) * picH + kPatternBytes);
    const TRect whole = rect(0, 0, picW, picH);
    AddPattern(whole, &CreatePatternSurface(whole, format));
    return;
  }

  // The pattern grid. A pitch of 0 or less, or a picture without rows or columns, has no
  // whole cell, whatever the skips say.
  const int64_t pitchX = w + SkipWidth, pitchY = h + SkipHeight;
  int64_t cols = 0, rows = 0;
  if (picW > 0 && picH > 0 && pitchX > 0 && pitchY > 0) {
    cols = std::max<int64_t>(0, (picW + SkipWidth) / pitchX);
    rows = std::max<int64_t>(0, (picH + SkipHeight) / pitchY);
  }
  // Tiny patterns on a large picture make one record per pattern (a 16384 x 16384 picture
  // holds 2^28 patterns of 1 x 1): the records count against the budget with the rest,
  // and a count the pattern list cannot index is refused whatever the budget.
  if (cols * rows > std::numeric_limits<int32_t>::max()) throw EOutOfMemory(msg::OutOfMemory);
  const int64_t patternBytes = cols * rows * kPatternBytes;

  if (SystemMemory) {
    // One surface of the whole picture, also when not one whole pattern fits in it.
    Charge(pictureBytes + SurfaceRowBytes(picW, format) * std::max<int64_t>(picH, 0) +
           patternBytes);
    TDirectDrawSurface* surface = &CreatePatternSurface(rect(0, 0, picW, picH), format);
    for (int64_t r = 0; r < rows; ++r)
      for (int64_t c = 0; c < cols; ++c) AddPattern(rect(c * pitchX, r * pitchY, w, h), surface);
    return;
  }

  // Video memory: blocks of the smallest whole number of pitches reaching 512 pixels, or
  // the whole pattern grid when that is smaller; none when not one whole pattern fits.
  if (cols <= 0 || rows <= 0) return;
  const int64_t blockW = std::min(cols * pitchX, ((pitchX + 511) / pitchX) * pitchX);
  const int64_t blockH = std::min(rows * pitchY, ((pitchY + 511) / pitchY) * pitchY);
  const int64_t across = (picW + blockW - 1) / blockW;
  const int64_t down = (picH + blockH - 1) / blockH;
  // The blocks cover the picture: full-width columns of blocks and a narrower last one.
  const int64_t lastW = picW - (across - 1) * blockW;
  Charge(pictureBytes +
         ((across - 1) * SurfaceRowBytes(blockW, format) + SurfaceRowBytes(lastW, format)) * picH +
         patternBytes);
  std::vector<TDirectDrawSurface*> blocks;
  for (int64_t b = 0; b < down; ++b)
    for (int64_t a = 0; a < across; ++a)
      blocks.push_back(
          &CreatePatternSurface(rect(a * blockW, b * blockH, std::min(blockW, picW - a * blockW),
                                     std::min(blockH, picH - b * blockH)),
                                format));
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < cols; ++c) {
      const int64_t px = c * pitchX, py = r * pitchY;
      const auto index = static_cast<size_t>(px / blockW + (py / blockH) * across);
      AddPattern(rect(px % blockW, py % blockH, w, h), blocks[index]);
    }
  }
}

void TPictureCollectionItem::CopyFrom(TPersistent* source) {
  auto* other = dynamic_cast<TPictureCollectionItem*>(source);
  if (!other) return THashCollectionItem::CopyFrom(source);
  if (other == this) return;
  const bool wasInitialized = initialized_;
  Finalize();
  PatternHeight = other->PatternHeight;
  PatternWidth = other->PatternWidth;
  SkipHeight = other->SkipHeight;
  SkipWidth = other->SkipWidth;
  SystemMemory = other->SystemMemory;
  Transparent = other->Transparent;
  transparentColor_ = other->transparentColor_;
  picture_->CopyFrom(other->picture_.get());
  if (wasInitialized) Restore();
}

void TPictureCollectionItem::LoadFromFile(const std::string& fileName) {
  {
    // Pictures that expand as they are read (JPEG) stay within what the list may hold.
    TDecodeBudget budget(pictureCollection_ ? pictureCollection_->MemoryBudget -
                                                  pictureCollection_->MemoryUsed()
                                            : TPictureCollection::kDefaultMemoryBudget);
    picture_->LoadFromFile(fileName);  // on failure nothing has changed
  }
  KeepWatching(watch_, fileName, [this, fileName] { LoadFromFile(fileName); });
  fileName_ = fileName;
  const bool wasInitialized = initialized_;
  Finalize();
  if (wasInitialized || (pictureCollection_ && pictureCollection_->Initialized())) Restore();
}

// ---------------------------------------------------------------------------------------
// TPictureCollection

TPictureCollection::TPictureCollection(TCustomDXImageList* owner)
    : THashCollection(TPictureCollectionItem::StaticClass(),
                      TCollection::FactoryOf<TPictureCollectionItem>()),
      owner_(owner) {
  // Archives hold TDIB pictures: make sure the picture model knows the class.
  RegisterDIBGraphicClasses();
}

TPictureCollection::~TPictureCollection() {
  try {
    Finalize();
  } catch (const Exception&) {
    // Destruction goes on; the surfaces go with their items below.
  }
  Clear();
}

TPictureCollectionItem* TPictureCollection::Items(int32_t index) const {
  return static_cast<TPictureCollectionItem*>(THashCollection::Items(index));
}

TPictureCollectionItem* TPictureCollection::AddFromFile(const std::string& name,
                                                        const std::string& fileName,
                                                        int32_t patternWidth,
                                                        int32_t patternHeight) {
  TPictureCollectionItem* item = Add();
  item->SetName(name);
  item->PatternWidth = patternWidth;
  item->PatternHeight = patternHeight;
  item->Transparent = false;
  try {
    item->LoadFromFile(fileName);
  } catch (...) {
    Delete(item->Index());  // a bad file adds nothing
    throw;
  }
  return item;
}

TPictureCollectionItem* TPictureCollection::Find(const std::string& name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) throw EPictureCollectionError(Format("Image '%s' not found", {name}));
  return Items(index);
}

bool TPictureCollection::Initialized() const {
  return dxdraw_ && dxdraw_->Initialized();
}

TPersistent* TPictureCollection::GetOwner() const {
  return owner_;
}

void TPictureCollection::Initialize(TCustomDXDraw* dxdraw) {
  Finalize();
  dxdraw_ = dxdraw;
  if (!Initialized())
    throw EPictureCollectionError(Format("%s cannot be initialized", {ClassName()}));
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Initialize();
}

void TPictureCollection::Finalize() {
  struct Forget {
    TCustomDXDraw*& dxdraw;
    ~Forget() { dxdraw = nullptr; }
  } forget{dxdraw_};
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Finalize();
}

void TPictureCollection::Restore() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Restore();
}

// ---------------------------------------------------------------------------------------
// TCustomDXImageList

TCustomDXImageList::TCustomDXImageList(TComponent* owner)
    : TComponent(owner), items_(std::make_unique<TPictureCollection>(this)) {}

TCustomDXImageList::~TCustomDXImageList() {
  SetDXDraw(nullptr);
  items_.reset();
}

void TCustomDXImageList::SetDXDraw(TCustomDXDraw* value) {
  if (value == dxdraw_) return;
  if (dxdraw_) {
    TCustomDXDraw* old = dxdraw_;
    old->RemoveFreeNotification(this);
    old->UnRegisterNotifyEvent(this);  // finalises the collection when it is initialised
    dxdraw_ = nullptr;
  }
  dxdraw_ = value;
  if (dxdraw_) {
    dxdraw_->FreeNotification(this);
    dxdraw_->RegisterNotifyEvent(this);  // initialises and restores at once when it can
  }
}

void TCustomDXImageList::SetItems(TPictureCollection* value) {
  items_->CopyFrom(value);
}

void TCustomDXImageList::DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) {
  switch (type) {
    case TDXDrawNotifyType::dxntDestroying:
      if (&sender == dxdraw_) SetDXDraw(nullptr);
      break;
    case TDXDrawNotifyType::dxntInitialize:
      items_->Initialize(&sender);
      break;
    case TDXDrawNotifyType::dxntRestore:
      items_->Restore();
      break;
    case TDXDrawNotifyType::dxntFinalize:
      items_->Finalize();
      break;
    default:
      break;
  }
}

void TCustomDXImageList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove || !component || component != dxdraw_) return;
  if (component->ComponentState() & csDestroying) {
    // Only its component part is left: forget it without calling into it.
    items_->Finalize();
    dxdraw_ = nullptr;
  } else {
    SetDXDraw(nullptr);
  }
}

}  // namespace vd
