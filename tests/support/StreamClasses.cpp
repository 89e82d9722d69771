/*
 * Describes the streamable test classes to the component stream, fills a sample tree of them, and
 * packs or unpacks that tree as bytes. Each StaticClass builds its property table once and links
 * it to the parent's table; DefineProperties adds entries that no table holds. A round trip runs
 * MakeRich, Save, then Load into another root, with RegisterStreamTestClasses called before a
 * stream holding a TGadget child is read.
 */
#include "valdrune/test/StreamClasses.h"

#include "valdrune/object/TypInfo.h"
#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Writer.h"

namespace vd::test {

const TIdentMap kTones = {{0, "tnBlack"}, {255, "tnWhite"}, {0xFF00FF, "tnPink"}};

const TClassInfo& TBlob::StaticClass() {
  // Built on the first call, which also builds the parent's table first, so static initialisation
  // order across files does not matter.
  static const TClassInfo info = TClassBuilder<TBlob>("TBlob", &TPersistent::StaticClass())
                                     .Int("Kind", &TBlob::Kind)
                                     .Default(0)
                                     .Build();
  return info;
}

void TBlob::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data",
      [this](TStream& s) {
        uint8_t n = 0;
        s.ReadBuffer(&n, 1);
        // Refused before any payload is read. Bytes is replaced only after the whole payload is
        // in, so a throw leaves the old content.
        if (n == 0xEE) throw EInvalidGraphic("Blob is invalid");
        std::vector<uint8_t> b(n);
        s.ReadBuffer(b.data(), n);
        Bytes = std::move(b);
      },
      [this](TStream& s) {
        auto n = static_cast<uint8_t>(Bytes.size());
        s.WriteBuffer(&n, 1);
        s.WriteBuffer(Bytes.data(), n);
      },
      !Bytes.empty());
}

const TClassInfo& TBar::StaticClass() {
  static const TClassInfo info = TClassBuilder<TBar>("TBar", &TCollectionItem::StaticClass())
                                     .Str("Caption", &TBar::Caption)
                                     .Int("Value", &TBar::Value)
                                     .Default(0)
                                     .Object("Blob", &TBar::GetBlob)
                                     .Component("Link", &TBar::Link, &TBar::Link)
                                     .Object("Sub", &TBar::GetSub)
                                     .Build();
  return info;
}

const TClassInfo& TWidget::StaticClass() {
  static const TClassInfo info = TClassBuilder<TWidget>("TWidget", &TComponent::StaticClass())
                                     .Creatable()
                                     .Int("Left", &TWidget::Left, &TWidget::SetLeft)
                                     .Default(0)
                                     .Component("Buddy", &TWidget::Buddy, &TWidget::Buddy)
                                     .Event("OnClick", &TWidget::OnClick)
                                     .Build();
  return info;
}

void TWidget::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Scans what the root owns, not what this widget owns, because nesting is recorded in parent_
  // alone. After MakeRich, foo owns both Panel and Knob, yet foo reports Panel and Panel reports
  // Knob.
  for (int32_t i = 0; i < root->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWidget*>(root->Components(i)); w && w->parent_ == this) proc(w);
}

void TWidget::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Note", [this](TReader& r) { Note = r.ReadString(); },
      [this](TWriter& w) { w.WriteString(Note); }, !Note.empty());
}

void TWidget::Loaded() {
  // An unnamed widget is logged by class name, so each call leaves an entry, in call order.
  LoadedLog().push_back(Name().empty() ? ClassName() : Name());
  TComponent::Loaded();
}

std::vector<std::string>& TWidget::LoadedLog() {
  // One log for all widgets in the process; entries pile up until a caller clears it through the
  // reference.
  static std::vector<std::string> log;
  return log;
}

const TClassInfo& TGadget::StaticClass() {
  static const TClassInfo info = TClassBuilder<TGadget>("TGadget", &TWidget::StaticClass())
                                     .Creatable()
                                     .Int("Size", &TGadget::Size)
                                     .Build();
  return info;
}

