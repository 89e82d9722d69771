// PictureArchive: image archives, the files that hold the complete contents of an image
// list. An archive is a resource header followed by the component stream of a carrier
// component, TPictureCollectionComponent, whose published List is the list's collection:
//
//   FF 0A 00, NAME 00, 30 10, data size, "TPF0",
//   "TPictureCollectionComponent", "" (no name),
//   List = Collection of items, each with Name (when not empty), PatternHeight,
//   PatternWidth, Picture.Data (when the picture holds a graphic: the class name, then
//   the graphic's data; "TDIB" pictures hold their stored form), SkipHeight, SkipWidth
//   (when not 0), SystemMemory, Transparent, TransparentColor (a colour identifier when
//   the colour has one, otherwise an integer); then two zero bytes.
//
// TPictureCollection::LoadFromFile and LoadFromStream (declared with the collection) read
// archives; SavePictureArchive writes them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "valdrune/images/DXDraws.h"
#include "valdrune/object/Classes.h"
#include "valdrune/object/Streams.h"

namespace vd {

// The carrier of an image archive. Published: Name (never stored), Tag (default 0) and
// List (always written). The reader also accepts the entry "List.ColorTable" (Binary, at
// least 1024 bytes), whose first 1024 bytes become the collection's ColorTable; it is
// never written.
class TPictureCollectionComponent : public TComponent {
 public:
  VD_CLASS(TPictureCollectionComponent)

  // A carrier with an empty collection of its own.
  explicit TPictureCollectionComponent(TComponent* owner);
  // A carrier whose List is `list` (not owned: it must outlive the carrier, which never
  // frees it).
  TPictureCollectionComponent(TComponent* owner, TPictureCollection& list);
  ~TPictureCollectionComponent() override;

  // The collection being read or written (never null).
  TPictureCollection* List() const { return list_; }

  void DefineProperties(TFiler& filer) override;

 private:
  std::unique_ptr<TPictureCollection> own_;
  TPictureCollection* list_;
};

// Writes an image archive of `list` at the stream's position: the resource header for
// `resourceName` (upper-cased, cut to 63 characters), then the carrier's component
// stream. The stream is left just after the archive. Raises EWriteError when the stream
// refuses the bytes.
void SavePictureArchive(TStream& stream, const TPictureCollection& list,
                        std::string_view resourceName);
// The same into a new file `fileName` (replaced when it exists). Raises EFCreateError
// "Cannot create file %s" when it cannot be created.
void SavePictureArchiveToFile(const std::string& fileName, const TPictureCollection& list,
                              std::string_view resourceName);

}  // namespace vd
