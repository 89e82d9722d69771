// Classes: the object model that stored settings and archives are read into.
//
// - TObject: the root, with its class description (TypInfo.h).
// - TPersistent: objects that can be copied and streamed; CopyFrom and DefineProperties.
// - TComponent: an owner, a name, the owner's list of components (owned), removal notices
//   to the other components, and the "loaded" completion step after a stream read.
// - TCollection and TCollectionItem: items created at the end, freed by the collection.
// - TList: a list whose out-of-range access raises EListError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/core/Types.h"
#include "valdrune/object/Streams.h"
#include "valdrune/object/TypInfo.h"

namespace vd {

// Declares a class's description: put it first in the class's public section and define
// StaticClass() with a TClassBuilder table in the class's .cpp file.
#define VD_CLASS(T)                                                        \
  static const ::vd::TClassInfo& StaticClass();                            \
  const ::vd::TClassInfo& ClassInfo() const override { return StaticClass(); }

// Raises EListError "List index out of bounds (%d)" with `index`: the range check of the
// lists, the collections and the component list.
[[noreturn]] void RaiseListIndexError(int64_t index);

// The root of the object model: a virtual destructor and the object's class description.
class TObject {
 public:
  virtual ~TObject() = default;
  // TObject's own description: named "TObject", no parent, no properties.
  static const TClassInfo& StaticClass();
  // The description of the object's class: the nearest class that declares VD_CLASS.
  virtual const TClassInfo& ClassInfo() const { return StaticClass(); }
  // That description's name, e.g. "TComponent".
  const std::string& ClassName() const { return ClassInfo().Name; }
  // True when the object's class is `info` or derives from it (compared by address).
  bool InheritsFrom(const TClassInfo& info) const { return ClassInfo().InheritsFrom(info); }
};

class TReader;
class TWriter;

// What an object declares in DefineProperties: properties it stores itself, beside the
// published ones. Binary ones read and write a byte stream of their own. The component
// reader and writer are the filers; each uses only its own half of a definition.
class TFiler {
 public:
  virtual ~TFiler() = default;
  // A property stored under `name`: the writer writes the name and calls `writeData` when
  // `hasData`; the reader calls `readData` for an entry of that name (ASCII case ignored,
  // the first definition of the name only). An empty function leaves that side out.
  virtual void DefineProperty(const std::string& name, std::function<void(TReader&)> readData,
                              std::function<void(TWriter&)> writeData, bool hasData) = 0;
  // The same for a block of bytes: `writeData` fills an empty memory stream, `readData` gets
  // one holding the block, at position 0. A value that is not a block raises EReadError
  // "Invalid property value".
  virtual void DefineBinaryProperty(const std::string& name,
                                    std::function<void(TStream&)> readData,
                                    std::function<void(TStream&)> writeData, bool hasData) = 0;
};

// An object that can be copied (CopyFrom) and streamed: its published properties through
// its class description, the others through DefineProperties.
class TPersistent : public TObject {
 public:
  VD_CLASS(TPersistent)

  // Makes this object a copy of `source`. The base asks `source` to copy itself into this
  // object (CopyTo); when neither knows the other it raises EConvertError
  // "Cannot assign a %s to a %s" (the source's class name, or "nil", then this class's).
  virtual void CopyFrom(TPersistent* source);
  // Declares the defined properties, in definition order; derived classes call the base
  // first. The base declares none. The writer calls it once per object, the reader for
  // each entry that no published property takes.
  virtual void DefineProperties(TFiler&) {}
  // The object that holds this one (a component's owner, a collection item's collection);
  // nullptr in the base. Not owned by the caller.
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  // Copies this object into `dest`, for a class that knows how to fill another one; the
  // base raises the EConvertError of CopyFrom.
  virtual void CopyTo(TPersistent* dest);
  // Raises EConvertError "Cannot assign a %s to a %s" (`source`'s class name or "nil",
  // then this object's).
  [[noreturn]] void AssignError(TPersistent* source);
};

// The bits of TComponent::ComponentState().
enum TComponentStateFlag : uint32_t {
  csLoading = 1,     // from the reader's start on it until Loaded() (kept if the read fails)
  csReading = 2,     // from the reader's start on it until the whole root is read
  csWriting = 4,     // while the writer writes it
  csDestroying = 8,  // set by Destroying(), never cleared
};

// What a Notification reports: a component joined an owner (opInsert), or is leaving one or
// being destroyed (opRemove).
enum class TOperation { opInsert, opRemove };

// A component is owned by its owner, which destroys it (last-inserted first) when it is
// destroyed itself. A component created without an owner belongs to its creator.
//
// Destruction order: the component marks itself destroying, tells the components linked to
// it by FreeNotification, destroys the components it owns, leaves its owner, which tells
// every component it owns (opRemove), and leaves the global list. A class whose owned
// components reach back into its derived part (a form and its controls) calls
// DestroyComponents() at the start of its own destructor, while that part still exists
// (after Destroying(), as the forms do, for the notices to see csDestroying).
class TComponent : public TPersistent {
 public:
  VD_CLASS(TComponent)

