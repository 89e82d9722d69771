// TypInfo: the class registry that the component stream reader and writer work from.
//
// Each streamable class describes itself once, in a short declarative table beside the
// class (see TClassBuilder): its published properties in declaration order (name, kind,
// enumeration or set member names, declared default, stored rule, getter and setter), the
// name table of integer types that have one (the colour names), its published methods
// (event handlers that stored settings bind by name), its published component fields
// (which the reader fills with the children it creates) and, for components, a factory.
// Defined (custom-stored) properties are not in the table: an object declares them in
// its virtual DefineProperties, base classes first, which gives the definition order.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/core/Types.h"

namespace vd {

class TObject;
class TPersistent;
class TComponent;
class TClassInfo;

// The kind of a published property, which chooses its accessors in TPropInfo and how its
// value is streamed. Enumeration also covers Boolean; Class covers sub-objects, collections
// and component references; Method is an event.
enum class TTypeKind { Integer, Char, Enumeration, Float, String, Set, Class, Method, Variant };

// A name table of an integer type: identifier and value pairs (the colour names).
struct TIdentMapEntry {
  int64_t Value;     // the integer
  const char* Name;  // its identifier; not owned (a literal)
};
using TIdentMap = std::vector<TIdentMapEntry>;
// Looks `ident` up, ASCII case ignored; false when it is not in the table. Sets `value` to
// the first match's, else leaves it.
bool IdentToInt(const TIdentMap& map, std::string_view ident, int64_t& value);
// The first identifier whose value is `value`, or nullptr.
const char* IntToIdent(const TIdentMap& map, int64_t value);

// The value of a variant property.
struct TVariant {
  // What the value is; Empty (unassigned) is streamed as nil and not written as a property.
  enum class Kind { Empty, Null, Int, Float, String, Bool, Currency, Date };
  Kind kind = Kind::Empty;  // which field below holds the value
  int64_t Int = 0;        // Int, Bool (0/1), Currency (amount x 10000)
  double Float = 0;       // Float, Date (the stream's double, passed through)
  std::string Str;        // String
  // Equal when every field is, the ones the kind does not use too.
  friend bool operator==(const TVariant&, const TVariant&) = default;
};

// One published property. Only the accessors of its kind are set; a property without a
// setter is read-only and never written (object properties holding a sub-object or a
// collection have no setter: the reader reads into the object they hold).
struct TPropInfo {
  std::string Name;  // as streamed; lookups ignore ASCII case
  TTypeKind Kind = TTypeKind::Integer;  // which accessors are set
  // Enumeration: the value is the index of its name; Set: bit i stands for member i (< 64).
  std::vector<std::string> Members;    // enumeration (Boolean: False, True) and set members
  const TIdentMap* Idents = nullptr;   // Integer: names written and read for values; not owned
  // Integer, Char, Enumeration, Set: a value equal to it is not written. Other kinds skip
  // their zero or empty value instead and ignore it.
  std::optional<int64_t> Default;      // ordinal or set default; none = "no default"
  std::function<bool(const TPersistent&)> StoredFn;  // answering false: not written; empty: written
  // Class kind: the declared class, looked up when asked (a class may refer to itself);
  // PropClass() is nullptr without one.
  const TClassInfo& (*PropClassFn)() = nullptr;
  const TClassInfo* PropClass() const { return PropClassFn ? &PropClassFn() : nullptr; }