const TClassInfo& TFoo::StaticClass() {
  // Default, Idents and Stored modify the property named just before them. Enum and set names
  // follow enumerator order: shDark is second, as TShade::Dark is 1.
  static const TClassInfo info = TClassBuilder<TFoo>("TFoo", &TWidget::StaticClass())
                                     .Creatable()
                                     .Int("Number", &TFoo::Number)
                                     .Default(0)
                                     .Int("Size", &TFoo::Size)
                                     .Char("Letter", &TFoo::Letter)
                                     .Default('a')
                                     .Bool("Flag", &TFoo::Flag)
                                     .Default(0)
                                     .Bool("Shown", &TFoo::Shown)
                                     .Enum("Shade", {"shLight", "shDark", "shGrey"}, &TFoo::Shade)
                                     .Default(0)
                                     .Set("Parts", {"ptHead", "ptArms", "ptLegs"}, &TFoo::Parts)
                                     .Default(0)
                                     .Float("Ratio", &TFoo::Ratio)
                                     .Str("Text", &TFoo::Text)
                                     .Int("Tone", &TFoo::Tone)
                                     .Idents(kTones)
                                     .Int("Hidden", &TFoo::Hidden)
                                     .Stored(false)
                                     .Int("Fixed", &TFoo::Fixed)
                                     .Object("Blob", &TFoo::GetBlob)
                                     .Object("List", &TFoo::GetList)
                                     .Variant("Extra", &TFoo::Extra)
                                     .Event("OnPing", &TFoo::OnPing)
                                     .Method<&TFoo::Ping>("Ping")
                                     .Field("Panel", &TFoo::Panel)
                                     .Build();
  return info;
}

void TFoo::DefineProperties(TFiler& filer) {
  // Without the base call a TFoo would no longer stream Note.
  TWidget::DefineProperties(filer);
  filer.DefineProperty(
      "Secret", [this](TReader& r) { Secret = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(Secret); }, Secret != 0);
}

void RegisterStreamTestClasses() {
  // The static initialiser makes registration run once, however often this is called.
  static const bool done = (RegisterClass(TGadget::StaticClass()), true);
  (void)done;
}

TBar& Item(TFoo& foo, int index) {
  // The cast is unchecked; it holds because List's factory makes TBar items.
  return static_cast<TBar&>(*foo.List.Items(index));
}

// Call it once on a fresh foo: items and children are added, not replaced.
void MakeRich(TFoo& foo) {
  foo.SetName("Main");
  // One below the Int8 minimum of -128, so it needs 16 bits; 40000 below exceeds the Int16 maximum
  // of 32767.
  foo.Number = -129;
  foo.Size = 40000;
  foo.Letter = '\xE9';
  foo.Flag = true;
  foo.Shown = true;
  foo.Shade = TShade::Dark;
  foo.Parts = {TPart::Head};
  foo.Ratio = -0.1;
  // 302 bytes, more than a one-byte length can count, ending in bytes that are not valid UTF-8.
  foo.Text = std::string(300, 'L') + "\x80\xFF";
  foo.Tone = 0xFF00FF;
  foo.Blob.Kind = 128;
  // 0xEE is refused only as a count; here the count is 3, so it is plain data.
  foo.Blob.Bytes = {0, 0xEE, 7};
  foo.Extra.kind = TVariant::Kind::Date;
  foo.Extra.Float = 44000.75;
  foo.Secret = -1;
  foo.Note = "note";
  auto* bar = static_cast<TBar*>(foo.List.Add());
  bar->Caption = "first";
  bar->Value = 127;
  bar->Blob.Bytes = {9};
  static_cast<TBar*>(bar->Sub.Add())->Value = -32768;
  // A second item left at its defaults.
  foo.List.Add();
  auto* panel = new TWidget(&foo);
  panel->SetName("Panel");
  panel->SetParentComponent(&foo);
  panel->SetLeft(600);
  auto* knob = new TGadget(&foo);
  knob->SetName("Knob");
  knob->SetParentComponent(panel);
  knob->Size = 3;
  knob->Buddy = &foo;
  // A forward reference: the item belongs to foo's properties, which precede the child records, so
  // Knob does not exist yet when Link is read.
  bar->Link = knob;
  foo.Panel = panel;
  // The handler holds foo by reference, so foo must outlive it. "Ping" matches the method name
  // published in StaticClass.
  foo.OnPing = TNotifyEvent([&foo](TObject* s) { foo.Ping(s); }, "Ping");
}

std::vector<uint8_t> RootStream(const Bytes& props, const Bytes& children, std::string_view name,
                                std::string_view cls) {
  Bytes b;
  // The first end closes the properties, the second the children. With empty arguments and class
  // TFoo this gives 12 bytes: 4 of signature, 5 for the class, 1 for the empty name and 2 end
  // bytes.
  b.raw("TPF0").str(cls).str(name).raw(props.v).end().raw(children.v).end();
  return b.v;
}

Bytes ChildRecord(std::string_view cls, std::string_view name, const Bytes& props,
                  const Bytes& children) {
  Bytes b;
  b.str(cls).str(name).raw(props.v).end().raw(children.v).end();
  return b;
}

void Load(TComponent& root, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  TReader reader(s);
  reader.ReadRootComponent(&root);
}

std::vector<uint8_t> Save(TComponent& root) {
  TMemoryStream s;
  TWriter writer(s);
  writer.WriteRootComponent(&root);
  return s.Bytes();
}

}  // namespace vd::test
