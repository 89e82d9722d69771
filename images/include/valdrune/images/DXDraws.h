// ImageList: image lists. An image list is a named collection of pictures; each item cuts
// its picture into equal rectangular patterns (animation frames, map tiles) in reading
// order, copies the picture into drawing surfaces of the display the list is bound to,
// and draws a pattern with one rectangle copy, leaving out its transparent colour.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/core/Types.h"
#include "valdrune/dx/DXDrawNotify.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/HashCollection.h"
#include "valdrune/object/Classes.h"

namespace vd {

class TCustomDXDraw;
class TCustomDXImageList;
class TFileWatch;
class TPictureCollection;

// Where one pattern lies: a rectangle on one of its item's surfaces.
class TPictureCollectionItemPattern : public TCollectionItem {
 public:
  VD_CLASS(TPictureCollectionItemPattern)
  // A new pattern at the end of `collection` (the item's pattern list, which owns it).
  explicit TPictureCollectionItemPattern(TCollection* collection) : TCollectionItem(collection) {}

  // The pattern's rectangle on SourceSurface, in pixels.
  TRect SourceRect;
  TDirectDrawSurface* SourceSurface = nullptr;  // not owned: one of the item's surfaces
};

// Bytes of a picture's pixels as surfaces (or other readers) are copied from them: a DIB's
// (or bitmap's) uncompressed rows, which a run-length picture decodes on its first copy;
// otherwise 4 bytes a pixel, as decoded JPEG pictures hold them.
int64_t PictureDecodeBytes(const TGraphic& graphic);

// One picture of an image list, cut into patterns.
class TPictureCollectionItem : public THashCollectionItem {
 public:
  VD_CLASS(TPictureCollectionItem)

  // A new item at the end of `collection`: no patterns, no surfaces, not initialised,
  // a picture holding no graphic, Transparent set, TransparentColor black.
  explicit TPictureCollectionItem(TCollection* collection);
  // Finalises the item (frees its surfaces and patterns) and leaves the collection.
  ~TPictureCollectionItem() override;

  // The collection the item is in (nullptr outside a picture collection).
  TPictureCollection* PictureCollection() const { return pictureCollection_; }

  // The picture (owned by the item). SetPicture copies `value`'s graphic.
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* value);

  // Pattern size; 0 or less means the picture's size. Take effect at the next Restore.
  int32_t PatternHeight = 0;
  int32_t PatternWidth = 0;
  // Gaps in pixels below each pattern row and to the right of each pattern column.
  int32_t SkipHeight = 0;
  int32_t SkipWidth = 0;
  // Keep the whole picture in one surface in system memory.
  bool SystemMemory = false;
  // Draw with the colour key. Only changes how later draws copy.
  bool Transparent = true;