  // The accessors, each pair for its kinds; a getter answers the value of the given object,
  // a setter assigns it. Ordinals: the integer, the char, the member index, the set bits.
  std::function<int64_t(const TPersistent&)> GetOrd;  // Integer, Char, Enumeration, Set
  std::function<void(TPersistent&, int64_t)> SetOrd;
  std::function<double(const TPersistent&)> GetFloat;  // Float, converted to double
  std::function<void(TPersistent&, double)> SetFloat;
  std::function<std::string(const TPersistent&)> GetStr;  // String
  std::function<void(TPersistent&, const std::string&)> SetStr;
  // Class: the held or referred-to object, or nullptr; never owned by the caller.
  std::function<TPersistent*(const TPersistent&)> GetObj;
  std::function<void(TPersistent&, TPersistent*)> SetObj;  // component references; null clears
  std::function<TVariant(const TPersistent&)> GetVariant;  // Variant
  std::function<void(TPersistent&, const TVariant&)> SetVariant;
  // Method kind: the bound method's name ("" for none), and binding by name to a method of
  // `root`; SetMethod answers false when `root` has no such method of a fitting signature.
  // An empty name clears the event and answers true.
  std::function<std::string(const TPersistent&)> GetMethod;
  std::function<bool(TPersistent&, TPersistent& root, const std::string& name)> SetMethod;

  // True when the setter of its kind is set (for Class: SetObj, so sub-objects are not).
  bool Writable() const;
  // Whether the writer writes it for `obj`: StoredFn's answer, true without one.
  bool IsStored(const TPersistent& obj) const { return !StoredFn || StoredFn(obj); }
};

// A published method: Bind gives a std::function of the method's own signature, bound to
// `root`, wrapped in std::any.
struct TMethodInfo {
  std::string Name;  // looked up ignoring ASCII case
  // `root` must be of the method's class (not checked) and outlive the function.
  std::function<std::any(TPersistent& root)> Bind;
};

// A published component field of a form: the reader creates a child of that class and
// stores it in the field of the same name.
struct TFieldInfo {
  std::string Name;  // the child's name; looked up ignoring ASCII case
  // The field's class; Class() is nullptr without one, and then any class is stored.
  const TClassInfo& (*ClassFn)() = nullptr;
  const TClassInfo* Class() const { return ClassFn ? &ClassFn() : nullptr; }
  // Stores `value` in the field of `owner` (the root); one of another class stores nullptr.
  std::function<void(TPersistent& owner, TComponent* value)> Set;
};

// The description of a class: its name, its base's description and its published members.
// TClassBuilder makes it, normally as the static that the class's StaticClass() answers.
class TClassInfo {
 public:
  std::string Name;  // the class name that streams write and FindClass matches
  const TClassInfo* Parent = nullptr;  // the base's description; nullptr for TObject
  std::vector<TPropInfo> Props;  // this class's own, in declaration order
  std::vector<TMethodInfo> Methods;  // this class's own published methods
  std::vector<TFieldInfo> Fields;    // this class's own published component fields
  // Creates an instance owned by `owner` (the caller owns it when `owner` is null);
  // empty for classes that cannot be created by name. Not inherited from the base.
  std::function<TComponent*(TComponent* owner)> Construct;

