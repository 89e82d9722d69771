#include "valdrune/images/PictureArchive.h"

#include <array>
#include <utility>

#include "valdrune/stream/Resource.h"
#include "valdrune/window/FileWatch.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// TPictureCollectionComponent

const TClassInfo& TPictureCollectionComponent::StaticClass() {
  using T = TPictureCollectionComponent;
  static const TClassInfo info =
      TClassBuilder<T>("TPictureCollectionComponent", &TComponent::StaticClass())
          .Object("List", &T::List)
          .Build();
  return info;
}

TPictureCollectionComponent::TPictureCollectionComponent(TComponent* owner)
    : TComponent(owner), own_(std::make_unique<TPictureCollection>()), list_(own_.get()) {}

TPictureCollectionComponent::TPictureCollectionComponent(TComponent* owner,
                                                         TPictureCollection& list)
    : TComponent(owner), list_(&list) {}

TPictureCollectionComponent::~TPictureCollectionComponent() = default;

void TPictureCollectionComponent::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "List.ColorTable",
      [this](TStream& data) {
        // Read whole before it is kept: a short table leaves the old one as it was.
        std::array<uint8_t, 1024> table;
        data.ReadBuffer(table.data(), static_cast<int64_t>(table.size()));
        list_->ColorTable = table;
      },
      nullptr, false);
}

// ---------------------------------------------------------------------------------------
// Reading

void TPictureCollection::LoadFromFile(const std::string& fileName) {
  // Opened first: a file that cannot be opened leaves the items as they are.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
  KeepWatching(archiveWatch_, fileName, [this] { ReloadArchive(); });
}

void TPictureCollection::ReloadArchive() {
  TPictureCollection fresh;
  fresh.MemoryBudget = MemoryBudget;
  {
    TFileStream file(archiveWatch_->Path(), fmOpenRead | fmShareDenyWrite);
    fresh.LoadFromStream(file);  // a bad archive fails here, before anything changes
  }
  CopyReloaded(*this, fresh);
}

void TPictureCollection::TakeItems(std::vector<TCollectionItem*>& into) {
  THashCollection::TakeItems(into);
  memoryUsed_ = 0;
}

void TPictureCollection::FreeTakenItem(TCollectionItem* item) {
  static_cast<TPictureCollectionItem*>(item)->pictureCollection_ = nullptr;
  THashCollection::FreeTakenItem(item);
}

void TPictureCollection::FreeReplaced() {
  while (replacedFreed_ < replaced_.size()) FreeTakenItem(replaced_[replacedFreed_++]);
  replaced_.clear();
  replacedFreed_ = 0;
}

void TPictureCollection::Notify(TCollectionItem* item, bool added) {
  THashCollection::Notify(item, added);
  // One old item goes for each new one, before the new one allocates its parts.
  if (added && replacedFreed_ < replaced_.size()) FreeTakenItem(replaced_[replacedFreed_++]);
  if (!restoreWhileLoading_) return;
  if (added) {
    RestoreLoaded();
    loadedLast_ = item;
  } else if (item == loadedLast_) {
    loadedLast_ = nullptr;
  }
}

void TPictureCollection::RestoreLoaded() {
  TCollectionItem* item = std::exchange(loadedLast_, nullptr);
  if (!item || !restoreWhileLoading_) return;
  try {
    // Initialised first, as the restore of the whole list does, also for an item without
    // a picture, which its own restore leaves alone.
    auto* picture = static_cast<TPictureCollectionItem*>(item);
    // Surfaces go to system memory when video memory is short: while the old items hold
    // some, one that might not fit in what is free waits for all of them to go. Surfaces
    // take at most 4 bytes a pixel and 3 bytes of row padding per pixel of the picture.
    const int64_t most = int64_t{8} * picture->Picture()->Width() * picture->Picture()->Height();
    if (replacedFreed_ < replaced_.size() && TDirectDrawSurface::VideoMemoryFree() < most)
      FreeReplaced();
    picture->Initialize();
    picture->Restore();
  } catch (...) {
    // Raised later, by the restore of every item once the whole archive is read, so that
    // the reader never wraps it and the items before it are restored as usual.
    restoreWhileLoading_ = false;
  }
}

void TPictureCollection::LoadFromStream(TStream& stream) {
  archiveWatch_.reset();  // the items no longer come from the file watched
  // The old items leave now, as Clear would free them, and are freed as the new ones join.
  FreeReplaced();
  TakeItems(replaced_);
  const bool initialized = Initialized();
  // Ends the early restores and frees what is left of the old items however the load ends.
  struct Loading {
    TPictureCollection& c;
    ~Loading() {
      c.restoreWhileLoading_ = false;
      c.loadedLast_ = nullptr;
      c.FreeReplaced();
    }
  } loading{*this};
  restoreWhileLoading_ = initialized;
  try {
    // The carrier goes with this block, also when the load fails; the collection stays.
    TPictureCollectionComponent carrier(nullptr, *this);
    // Pictures that expand as they are read (JPEG) stay within what the list may hold.
    TDecodeBudget budget(MemoryBudget - MemoryUsed());
    LoadComponentResource(stream, &carrier);
  } catch (...) {
    FreeReplaced();
    // A failed load leaves the items read so far without surfaces.
    if (initialized)
      for (int32_t i = 0; i < Count(); ++i) Items(i)->Finalize();
    throw;
  }
  FreeReplaced();  // before the last restores, which may need what they held
  RestoreLoaded();
  if (!initialized) return;
  if (!restoreWhileLoading_) {
    Initialize(DXDraw());
    Restore();
  }
}

// ---------------------------------------------------------------------------------------
// Writing

void SavePictureArchive(TStream& stream, const TPictureCollection& list,
                        std::string_view resourceName) {
  // The writer only reads the collection; its interface takes objects as they are read.
  TPictureCollectionComponent carrier(nullptr, const_cast<TPictureCollection&>(list));
  SaveComponentResource(stream, resourceName, &carrier);
}

void SavePictureArchiveToFile(const std::string& fileName, const TPictureCollection& list,
                              std::string_view resourceName) {
  // Built in memory first, so that a failing picture leaves no half-written file.
  TMemoryStream archive;
  SavePictureArchive(archive, list, resourceName);
  archive.SaveToFile(fileName);
}

}  // namespace vd