  // Pixels of this colour are left out by keyed draws. Setting a different value
  // recomputes the colour key of every surface (a failure on one surface is skipped).
  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor value);

  // The item may hold surfaces and patterns.
  bool Initialized() const { return initialized_; }

  // PatternWidth when above 0, otherwise the picture's width (0 without a graphic).
  int32_t Width() const;
  // PatternHeight when above 0, otherwise the picture's height.
  int32_t Height() const;
  // Patterns made by the last Restore (0 when not initialised).
  int32_t PatternCount() const { return patterns_.Count(); }
  // The pattern's rectangle on its surface; (0, 0, 0, 0) for an index out of range.
  TRect PatternRect(int32_t index) const;
  // The surface holding the pattern (not owned by the caller); nullptr out of range.
  TDirectDrawSurface* PatternSurface(int32_t index) const;
  // Copies pattern `index` onto `dest` with its top-left corner at (x, y) in `dest`'s
  // pixels, keyed when Transparent, clipped to both surfaces. Nothing happens when the
  // item is not initialised or the index is out of range. A picture with per-pixel alpha
  // (kept on ARGB8888 surfaces) is mixed in by its alpha, source over, as DrawAlpha with
  // 255 and TBlendMode::Blend does.
  void Draw(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t index) const;
  // Mixes pattern `index` into `dest` at (x, y) with the constant `alpha` (0 transparent,
  // 255 as the picture is) and `mode`, clipped as Draw, and further to `clip` (destination
  // pixels; null: no further limit). Pictures with per-pixel alpha mix each pixel by its
  // alpha times `alpha` / 255; others by `alpha` alone, leaving out the key when
  // Transparent. With 255, TBlendMode::Blend and no clip a picture without alpha is drawn
  // exactly as Draw draws it (the keyed copy). Destinations of 16, 24 and 32 bits
  // (TDirectDrawSurface::DrawBlend); nothing happens where Draw does nothing.
  void DrawAlpha(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t index, uint8_t alpha,
                 TBlendMode mode, const TRect* clip = nullptr) const;

  // Finalise, then take the collection's initialised state. Makes no surfaces.
  void Initialize();
  // When initialised: clears the state and frees the patterns and surfaces.
  void Finalize();
  // Builds the surfaces and patterns from the picture (initialising the item first when
  // its collection is initialised). Raises EDirectDrawSurfaceError when a surface cannot
  // be made, EOutOfMemory "Out of memory" when what the item would hold (the picture's
  // decoded rows, its surfaces and a record per pattern) does not fit in what is left of
  // its collection's MemoryBudget, or the grid holds more than 2^31 - 1 patterns; checked
  // before anything is allocated, and the item is then left without surfaces and patterns.
  void Restore();

  // From another TPictureCollectionItem: finalises, copies the pattern, skip and
  // transparency settings and the picture (not the name), and restores when it was
  // initialised before. From another named item: the name only.
  void CopyFrom(TPersistent* source) override;

  // The patterns, in pattern order (items are TPictureCollectionItemPattern).
  const TCollection& Patterns() const { return patterns_; }
  // The surfaces made from the picture, in creation order (owned by the item).
  int32_t SurfaceCount() const { return static_cast<int32_t>(surfaces_.size()); }
  // The surface at `index`; nullptr out of range.
  TDirectDrawSurface* Surfaces(int32_t index) const;

  // Bytes counted against the collection's budget for what the last Restore built: the
  // picture's pixels as surfaces are copied from them, the surfaces and the pattern
  // records. 0 while the item holds no surfaces.
  int64_t MemoryUsed() const { return memoryUsed_; }

  // Replaces the picture by the picture file `fileName` (TPicture::LoadFromFile: the kind
  // by the extension, .bmp, .jpg, .png...; its errors, the item then keeping its picture
  // and patterns) and restores the item when it is initialised; the pattern, skip and
  // transparency settings stay. The file is remembered (FileName) and, while
  // FileWatching() is on (valdrune/window/FileWatch.h), watched: a change loads it again
  // between frames, keeping the item, so the sprites that show it show the new picture. A
  // file that fails then leaves the item as it was and shows its error once in the error
  // box, as "FILE: MESSAGE".
  void LoadFromFile(const std::string& fileName);
  // The file LoadFromFile last loaded the picture from; empty for pictures from archives.
  const std::string& FileName() const { return fileName_; }

 private:
  TSurfacePixelFormat SurfaceFormat() const;
  TDirectDrawSurface& CreatePatternSurface(const TRect& rect, TSurfacePixelFormat format);
  void AddPattern(const TRect& rect, TDirectDrawSurface* surface);
  void SetSurfaceKey(TDirectDrawSurface& surface) const;
  // Counts `bytes` against the collection's budget, or raises EOutOfMemory when they do
  // not fit in what is left of it.
  void Charge(int64_t bytes);
  void FreeSurfaces();

  friend class TPictureCollection;                   // frees taken items outside itself
  TPictureCollection* pictureCollection_ = nullptr;  // not owned
  std::unique_ptr<TPicture> picture_;
  TColor transparentColor_ = clBlack;
  bool initialized_ = false;
  TCollection patterns_;
  std::vector<std::unique_ptr<TDirectDrawSurface>> surfaces_;
  int64_t memoryUsed_ = 0;
  std::string fileName_;
  std::unique_ptr<TFileWatch> watch_;  // while the picture's file is watched
};

