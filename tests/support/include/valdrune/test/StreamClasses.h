// StreamClasses: streamable classes with a property of every kind the component stream
// knows (integers with and without a name table, characters, Booleans, enumerations,
// sets, floats, strings, variants, events, sub-objects, nested collections, component
// references, published fields, child components, plain and binary defined properties),
// and a byte builder for hand-made streams. Shared by the stream tests and the stream
// fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/object/Classes.h"
#include "valdrune/stream/Filer.h"

namespace vd::test {

enum class TShade { Light, Dark, Grey };
enum class TPart { Head, Arms, Legs };
using TParts = TSet<TPart>;

extern const TIdentMap kTones;  // tnBlack 0, tnWhite 255, tnPink 0xFF00FF

// A sub-object whose bytes are a binary defined property "Data": a count byte, then that
// many bytes (anything after them is not read). A count of 0xEE is refused.
class TBlob : public TPersistent {
 public:
  VD_CLASS(TBlob)
  int32_t Kind = 0;
  std::vector<uint8_t> Bytes;
  void DefineProperties(TFiler& filer) override;
};

class TWidget;

// A collection item with a sub-object, a component reference and a nested collection.
class TBar : public TCollectionItem {
 public:
  VD_CLASS(TBar)
  explicit TBar(TCollection* c) : TCollectionItem(c) {}
  std::string Caption;
  int32_t Value = 0;
  TBlob Blob;
  TWidget* Link = nullptr;
  TCollection Sub{StaticClass(), TCollection::FactoryOf<TBar>()};
  TBlob* GetBlob() const { return const_cast<TBlob*>(&Blob); }
  TCollection* GetSub() const { return const_cast<TCollection*>(&Sub); }
};

// A component that can be a child: it remembers its parent and enumerates, as its
// children, the root's components whose parent it is. Loaded() is logged.
class TWidget : public TComponent {
 public:
  VD_CLASS(TWidget)
  explicit TWidget(TComponent* owner) : TComponent(owner) {}

  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) {
    left_ = v;
    leftSetWhileLoading = (ComponentState() & csLoading) != 0;
  }
  TWidget* Buddy = nullptr;
  TNotifyEvent OnClick;
  std::string Note;  // a defined property
  bool leftSetWhileLoading = false;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return parent_; }
  void SetParentComponent(TComponent* p) override { parent_ = p; }
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void DefineProperties(TFiler& filer) override;
  void Loaded() override;

  static std::vector<std::string>& LoadedLog();

 private:
  int32_t left_ = 0;
  TComponent* parent_ = nullptr;
};

// A widget registered by name only (no field of the root has its class).
class TGadget : public TWidget {
 public:
  VD_CLASS(TGadget)
  using TWidget::TWidget;
  int32_t Size = 0;
};

// The root of most tests: a property of every kind.
class TFoo : public TWidget {
 public:
  VD_CLASS(TFoo)
  explicit TFoo(TComponent* owner = nullptr) : TWidget(owner) {}

  int32_t Number = 0;  // default 0
  uint32_t Size = 0;   // no default
  char Letter = 'a';   // default 'a'
  bool Flag = false;   // default False
  bool Shown = false;  // no default: always written
  TShade Shade = TShade::Light;
  TParts Parts{};  // default []
  double Ratio = 0;
  std::string Text;
  int32_t Tone = 0;                     // name table kTones, no default
  int32_t Hidden = 0;                   // never stored
  int32_t Fixed() const { return 42; }  // read-only
  TBlob Blob;
  TCollection List{TBar::StaticClass(), TCollection::FactoryOf<TBar>()};
  TVariant Extra;
  TNotifyEvent OnPing;
  TWidget* Panel = nullptr;  // a published field
  int32_t Secret = 0;        // a defined property

  TBlob* GetBlob() const { return const_cast<TBlob*>(&Blob); }
  TCollection* GetList() const { return const_cast<TCollection*>(&List); }
  void Ping(TObject* sender) { pinged = sender; }
  void DefineProperties(TFiler& filer) override;

  TObject* pinged = nullptr;
};

TBar& Item(TFoo& foo, int index);

// Registers TGadget by name, so that child records can create it (idempotent). Tests that
// check what an unregistered class does register and unregister it themselves.
void RegisterStreamTestClasses();

// Gives `foo` a value for every property kind, two items (one with a nested item), and
// two children (Panel, and Knob inside it, a TGadget: register it before reading).
void MakeRich(TFoo& foo);

// Builds streams byte by byte.
class Bytes {
 public:
  Bytes() = default;
  Bytes& u8(int b) {
    v.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Bytes& u16(uint16_t x) { return u8(x & 0xFF).u8(x >> 8); }
  Bytes& u32(uint32_t x) {
    return u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(x >> 16));
  }
  Bytes& raw(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  Bytes& str(std::string_view s) { return u8(static_cast<int>(s.size())).raw(s); }
  Bytes& tag(ValueTag t) { return u8(static_cast<int>(t)); }
  // A property entry's name.
  Bytes& prop(std::string_view name) { return str(name); }
  Bytes& int8(int x) { return tag(ValueTag::Int8).u8(x); }
  Bytes& int16(int x) { return tag(ValueTag::Int16).u16(static_cast<uint16_t>(x)); }
  Bytes& int32(int32_t x) { return tag(ValueTag::Int32).u32(static_cast<uint32_t>(x)); }
  Bytes& string(std::string_view s) { return tag(ValueTag::String).str(s); }
  Bytes& ident(std::string_view s) { return tag(ValueTag::Ident).str(s); }
  Bytes& binary(const std::vector<uint8_t>& b) {
    return tag(ValueTag::Binary).u32(static_cast<uint32_t>(b.size())).raw(b);
  }
  Bytes& end() { return u8(0); }

  std::vector<uint8_t> v;
};

// "TPF0", a root record of class `cls` named `name` with `props` and `children` (each
// without its end byte).
std::vector<uint8_t> RootStream(const Bytes& props, const Bytes& children = {},
                                std::string_view name = "", std::string_view cls = "TFoo");
// A child record without prefix.
Bytes ChildRecord(std::string_view cls, std::string_view name, const Bytes& props = {},
                  const Bytes& children = {});

// Reads `bytes` into `root` with TReader.
void Load(TComponent& root, const std::vector<uint8_t>& bytes);
// Writes `root` with TWriter.
std::vector<uint8_t> Save(TComponent& root);

}  // namespace vd::test