  // Joins `owner` (InsertComponent: it owns the new component from now on); with nullptr
  // the caller owns it. The opInsert notices come while only the TComponent part exists.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The component that owns and will destroy this one, or nullptr.
  TComponent* Owner() const { return owner_; }
  TPersistent* GetOwner() const override { return owner_; }

  // "" when unnamed. The stream writes it in the component's record, not as a property.
  const std::string& Name() const { return name_; }
  // Renames; raises EComponentError when the name is not a valid identifier ("'%s' is not a
  // valid component name") or another component of the same owner has it, ASCII case
  // ignored ("A component named %s already exists"). An empty name is allowed.
  virtual void SetName(const std::string& name);

  // A number for the program's own use; the engine only keeps and streams it (default 0).
  int32_t Tag = 0;

  // The TComponentStateFlag bits set now; Include/ExcludeState set and clear bits (the
  // stream reader and writer do so).
  uint32_t ComponentState() const { return state_; }
  void IncludeState(uint32_t flags) { state_ |= flags; }
  void ExcludeState(uint32_t flags) { state_ &= ~flags; }

  // The owned components in insertion order: Components(i) for 0..ComponentCount()-1,
  // else EListError "List index out of bounds (%d)".
  int32_t ComponentCount() const { return static_cast<int32_t>(components_.size()); }
  TComponent* Components(int32_t index) const;
  // This component's position among its owner's components, or -1 without an owner.
  int32_t ComponentIndex() const;
  // The owned component of that name, ASCII case ignored, or nullptr (also for ""); the
  // components these own are not searched.
  TComponent* FindComponent(std::string_view name) const;

  // Takes `component` (not null) over from its previous owner (if any) and tells this
  // component and every owned one, the new one too (opInsert); nothing when already owned.
  // An owned one of the same name raises EComponentError "A component named %s already
  // exists" before anything changes.
  void InsertComponent(TComponent* component);
  // Gives up ownership (the caller owns it now), first telling this component and every
  // owned one, `component` too (opRemove); nothing when `component` is not owned here.
  void RemoveComponent(TComponent* component);
  // Destroys every owned component, last-inserted first, telling this component and the
  // remaining owned ones before each goes (opRemove). It does not set csDestroying: call
  // Destroying() first for that.
  void DestroyComponents();
  // Marks the component (and everything it owns) as being destroyed (csDestroying).
  void Destroying();

  // Asks to be told (Notification opRemove) when `component` is destroyed, whoever owns it;
  // the link goes both ways. nullptr and this are ignored. The link ends with either's
  // destruction, with RemoveFreeNotification, or when this one's base Notification gets
  // opRemove for `component` (a mere removal from an owner too).
  void FreeNotification(TComponent* component);
  // Ends that link, both ways; nothing when there is none.
  void RemoveFreeNotification(TComponent* component);

  // Told when a component is inserted into or removed from this component or an owner
  // above it, or when a component linked by FreeNotification is destroyed (then only its
  // TComponent part is left: see csDestroying). The base ends any FreeNotification link to
  // a component removed and passes the notice on to every owned component.
  virtual void Notification(TComponent* component, TOperation operation);
  // The completion step after a stream read: clears csLoading. Called on every component
  // read, root first, once component references are resolved.
  virtual void Loaded();

  // Parent and children as the stream writes and reads them (controls on a form): one that
  // HasParent is written among its parent's children (a form's GetChildren skips it); the
  // reader gives each component read the one whose record it is nested in (or the root) as
  // parent. The base has none and ignores SetParentComponent.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}
  // Calls `proc` on each child component to write after this one's properties, `root` the
  // root being written. The base enumerates none.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

  // The program's top-level components, among which a root read from a stream gets a
  // unique name (the application registers its forms). The list does not own them; Add
  // keeps one entry per component, and a component leaves it when destroyed.
  static void AddGlobalComponent(TComponent* component);
  static void RemoveGlobalComponent(TComponent* component);
  // The first registered one of that name, ASCII case ignored ("" finds an unnamed one), or
  // nullptr.
  static TComponent* FindGlobalComponent(std::string_view name);

 private:
  TComponent* owner_ = nullptr;
  std::string name_;
  uint32_t state_ = 0;
  std::vector<TComponent*> components_;  // owned
  std::vector<TComponent*> freeNotifies_;
};

class TCollection;

// An item of a collection. It joins its collection (at the end) when it is constructed
// and leaves it when it is destroyed; the collection destroys the items it holds.
class TCollectionItem : public TPersistent {
 public:
  VD_CLASS(TCollectionItem)