// The collection of an image list.
class TPictureCollection : public THashCollection {
 public:
  VD_CLASS(TPictureCollection)

  // `owner` is the image list holding the collection, or none.
  explicit TPictureCollection(TCustomDXImageList* owner = nullptr);
  // Finalises, then frees the items.
  ~TPictureCollection() override;

  // The item at `index`; EListError "List index out of bounds (%d)" out of range.
  TPictureCollectionItem* Items(int32_t index) const;
  // A new item at the end (owned by the collection).
  TPictureCollectionItem* Add() {
    return static_cast<TPictureCollectionItem*>(THashCollection::Add());
  }
  // The item IndexOf gives for `name` (case ignored); EPictureCollectionError
  // "Image '%s' not found" when there is none.
  TPictureCollectionItem* Find(const std::string& name) const;

  // Finalise, remember `dxdraw`, then initialise every item. Raises
  // EPictureCollectionError "%s cannot be initialized" (the class name) when `dxdraw`
  // is none or not initialised.
  void Initialize(TCustomDXDraw* dxdraw);
  // Finalises every item, then forgets the display (also when an item fails).
  void Finalize();
  // Restores every item in order.
  void Restore();
  // The display is set and initialised.
  bool Initialized() const;
  // The display the collection is initialised for (not owned), or nullptr.
  TCustomDXDraw* DXDraw() const { return dxdraw_; }

  // The image list holding the collection (not owned), or nullptr; GetOwner answers it.
  TCustomDXImageList* Owner() const { return owner_; }
  TPersistent* GetOwner() const override;

  // Replace all items by the contents of an image archive; initialise and restore
  // them at once when the collection is initialised. EFOpenError "Cannot open file %s"
  // when the file cannot be read; errors of the archive as its reader raises them. While
  // FileWatching() is on the archive is watched: when it changes, it is read again between
  // frames and its items are copied into those of the same name (CopyFrom), which stay, so
  // the sprites that show them show the new pictures; new names are added, items the
  // archive no longer has are kept. An archive that fails then changes nothing and shows its
  // error once in the error box, as "FILE: MESSAGE".
  void LoadFromFile(const std::string& fileName);
  // A new item named `name` at the end, its picture loaded from the picture file
  // `fileName` (TPictureCollectionItem::LoadFromFile, watched likewise), cut into patterns
  // of `patternWidth` x `patternHeight` pixels (0: the picture's size) and drawn without a
  // colour key (Transparent false: set it and TransparentColor for one); restored at once
  // when the collection is initialised. On an error (the file's) no item is added.
  TPictureCollectionItem* AddFromFile(const std::string& name, const std::string& fileName,
                                      int32_t patternWidth = 0, int32_t patternHeight = 0);
  // The same from a stream positioned at the archive's start.
  void LoadFromStream(TStream& stream);

  // 256 entries of 4 bytes, kept as an archive gave them; nothing reads them.
  std::array<uint8_t, 1024> ColorTable{};