  // True when `other` is this description or one of its Parent chain (by address).
  bool InheritsFrom(const TClassInfo& other) const;
  // Every published property, base classes first, each class in declaration order.
  std::vector<const TPropInfo*> AllProps() const;
  // Lookups ignore ASCII case; the most derived class is searched first; nullptr if none.
  const TPropInfo* FindProp(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;
  const TFieldInfo* FindField(std::string_view name) const;
  // The class of a published field whose class has this name (searched the same way).
  const TClassInfo* FindFieldClass(std::string_view className) const;
};

// The class description of an object (its virtual ClassInfo()).
const TClassInfo& ClassInfoOf(const TPersistent& obj);

// Classes that stored settings may create by name (the reader needs their Construct). The
// registry keeps descriptions by address, once each; removing an absent one does nothing.
void RegisterClass(const TClassInfo& info);
void UnRegisterClass(const TClassInfo& info);
// The first registered class of that name.
const TClassInfo* FindClass(std::string_view name);  // ASCII case ignored; nullptr if none

// ---------------------------------------------------------------------------------------
// TClassBuilder: the declarative table of a class.
//
//   const TClassInfo& TDXTimer::StaticClass() {
//     static const TClassInfo info =
//       TClassBuilder<TDXTimer>("TDXTimer", &TComponent::StaticClass())
//         .Creatable()
//         .Bool("Enabled", &TDXTimer::Enabled, &TDXTimer::SetEnabled).Default(1)
//         .Int("Interval", &TDXTimer::Interval, &TDXTimer::SetInterval).Default(1000)
//         .Build();
//     return info;
//   }
//
// Accessors are data members or member functions (getter `V (C::*)() const`, setter
// `void (C::*)(V)`) of T or of one of its bases. Without a setter, a data member is also
// assigned directly; a getter function alone makes the property read-only, and the writer
// then leaves it out.

namespace detail {
// The class and value type of an accessor: a data member, a getter or a setter.
template <class M>
struct Member;
template <class C, class V>
struct Member<V C::*> {
  using Class = C;
  using Value = std::remove_cvref_t<V>;
};
template <class C, class R>
struct Member<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class A>
struct Member<void (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};

// A getter over TPersistent for `m` (the object is cast to m's class unchecked).
template <class M>
auto Get(M m) {
  using C = typename Member<M>::Class;
  using V = typename Member<M>::Value;
  if constexpr (std::is_member_object_pointer_v<M>)
    return [m](const TPersistent& o) -> const V& { return static_cast<const C&>(o).*m; };
  else
    return [m](const TPersistent& o) -> V { return (static_cast<const C&>(o).*m)(); };
}

// A setter over TPersistent for `m`: assigns the data member or calls the setter.
template <class M>
auto Set(M m) {
  using C = typename Member<M>::Class;
  using V = typename Member<M>::Value;
  if constexpr (std::is_member_object_pointer_v<M>)
    return [m](TPersistent& o, V v) { static_cast<C&>(o).*m = std::move(v); };
  else
    return [m](TPersistent& o, V v) { (static_cast<C&>(o).*m)(std::move(v)); };
}

// A value as an ordinal: a set by its Bits(), anything else converted.
template <class V>
int64_t ToOrd(const V& v) {
  if constexpr (requires { v.Bits(); })
    return static_cast<int64_t>(v.Bits());
  else
    return static_cast<int64_t>(v);
}
// The value of an ordinal: a set FromBits, bool from non-zero, anything else converted.
template <class V>
V FromOrd(int64_t i) {
  if constexpr (requires { V::FromBits(uint64_t{}); })
    return V::FromBits(static_cast<uint64_t>(i));
  else if constexpr (std::is_same_v<V, bool>)
    return i != 0;
  else
    return static_cast<V>(i);
}

// The class and signature of a published method `void (C::*)(A...)`.
template <class F>
struct MethodTraits;
template <class C, class... A>
struct MethodTraits<void (C::*)(A...)> {
  using Class = C;
  using Signature = void(A...);
};
}  // namespace detail

// Builds the TClassInfo of T; each call adds to it and answers the builder, Build() ends.
template <class T>
class TClassBuilder {
 public:
  // The description of class `name` (copied) whose base is described by `parent` (kept by
  // address; nullptr only for a root class).
  TClassBuilder(const char* name, const TClassInfo* parent) {
    info_.Name = name;
    info_.Parent = parent;
  }

  // The class can be created by name with an owner: Construct makes `new T(owner)`.
  TClassBuilder& Creatable() {
    info_.Construct = [](TComponent* owner) -> TComponent* { return new T(owner); };
    return *this;
  }

  // Ordinal kinds: the value converts to and from a 64-bit integer (sets by their bits).
  // Int is written as a number (or its Idents name), Char as a one-character string, Bool
  // and Enum as the name of the value's member (the writer raises EWriteError "Property %s
  // has no member %d" for a value outside `members`), Set as the names of its bits.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Int(const char* name, G get, S set = nullptr) {
    return Ordinal(TTypeKind::Integer, name, {}, get, set);
  }
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Char(const char* name, G get, S set = nullptr) {
    return Ordinal(TTypeKind::Char, name, {}, get, set);
  }
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Bool(const char* name, G get, S set = nullptr) {
    return Ordinal(TTypeKind::Enumeration, name, {"False", "True"}, get, set);
  }
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Enum(const char* name, std::vector<std::string> members, G get, S set = nullptr) {
    return Ordinal(TTypeKind::Enumeration, name, std::move(members), get, set);
  }
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Set(const char* name, std::vector<std::string> members, G get, S set = nullptr) {
    return Ordinal(TTypeKind::Set, name, std::move(members), get, set);
  }

