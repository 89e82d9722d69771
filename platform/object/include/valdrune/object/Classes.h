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

[[noreturn]] void RaiseListIndexError(int64_t index);

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassInfo() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassInfo().Name; }
  bool InheritsFrom(const TClassInfo& info) const { return ClassInfo().InheritsFrom(info); }
};

class TReader;
class TWriter;

// What an object declares in DefineProperties: properties it stores itself, beside the
// published ones. Binary ones read and write a byte stream of their own.
class TFiler {
 public:
  virtual ~TFiler() = default;
  virtual void DefineProperty(const std::string& name, std::function<void(TReader&)> readData,
                              std::function<void(TWriter&)> writeData, bool hasData) = 0;
  virtual void DefineBinaryProperty(const std::string& name,
                                    std::function<void(TStream&)> readData,
                                    std::function<void(TStream&)> writeData, bool hasData) = 0;
};

class TPersistent : public TObject {
 public:
  VD_CLASS(TPersistent)

  // Makes this object a copy of `source`. The base asks `source` to copy itself into this
  // object (CopyTo); when neither knows the other it raises EConvertError
  // "Cannot assign a %s to a %s" (the source's class name, or "nil", then this class's).
  virtual void CopyFrom(TPersistent* source);
  // Declares the defined properties, in definition order; derived classes call the base
  // first.
  virtual void DefineProperties(TFiler&) {}
  // The object that holds this one (for a collection item, its collection).
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void CopyTo(TPersistent* dest);
  [[noreturn]] void AssignError(TPersistent* source);
};

enum TComponentStateFlag : uint32_t {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
};

enum class TOperation { opInsert, opRemove };

// A component is owned by its owner, which destroys it (last-inserted first) when it is
// destroyed itself. A component created without an owner belongs to its creator.
//
// Destruction order: the component marks itself destroying, tells the components that
// asked for it (FreeNotification), destroys the components it owns, and leaves its owner,
// which tells every component it owns (opRemove). A class whose owned components reach
// back into its derived part (a form and its controls) calls DestroyComponents() at the
// start of its own destructor, while that part still exists.
class TComponent : public TPersistent {
 public:
  VD_CLASS(TComponent)

  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  TPersistent* GetOwner() const override { return owner_; }

  const std::string& Name() const { return name_; }
  // Renames; raises EComponentError when the name is not a valid identifier ("'%s' is not a
  // valid component name") or another component of the same owner has it, ASCII case
  // ignored ("A component named %s already exists"). An empty name is allowed.
  virtual void SetName(const std::string& name);

  int32_t Tag = 0;

  uint32_t ComponentState() const { return state_; }
  void IncludeState(uint32_t flags) { state_ |= flags; }
  void ExcludeState(uint32_t flags) { state_ &= ~flags; }

  int32_t ComponentCount() const { return static_cast<int32_t>(components_.size()); }
  TComponent* Components(int32_t index) const;
  int32_t ComponentIndex() const;
  // The owned component of that name, ASCII case ignored, or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  // Takes `component` over from its previous owner (if any) and tells every owned
  // component about it (opInsert).
  void InsertComponent(TComponent* component);
  // Gives up ownership (the caller owns it now) and tells every owned component (opRemove).
  void RemoveComponent(TComponent* component);
  void DestroyComponents();
  // Marks the component (and everything it owns) as being destroyed.
  void Destroying();

  // Asks to be told (Notification opRemove) when `component` is destroyed, whoever owns it.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Told when a component is inserted into or removed from this component's owner (or one
  // that asked for FreeNotification is destroyed). The base passes it on to every owned
  // component.
  virtual void Notification(TComponent* component, TOperation operation);
  // The completion step after a stream read: clears csLoading. Called root first.
  virtual void Loaded();

  // Parent and children as the stream writes and reads them (controls on a form).
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent*) {}
  // The child components written after this one's properties. The base enumerates none.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

  // The program's top-level components, among which a root read from a stream gets a
  // unique name (the application registers its forms).
  static void AddGlobalComponent(TComponent* component);
  static void RemoveGlobalComponent(TComponent* component);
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

  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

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
  using TItemFactory = std::function<TCollectionItem*(TCollection&)>;
  template <class Item>
  static TItemFactory FactoryOf() {
    return [](TCollection& c) -> TCollectionItem* { return new Item(&c); };
  }

  // `itemClass` describes the items (the stream reads and writes their properties);
  // `factory` makes a new item inside the given collection.
  TCollection(const TClassInfo& itemClass, TItemFactory factory);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The item at `index`; EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int32_t index) const;
  // A new item at the end.
  TCollectionItem* Add();
  // Frees every item (last first).
  void Clear();
  // Frees the item at `index` (EListError when out of range).
  void Delete(int32_t index);
  const TClassInfo& ItemClass() const { return *itemClass_; }

  // Empties this collection and adds one item per item of `source`, each a copy made with
  // the new item's CopyFrom. Other sources: as TPersistent.
  void CopyFrom(TPersistent* source) override;

 protected:
  // Told after an item has joined (added) and before it leaves (!added).
  virtual void Notify(TCollectionItem*, bool /*added*/) {}

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  const TClassInfo* itemClass_;
  TItemFactory factory_;
  std::vector<TCollectionItem*> items_;  // owned
};

// A list whose indexed access is checked: EListError "List index out of bounds (%d)".
template <class T>
class TList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const T& Items(int32_t index) const {
    Check(index);
    return items_[static_cast<size_t>(index)];
  }
  T& Items(int32_t index) {
    Check(index);
    return items_[static_cast<size_t>(index)];
  }
  void Add(T v) { items_.push_back(std::move(v)); }
  void Insert(int32_t index, T v) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, std::move(v));
  }
  void Delete(int32_t index) {
    Check(index);
    items_.erase(items_.begin() + index);
  }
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
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }
  T& Last() { return Items(Count() - 1); }
  // Unchecked access for loops that stay inside 0..Count-1.
  T& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  const T& operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }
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