  // The most bytes the items may hold together for drawing: the pixels of their
  // pictures as surfaces are copied from them (run-length pictures decoded, 4 bytes a
  // pixel for graphics other than DIBs), their surfaces and their pattern records. Each
  // item's Restore checks what it would add before it allocates anything and fails with
  // EOutOfMemory "Out of memory" past the budget, so that a few bytes of archive claiming
  // huge pictures cannot take the machine. Reading an archive allocates no more than the
  // archive holds (pixel rows must be present; run-length data stays compressed), except
  // JPEG and PNG pictures, which their readers decode at once, within what is left of the
  // budget when the load starts (TDecodeBudget); so the budget bounds a whole load of DIB
  // and BMP pictures. Pictures with per-pixel alpha take 4 bytes a pixel of surface
  // (ARGB8888) whatever the display. A lower value applies from the next Restore on.
  int64_t MemoryBudget = kDefaultMemoryBudget;
  // 512 MiB. A pixel costs at most 4 bytes of picture and 2 of surface on a 16-bit
  // display (the demo's), 4 on a 32-bit one, and a pattern record 56 bytes; so every
  // archive whose pictures hold up to 64 million pixels together (8192 x 8192) fits on a
  // 16-bit display, 48 million on a 32-bit one, with patterns of 8 x 8 pixels or more.
  // The demo's two archives need 0.5 MB.
  static constexpr int64_t kDefaultMemoryBudget = int64_t{512} << 20;
  // Bytes the items hold now against the budget (the sum of their MemoryUsed).
  int64_t MemoryUsed() const { return memoryUsed_; }

 private:
  friend class TPictureCollectionItem;  // keeps memoryUsed_

  // Reads the watched archive again into the items of the same names.
  void ReloadArchive();
  // While an archive loads into an initialised collection, each item is restored as the
  // next one joins (its properties are all read then), while its picture is still in the
  // cache.
  void Notify(TCollectionItem* item, bool added) override;
  // Restores the item read last, if any; a failure stops the early restores, and the
  // load then restores every item at its end as it would without them.
  void RestoreLoaded();
  // The items a load replaces leave at once and are freed as the new ones join, the old
  // memory taken again while it is in the cache; they no longer count against the budget.
  void TakeItems(std::vector<TCollectionItem*>& into) override;
  void FreeTakenItem(TCollectionItem* item) override;
  // Frees the replaced items not yet freed.
  void FreeReplaced();

  TCustomDXImageList* owner_;        // not owned
  TCustomDXDraw* dxdraw_ = nullptr;  // not owned
  int64_t memoryUsed_ = 0;
  std::unique_ptr<TFileWatch> archiveWatch_;  // while the archive is watched
  bool restoreWhileLoading_ = false;          // items are restored as they are read
  TCollectionItem* loadedLast_ = nullptr;     // read, not yet restored (not owned)
  std::vector<TCollectionItem*> replaced_;    // the items a load replaces (owned)
  size_t replacedFreed_ = 0;                  // how many of them are freed
};

// An image list component: a picture collection bound to a display, following it through
// the display's notifications.
class TCustomDXImageList : public TComponent, public IDXDrawNotify {
 public:
  VD_CLASS(TCustomDXImageList)

  // An empty list (its collection owned by it), bound to no display.
  explicit TCustomDXImageList(TComponent* owner);
  // Unbinds from the display and frees the collection.
  ~TCustomDXImageList() override;

  // The display the list is bound to (not owned), or nullptr.
  TCustomDXDraw* DXDraw() const { return dxdraw_; }
  // Unbinds from the previous display (finalising the collection when it was
  // initialised), then binds to `value`, which initialises and restores the collection
  // at once when `value` is initialised.
  void SetDXDraw(TCustomDXDraw* value);

  // The collection (owned by the list).
  TPictureCollection* Items() const { return items_.get(); }
  // Frees all items, then adds one copy (made with CopyFrom: names not copied) per item
  // of `value`.
  void SetItems(TPictureCollection* value);

  // Follows the display: initialise, restore, finalise the collection; unbind when the
  // display is being destroyed.
  void DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) override;
  // The bound display being removed unbinds it.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TCustomDXDraw* dxdraw_ = nullptr;  // not owned
  std::unique_ptr<TPictureCollection> items_;
};

// The image list with its published DXDraw and Items.
class TDXImageList : public TCustomDXImageList {
 public:
  VD_CLASS(TDXImageList)
  using TCustomDXImageList::TCustomDXImageList;
};

// Registers TDXImageList with the class registry, so that stored settings can create it
// by name (idempotent; done at start-up).
void RegisterDXImageListClasses();

}  // namespace vd
