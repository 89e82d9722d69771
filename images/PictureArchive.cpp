#include "valdrune/images/PictureArchive.h"

#include <array>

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

void TPictureCollection::LoadFromStream(TStream& stream) {
  archiveWatch_.reset();  // the items no longer come from the file watched
  Clear();
  {
    // The carrier goes with this block, also when the load fails; the collection stays.
    TPictureCollectionComponent carrier(nullptr, *this);
    // Pictures that expand as they are read (JPEG) stay within what the list may hold.
    TDecodeBudget budget(MemoryBudget - MemoryUsed());
    LoadComponentResource(stream, &carrier);
  }
  if (Initialized()) {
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
