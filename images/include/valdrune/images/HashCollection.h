// HashCollection: an ordered collection whose items carry a name and are found by it
// through a 256-slot hash table of chains. The image list and the sound list derive
// from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/object/Classes.h"

namespace vd {

class THashCollection;

// A named item. It files itself in its collection's chains when it is created (under
// the empty name, chain 0) and unfiles itself when it is destroyed.
class THashCollectionItem : public TCollectionItem {
 public:
  VD_CLASS(THashCollectionItem)

  // Joins `collection` at the end (owned by it when given) and files itself there when it is
  // a THashCollection; in any other collection, or none, the name is only stored.
  explicit THashCollectionItem(TCollection* collection);
  ~THashCollectionItem() override;

  // The item's name: any text, "" at first; the stored "Name" property (written when not
  // empty).
  const std::string& Name() const { return name_; }
  // Re-files the item under its new name (at the head of that name's chain); nothing
  // happens when `value` equals the current name exactly (case-sensitive).
  void SetName(const std::string& value);
  // True when the name is not empty (only then is it stored).
  bool HasName() const { return !name_.empty(); }

  // The chain slot (0..255) the item was last filed under; 0 outside a named collection.
  int32_t Bucket() const { return bucket_; }
  // The item's position in its collection (kept equal to Index()); -1 outside a named
  // collection.
  int32_t CachedIndex() const { return cachedIndex_; }
  // The item's neighbours in its chain, which runs from the newest filed (the head) to the
  // oldest: the newer one and the older one; nullptr at the ends and outside a named
  // collection.
  THashCollectionItem* PrevInBucket() const { return prev_; }
  THashCollectionItem* NextInBucket() const { return next_; }

  // From another named item: copies the name only (SetName). Derived items copy more.
  // Other sources as TPersistent::CopyFrom (EConvertError "Cannot assign a %s to a %s").
  void CopyFrom(TPersistent* source) override;

 private:
  friend class THashCollection;
  void Link();
  void Unlink();

  THashCollection* hashCollection_ = nullptr;  // not owned; none outside a named collection
  int32_t bucket_ = 0;
  int32_t cachedIndex_ = -1;
  std::string name_;
  THashCollectionItem* prev_ = nullptr;
  THashCollectionItem* next_ = nullptr;
};

// The collection: items by position as TCollection gives them, and by name.
class THashCollection : public TCollection {
 public:
  VD_CLASS(THashCollection)

  // As TCollection's; `factory` must make THashCollectionItems (or classes derived from it).
  THashCollection(const TClassInfo& itemClass, TItemFactory factory);
  // Frees the items while the chains they unlink from still exist.
  ~THashCollection() override;

  // The position of the item whose name equals `name` without regard to case
  // (Windows-1252 rules), the most recently named one first among equals; -1 when none.
  int32_t IndexOf(std::string_view name) const;
  // Where a list read again from its file puts the item it read at `position` under
  // `name`: the item at that position when it has the name (case ignored), else the one
  // IndexOf gives, else a new item at the end given the name (owned by the collection).
  THashCollectionItem* ItemToReload(int32_t position, const std::string& name);
  // Copies every item of `fresh` (a list of the same kind, read again from the file this
  // one came from) into the item ItemToReload gives for it, which is restored when `into`
  // is initialised and the item is not: the items stay, so what shows them shows the new
  // content. For lists whose items have CopyFrom and Restore, such as image and sound lists.
  template <class TList>
  static void CopyReloaded(TList& into, TList& fresh) {
    for (int32_t i = 0; i < fresh.Count(); ++i) {
      auto* source = fresh.Items(i);
      auto* target = static_cast<decltype(source)>(into.ItemToReload(i, source->Name()));
      target->CopyFrom(source);
      if (into.Initialized() && !target->Initialized()) target->Restore();
    }
  }

  // The head of the chain in `slot` (its low 8 bits: 0..255), or nullptr when it is empty.
  THashCollectionItem* HashTable(int32_t slot) const {
    return hashTable_[static_cast<size_t>(slot & 0xFF)];
  }

  // The chain slot of a name: (length x 16 + first + second-to-last lower-cased
  // character, the two characters only for names of two or more) mod 256.
  static int32_t NameHash(std::string_view name);

 protected:
  // As TCollection's; the chains are emptied with the list, and a taken item is freed
  // without unfiling itself.
  void TakeItems(std::vector<TCollectionItem*>& into) override;
  void FreeTakenItem(TCollectionItem* item) override;

 private:
  friend class THashCollectionItem;
  std::array<THashCollectionItem*, 256> hashTable_{};
};

}  // namespace vd