  // Joins `collection` at the end (which then owns it); with nullptr it stands alone and
  // the caller owns it.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  // The collection holding (and owning) the item, or nullptr.
  TCollection* Collection() const { return collection_; }
  // The item's position, or -1 outside a collection.
  int32_t Index() const;
  TPersistent* GetOwner() const override;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

// An ordered collection of items of one class: items by position 0 to Count - 1, created
// at the end, freed by the collection.
class TCollection : public TPersistent {
 public:
  VD_CLASS(TCollection)
  // Makes a new item that joins the given collection (its constructor does so).
  using TItemFactory = std::function<TCollectionItem*(TCollection&)>;
  // The factory that makes `new Item(&collection)`.
  template <class Item>
  static TItemFactory FactoryOf() {
    return [](TCollection& c) -> TCollectionItem* { return new Item(&c); };
  }

  // `itemClass` is stored only (ItemClass); it is kept by address and must outlive the
  // collection. `factory` makes each new item (Add, the stream reader, CopyFrom).
  TCollection(const TClassInfo& itemClass, TItemFactory factory);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  // The number of items; Items(i) is valid for 0..Count()-1.
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The item at `index`; EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int32_t index) const;
  // A new item at the end, made by the factory; the collection owns it.
  TCollectionItem* Add();
  // Frees every item (last first).
  void Clear();
  // Frees the item at `index`; EListError "List index out of bounds (%d)" outside
  // 0..Count-1.
  void Delete(int32_t index);
  // The item description given to the constructor.
  const TClassInfo& ItemClass() const { return *itemClass_; }

  // Empties this collection and adds one item per item of `source`, each a copy made with
  // the new item's CopyFrom; copying from itself does nothing. Other sources: as
  // TPersistent.
  void CopyFrom(TPersistent* source) override;

 protected:
  // Told after an item has joined (added) and before it leaves (!added). Items join from
  // their constructor and leave from their destructor, so only the TCollectionItem part of
  // the item exists then.
  virtual void Notify(TCollectionItem*, bool /*added*/) {}
  // Moves every item into `into` (replacing its contents) without freeing them or telling
  // Notify: the collection is then empty and the caller owns them, to free each with
  // FreeTakenItem when it suits (a reload frees the old items as the new ones come in, so
  // that their memory is reused while it is in the cache).
  virtual void TakeItems(std::vector<TCollectionItem*>& into);
  // Frees an item TakeItems gave out, as an item of no collection.
  virtual void FreeTakenItem(TCollectionItem* item);

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  const TClassInfo* itemClass_;
  TItemFactory factory_;
  std::vector<TCollectionItem*> items_;  // owned
};

// A list whose indexed access is checked: EListError "List index out of bounds (%d)". It
// holds values: a list of pointers owns nothing they point to.
template <class T>
class TList {
 public:
  // The number of entries; Items(i) is valid for 0..Count()-1.
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The entry at `index`; EListError outside 0..Count()-1.
  const T& Items(int32_t index) const {
    Check(index);
    return items_[static_cast<size_t>(index)];
  }
  T& Items(int32_t index) {
    Check(index);
    return items_[static_cast<size_t>(index)];
  }
  // Appends `v`.
  void Add(T v) { items_.push_back(std::move(v)); }
  // Puts `v` at `index`, 0..Count() (Count() appends); EListError outside that.
  void Insert(int32_t index, T v) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, std::move(v));
  }
  // Removes the entry at `index`, moving the later ones down; EListError outside
  // 0..Count()-1.
  void Delete(int32_t index) {
    Check(index);
    items_.erase(items_.begin() + index);
  }
  // The position of the first entry equal (==) to `v`, or -1.
  int32_t IndexOf(const T& v) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == v) return static_cast<int32_t>(i);
    return -1;
  }
  // Removes the first entry equal to `v`; answers its former index or -1.
  int32_t Remove(const T& v) {
    int32_t i = IndexOf(v);
    if (i >= 0) items_.erase(items_.begin() + i);
    return i;
  }
  // Removes every entry.
  void Clear() { items_.clear(); }
  // True when Count() is 0.
  bool Empty() const { return items_.empty(); }
  // The last entry; EListError "List index out of bounds (-1)" when empty.
  T& Last() { return Items(Count() - 1); }
  // Unchecked access for loops that stay inside 0..Count-1.
  T& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  const T& operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }
  // The entries in order, for range-for; Add, Insert and Delete invalidate the iterators.
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void Check(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
  }
  std::vector<T> items_;
};

}  // namespace vd
