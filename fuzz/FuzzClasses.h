// Streamable classes with every property kind the component stream knows: integers with
// and without a name table, characters, Booleans, enumerations, sets, floats, strings,
// variants, events, sub-objects, collections (nested), component references, published
// fields, child components and defined properties (plain and binary).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/object/Classes.h"
#include "valdrune/stream/Filer.h"

namespace vd::fuzz {

enum class TShade { Light, Dark, Grey };
enum class TPart { Head, Arms, Legs };
using TParts = TSet<TPart>;

extern const TIdentMap kTones;  // tnBlack 0, tnWhite 255, tnPink 0xFF00FF

// A sub-object whose bytes are a binary defined property "Data": a count byte, then that
// many bytes. A count of 0xEE is refused with EInvalidGraphic "Blob is invalid".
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
// children, the root's components whose parent it is.
class TWidget : public TComponent {
 public:
  VD_CLASS(TWidget)
  explicit TWidget(TComponent* owner) : TComponent(owner) {}

  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { left_ = v; }
  TWidget* Buddy = nullptr;
  TNotifyEvent OnClick;
  std::string Note;  // a defined property

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return parent_; }
  void SetParentComponent(TComponent* p) override { parent_ = p; }
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void DefineProperties(TFiler& filer) override;

 private:
  int32_t left_ = 0;
  TComponent* parent_ = nullptr;
};

// A widget known by its registered name only (no field of the root has its class).
class TGadget : public TWidget {
 public:
  VD_CLASS(TGadget)
  using TWidget::TWidget;
  int32_t Size = 0;
};

// The root: a property of every kind.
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

// Registers TGadget by name, so child records can create it (idempotent).
void RegisterFuzzClasses();

// Gives `foo` a value for every property kind, two items (one with a nested item), and
// two children (Panel, and Knob inside it, a TGadget).
void MakeRich(TFoo& foo);

}  // namespace vd::fuzz
