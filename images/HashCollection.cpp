#include "valdrune/images/HashCollection.h"

namespace vd {

const TClassInfo& THashCollectionItem::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<THashCollectionItem>("THashCollectionItem", &TCollectionItem::StaticClass())
          .Str("Name", &THashCollectionItem::Name, &THashCollectionItem::SetName)
          .Stored(&THashCollectionItem::HasName)
          .Build();
  return info;
}

THashCollectionItem::THashCollectionItem(TCollection* collection)
    : TCollectionItem(collection), hashCollection_(dynamic_cast<THashCollection*>(collection)) {
  // The base has already put the item at the end of the collection.
  if (hashCollection_) {
    cachedIndex_ = hashCollection_->Count() - 1;
    Link();
  }
}

THashCollectionItem::~THashCollectionItem() {
  if (!hashCollection_) return;
  // The items after this one move up by one once it has left.
  for (int32_t i = cachedIndex_ + 1; i < hashCollection_->Count(); ++i)
    static_cast<THashCollectionItem*>(hashCollection_->Items(i))->cachedIndex_--;
  Unlink();
}

void THashCollectionItem::Link() {
  bucket_ = THashCollection::NameHash(name_);
  THashCollectionItem*& head = hashCollection_->hashTable_[static_cast<size_t>(bucket_)];
  prev_ = nullptr;
  next_ = head;
  if (head) head->prev_ = this;
  head = this;
}

void THashCollectionItem::Unlink() {
  if (prev_)
    prev_->next_ = next_;
  else
    hashCollection_->hashTable_[static_cast<size_t>(bucket_)] = next_;
  if (next_) next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

void THashCollectionItem::SetName(const std::string& value) {
  // The comparison is exact, so a change of case alone is still stored and relinked.
  if (value == name_) return;
  if (hashCollection_) Unlink();
  name_ = value;
  if (hashCollection_) Link();
}

void THashCollectionItem::CopyFrom(TPersistent* source) {
  if (auto* other = dynamic_cast<THashCollectionItem*>(source)) {
    SetName(other->Name());
    return;
  }
  TCollectionItem::CopyFrom(source);
}

const TClassInfo& THashCollection::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<THashCollection>("THashCollection", &TCollection::StaticClass()).Build();
  return info;
}

THashCollection::THashCollection(const TClassInfo& itemClass, TItemFactory factory)
    : TCollection(itemClass, std::move(factory)) {}

THashCollection::~THashCollection() {
  // Items unlink from hashTable_ as they die, so they must go while the table still exists, before
  // the base destructor runs.
  Clear();
}

void THashCollection::TakeItems(std::vector<TCollectionItem*>& into) {
  TCollection::TakeItems(into);
  hashTable_.fill(nullptr);
}

void THashCollection::FreeTakenItem(TCollectionItem* item) {
  // Its chain is gone: it leaves as an item of no named collection.
  static_cast<THashCollectionItem*>(item)->hashCollection_ = nullptr;
  TCollection::FreeTakenItem(item);
}

int32_t THashCollection::NameHash(std::string_view name) {
  // Lower-casing puts names that differ only in case in one bucket; "Ab" gives 2 x 16 + 97 + 97 =
  // 226.
  const std::string lower = AnsiLowerCase(name);
  // Unsigned arithmetic: only the low 8 bits matter, whatever the length.
  uint64_t h = static_cast<uint64_t>(lower.size()) * 16u;
  if (lower.size() >= 2)
    h += static_cast<unsigned char>(lower[0]) + static_cast<unsigned char>(lower[lower.size() - 2]);
  return static_cast<int32_t>(h % 256u);
}

THashCollectionItem* THashCollection::ItemToReload(int32_t position, const std::string& name) {
  if (position >= 0 && position < Count()) {
    auto* at = static_cast<THashCollectionItem*>(TCollection::Items(position));
    if (AnsiSameText(at->Name(), name)) return at;
  }
  if (const int32_t found = IndexOf(name); found >= 0)
    return static_cast<THashCollectionItem*>(TCollection::Items(found));
  auto* item = static_cast<THashCollectionItem*>(Add());
  item->SetName(name);
  return item;
}

int32_t THashCollection::IndexOf(std::string_view name) const {
  // Link inserts at the head, so among equal names the one linked last is found, not the lowest
  // index.
  for (const THashCollectionItem* item = hashTable_[static_cast<size_t>(NameHash(name))]; item;
       item = item->next_)
    if (AnsiSameText(item->name_, name)) return item->cachedIndex_;
  return -1;
}

}  // namespace vd