  // A floating-point value, converted to and from double; 0 is not written.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Float(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, TTypeKind::Float);
    using V = typename detail::Member<G>::Value;
    p.GetFloat = [g = detail::Get(get)](const TPersistent& o) { return static_cast<double>(g(o)); };
    auto s = SetterOf(get, set);
    if constexpr (!std::is_same_v<decltype(s), std::nullptr_t>)
      p.SetFloat = [s](TPersistent& o, double v) { s(o, static_cast<V>(v)); };
    return *this;
  }

  // A string (bytes, Windows-1252 text); "" is not written.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Str(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, TTypeKind::String);
    p.GetStr = [g = detail::Get(get)](const TPersistent& o) { return std::string(g(o)); };
    auto s = SetterOf(get, set);
    if constexpr (!std::is_same_v<decltype(s), std::nullptr_t>)
      p.SetStr = [s](TPersistent& o, const std::string& v) { s(o, v); };
    return *this;
  }

  // A TVariant value; an Empty one is not written.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Variant(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, TTypeKind::Variant);
    p.GetVariant = [g = detail::Get(get)](const TPersistent& o) { return TVariant(g(o)); };
    auto s = SetterOf(get, set);
    if constexpr (!std::is_same_v<decltype(s), std::nullptr_t>)
      p.SetVariant = [s](TPersistent& o, const TVariant& v) { s(o, v); };
    return *this;
  }

  // An object property holding a sub-object or a collection (read into, never replaced).
  // `get` answers a pointer to the held object (nullptr: nothing written); a sub-object's
  // properties are written as "Name.Property" entries.
  template <class G>
  TClassBuilder& Object(const char* name, G get) {
    TPropInfo& p = Add(name, TTypeKind::Class);
    using P = std::remove_pointer_t<typename detail::Member<G>::Value>;
    p.PropClassFn = &P::StaticClass;
    p.GetObj = [g = detail::Get(get)](const TPersistent& o) -> TPersistent* { return g(o); };
    return *this;
  }

  // An object property referring to a component by name (not owned). The reader sets it
  // once the whole root is read, and only to a component of the declared class; a name
  // not found leaves it as it was. An unnamed or null component is not written.
  template <class G, class S>
  TClassBuilder& Component(const char* name, G get, S set) {
    TPropInfo& p = Add(name, TTypeKind::Class);
    using P = std::remove_pointer_t<typename detail::Member<G>::Value>;
    p.PropClassFn = &P::StaticClass;
    p.GetObj = [g = detail::Get(get)](const TPersistent& o) -> TPersistent* { return g(o); };
    p.SetObj = [s = detail::Set(set)](TPersistent& o, TPersistent* v) {
      s(o, dynamic_cast<P*>(v));
    };
    return *this;
  }

  // An event property, a TEvent<Sig> data member, streamed as the bound method's name; the
  // reader binds it to the root's published method of that name and signature (none:
  // EReadError "Invalid property value").
  template <class C, class Sig>
  TClassBuilder& Event(const char* name, TEvent<Sig> C::*field) {
    TPropInfo& p = Add(name, TTypeKind::Method);
    p.GetMethod = [field](const TPersistent& o) {
      return (static_cast<const C&>(o).*field).MethodName;
    };
    p.SetMethod = [field](TPersistent& o, TPersistent& root, const std::string& method) {
      TEvent<Sig>& ev = static_cast<C&>(o).*field;
      if (method.empty()) {
        ev.Clear();
        return true;
      }
      const TMethodInfo* mi = ClassInfoOf(root).FindMethod(method);
      if (!mi) return false;
      std::any bound = mi->Bind(root);
      auto* fn = std::any_cast<std::function<Sig>>(&bound);
      if (!fn) return false;
      ev = TEvent<Sig>(*fn, mi->Name);
      return true;
    };
    return *this;
  }

  // Modifiers of the property added last (there must be one). Default: see
  // TPropInfo::Default (stored only for the non-ordinal kinds). Stored: false, never
  // written; true, stored as without it; a predicate of the object, written when it answers
  // true. Idents: the name table of an Integer property, kept by address (a static).
  TClassBuilder& Default(int64_t v) {
    Last().Default = v;
    return *this;
  }
  TClassBuilder& Stored(bool stored) {
    if (stored)
      Last().StoredFn = nullptr;
    else
      Last().StoredFn = [](const TPersistent&) { return false; };
    return *this;
  }
  template <class C>
  TClassBuilder& Stored(bool (C::*pred)() const) {
    Last().StoredFn = [pred](const TPersistent& o) { return (static_cast<const C&>(o).*pred)(); };
    return *this;
  }
  TClassBuilder& Idents(const TIdentMap& map) {
    Last().Idents = &map;
    return *this;
  }

  // A published method that stored settings can bind to an event by name; M is a
  // `void (C::*)(A...)` of T or a base.
  template <auto M>
  TClassBuilder& Method(const char* name) {
    using Tr = detail::MethodTraits<decltype(M)>;
    using C = typename Tr::Class;
    info_.Methods.push_back({name, [](TPersistent& root) -> std::any {
                               return MakeBound<C, M>(static_cast<C&>(root),
                                                      (typename Tr::Signature*)nullptr);
                             }});
    return *this;
  }

  // A published component field `F* C::*`: the reader stores the child named `name` in it
  // when that is an F, and creates a record of F's class name by F's description, without
  // the registry (F must still be Creatable).
  template <class C, class F>
  TClassBuilder& Field(const char* name, F* C::*field) {
    info_.Fields.push_back({name, &F::StaticClass, [field](TPersistent& o, TComponent* v) {
                              static_cast<C&>(o).*field = dynamic_cast<F*>(v);
                            }});
    return *this;
  }

  // The finished description, moved out: call once, last.
  TClassInfo Build() { return std::move(info_); }

 private:
  TPropInfo& Add(const char* name, TTypeKind kind) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    info_.Props.push_back(std::move(p));
    return info_.Props.back();
  }
  TPropInfo& Last() { return info_.Props.back(); }

  // The setter: the explicit one, else the data member itself, else none (read-only).
  template <class G, class S>
  static auto SetterOf(G get, S set) {
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      return detail::Set(set);
    else if constexpr (std::is_member_object_pointer_v<G>)
      return detail::Set(get);
    else
      return nullptr;
  }

  template <class G, class S>
  TClassBuilder& Ordinal(TTypeKind kind, const char* name, std::vector<std::string> members,
                         G get, S set) {
    TPropInfo& p = Add(name, kind);
    p.Members = std::move(members);
    using V = typename detail::Member<G>::Value;
    p.GetOrd = [g = detail::Get(get)](const TPersistent& o) { return detail::ToOrd<V>(g(o)); };
    auto s = SetterOf(get, set);
    if constexpr (!std::is_same_v<decltype(s), std::nullptr_t>)
      p.SetOrd = [s](TPersistent& o, int64_t v) { s(o, detail::FromOrd<V>(v)); };
    return *this;
  }

  template <class C, auto M, class... A>
  static std::any MakeBound(C& obj, void (*)(A...)) {
    return std::function<void(A...)>([&obj](A... a) { (obj.*M)(std::forward<A>(a)...); });
  }

  TClassInfo info_;
};

}  // namespace vd
