/*
 * Answers questions about class descriptions: lookups of properties, methods and fields by name,
 * ancestry, and a registry of classes by name. A description links to its parent, and the lookups
 * walk from the class itself towards the root, so the nearest match wins. Names are compared with
 * SameText, descriptions by address.
 */
#include "valdrune/object/TypInfo.h"

#include <algorithm>

namespace vd {

// The first matching entry wins; `value` is left untouched when none matches.
bool IdentToInt(const TIdentMap& map, std::string_view ident, int64_t& value) {
  for (const TIdentMapEntry& e : map)
    if (SameText(e.Name, ident)) {
      value = e.Value;
      return true;
    }
  return false;
}

const char* IntToIdent(const TIdentMap& map, int64_t value) {
  for (const TIdentMapEntry& e : map)
    if (e.Value == value) return e.Name;
  return nullptr;
}

// A property is writable when the setter for its kind is present; the four ordinal kinds share
// SetOrd.
bool TPropInfo::Writable() const {
  switch (Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Char:
    case TTypeKind::Enumeration:
    case TTypeKind::Set:
      return static_cast<bool>(SetOrd);
    case TTypeKind::Float:
      return static_cast<bool>(SetFloat);
    case TTypeKind::String:
      return static_cast<bool>(SetStr);
    case TTypeKind::Class:
      return static_cast<bool>(SetObj);
    case TTypeKind::Method:
      return static_cast<bool>(SetMethod);
    case TTypeKind::Variant:
      return static_cast<bool>(SetVariant);
  }
  return false;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

// The chain is collected from this class up and walked backwards, so the root's properties come
// first. A name declared again in a derived class appears twice here, while FindProp gives only
// the derived one.
std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Props) out.push_back(&p);
  return out;
}

const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TPropInfo& p : c->Props)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TMethodInfo& m : c->Methods)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

const TFieldInfo* TClassInfo::FindField(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TFieldInfo& f : c->Fields)
      if (SameText(f.Name, name)) return &f;
  return nullptr;
}

// Looks for a field whose class has this name and gives that class, not the field. ClassFn is
// tested first because a field may have none.
const TClassInfo* TClassInfo::FindFieldClass(std::string_view className) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TFieldInfo& f : c->Fields)
      if (f.ClassFn && SameText(f.Class()->Name, className)) return f.Class();
  return nullptr;
}

namespace {
std::vector<const TClassInfo*>& Registered() {
  static std::vector<const TClassInfo*> list;
  return list;
}
}  // namespace

// Only the address is stored, so `info` must outlive its registration. Registering the same
// description again changes nothing.
void RegisterClass(const TClassInfo& info) {
  auto& r = Registered();
  if (std::find(r.begin(), r.end(), &info) == r.end()) r.push_back(&info);
}

void UnRegisterClass(const TClassInfo& info) {
  auto& r = Registered();
  r.erase(std::remove(r.begin(), r.end(), &info), r.end());
}

// If two registered classes share a name, the one registered first is found.
const TClassInfo* FindClass(std::string_view name) {
  for (const TClassInfo* c : Registered())
    if (SameText(c->Name, name)) return c;
  return nullptr;
}

}  // namespace vd
