#include "valdrune/object/Classes.h"

#include <algorithm>
#include <iterator>

namespace vd {

void RaiseListIndexError(int64_t index) {
  throw EListError(Format(msg::ListIndexError, {static_cast<long long>(index)}));
}

const TClassInfo& ClassInfoOf(const TPersistent& obj) { return obj.ClassInfo(); }

// ---------------------------------------------------------------------------------------
// TObject, TPersistent

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo i;
    i.Name = "TObject";
    return i;
  }();
  return info;
}

const TClassInfo& TPersistent::StaticClass() {
  // Asking for the parent's description here builds it first, whatever order the source files are
  // initialized in.
  static const TClassInfo info =
      TClassBuilder<TPersistent>("TPersistent", &TObject::StaticClass()).Build();
  return info;
}

void TPersistent::CopyFrom(TPersistent* source) {
  if (source)
    source->CopyTo(this);
  else
    AssignError(nullptr);
}

// Reached when the source has no conversion of its own. Raising on `dest` makes its class the
// target named in the message.
void TPersistent::CopyTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  std::string from = source ? source->ClassName() : std::string("nil");
  throw EConvertError(Format(msg::AssignError, {from, ClassName()}));
}

// ---------------------------------------------------------------------------------------
// TComponent

const TClassInfo& TComponent::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TComponent>("TComponent", &TPersistent::StaticClass())
          .Str("Name", &TComponent::Name, &TComponent::SetName)
          .Stored(false)
          .Int("Tag", &TComponent::Tag)
          .Default(0)
          .Build();
  return info;
}

// The name is still empty here, so InsertComponent has no duplicate to find. The owner's opInsert
// goes out while only the TComponent part of this object exists.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell those who asked; each answer may remove itself from the list.
  while (!freeNotifies_.empty()) {
    // The link is taken out of both lists before the notice goes out, so `c` no longer refers to
    // this object and the loop moves on to the next entry.
    TComponent* c = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
  // Without this, FindGlobalComponent could go on to read the name of a destroyed component.
  RemoveGlobalComponent(this);
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty()) {
    if (!IsValidIdent(name)) throw EComponentError(Format(msg::InvalidName, {name}));
    if (owner_) {
      TComponent* other = owner_->FindComponent(name);
      // FindComponent ignores case, so renaming Edit1 to EDIT1 finds this very component, which is
      // no clash.
      if (other && other != this) throw EComponentError(Format(msg::DuplicateName, {name}));
    }
  }
  name_ = name;
}

TComponent* TComponent::Components(int32_t index) const {
  if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
  return components_[static_cast<size_t>(index)];
}

int32_t TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components store an empty name, so an empty query would otherwise match the first of
  // them.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_ == this) return;
  // The check comes before the old owner lets go: a name clash raises with the previous ownership
  // intact.
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError(Format(msg::DuplicateName, {component->name_}));
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  // The component is still in the list at this point, so the base Notification passes the notice
  // to it as well as to its siblings.
  Notification(component, TOperation::opRemove);
  // The notice may have changed the list; look again.
  it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // The list is read afresh on each round because notices and destructors may change it. Clearing
  // `owner_` before the delete keeps the component's destructor from calling RemoveComponent on
  // this owner again.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    // The owner still tells the others that this one goes.
    Notification(c, TOperation::opRemove);
    delete c;
  }
}

void TComponent::Destroying() {
  // The flag is set before descending, and a component already marked is not walked again.
  if (state_ & csDestroying) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

// The link is entered on both sides, so whichever component is destroyed first can tell the other
// and remove itself from its list. Repeated requests leave one entry per side.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  auto& theirs = component->freeNotifies_;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                      freeNotifies_.end());
  if (component) {
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
  }
}

// A removal also ends the free-notice link between the two components, in both directions, before
// the notice is passed on to the owned ones.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  // A notice may destroy or add components: walk a copy, skipping those gone meanwhile.
  std::vector<TComponent*> list = components_;
  // Membership is tested by pointer value before `c` is used, since the copy may still hold a
  // component that an earlier notice destroyed.
  for (TComponent* c : list)
    if (std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(component, operation);
}

void TComponent::Loaded() { state_ &= ~csLoading; }

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

namespace {
std::vector<TComponent*>& Globals() {
  static std::vector<TComponent*> list;
  return list;
}
}  // namespace

void TComponent::AddGlobalComponent(TComponent* component) {
  auto& g = Globals();
  if (std::find(g.begin(), g.end(), component) == g.end()) g.push_back(component);
}

void TComponent::RemoveGlobalComponent(TComponent* component) {
  auto& g = Globals();
  g.erase(std::remove(g.begin(), g.end(), component), g.end());
}

TComponent* TComponent::FindGlobalComponent(std::string_view name) {
  for (TComponent* c : Globals())
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// TCollectionItem, TCollection

const TClassInfo& TCollectionItem::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCollectionItem>("TCollectionItem", &TPersistent::StaticClass()).Build();
  return info;
}

// The collection's Notify runs from here, before any derived part of the item is constructed.
TCollectionItem::TCollectionItem(TCollection* collection) {
  if (collection) collection->InsertItem(this);
}

// The derived part of the item is already gone when Notify hears of the removal from here.
TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

int32_t TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

const TClassInfo& TCollection::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCollection>("TCollection", &TPersistent::StaticClass()).Build();
  return info;
}

TCollection::TCollection(const TClassInfo& itemClass, TItemFactory factory)
    : itemClass_(&itemClass), factory_(std::move(factory)) {}

// Notices sent from here reach TCollection's own Notify, not an override, because the derived part
// no longer exists.
TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Items(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

// The list is not touched here: the item's constructor joins the collection it is given.
TCollectionItem* TCollection::Add() { return factory_(*this); }

// Each delete runs the item's destructor, which calls RemoveItem and shortens the list; that is
// what ends the loop.
void TCollection::Clear() {
  while (!items_.empty()) delete items_.back();
}

void TCollection::Delete(int32_t index) { delete Items(index); }

void TCollection::TakeItems(std::vector<TCollectionItem*>& into) {
  // Copied, not swapped: the collection keeps its capacity for the items that follow.
  into.assign(items_.begin(), items_.end());
  items_.clear();
}

void TCollection::FreeTakenItem(TCollectionItem* item) {
  item->collection_ = nullptr;
  delete item;
}

void TCollection::CopyFrom(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) return TPersistent::CopyFrom(source);
  // Copying from itself must stop here, as Clear would free the very items to be copied.
  if (other == this) return;
  Clear();
  for (TCollectionItem* item : other->items_) Add()->CopyFrom(item);
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  Notify(item, true);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // The item is still in the list during the notice, so its Index() is valid there.
  Notify(item, false);
  // Clear frees from the end: searching from there keeps it linear.
  auto it = std::find(items_.rbegin(), items_.rend(), item);
  // A reverse iterator's base() lies one element after the one it refers to. With three items and
  // `it` at the last, it.base() is the end and std::next(it).base() is the last item, the one to
  // erase.
  if (it != items_.rend()) items_.erase(std::next(it).base());
  item->collection_ = nullptr;
}

}  // namespace vd
