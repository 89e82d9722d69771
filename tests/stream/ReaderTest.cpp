/*
 * Builds component streams byte by byte, loads them into test components and checks the resulting
 * properties, children and references, or the exact error message. A chain of Bytes calls makes
 * the entries, RootStream puts them into a whole stream with an optional root name and child
 * records, and Load reads that into a root. Failing loads go through LoadFails, which turns the
 * exception into text to compare. The class registry, the list of global components and the log of
 * loaded widgets outlive a single load, so the tests that depend on them set them up themselves.
 */
#include "valdrune/stream/Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "valdrune/stream/Extended.h"
#include "valdrune/test/StreamClasses.h"

namespace vd::test {
namespace {

// Appends the extended tag and the ten bytes of the converted number, and hands the builder back
// so that the call can stand in a chain.
Bytes& Ext(Bytes& b, double d) {
  TExtended80 x = DoubleToExtended(d);
  return b.tag(ValueTag::Extended).raw(std::vector<uint8_t>(x.begin(), x.end()));
}

// The message of the error of class E that loading raises, or a note saying what happened.
template <class E = EReadError>
std::string LoadFails(TComponent& root, const std::vector<uint8_t>& bytes) {
  // The handler for E has to come first: it is the more specific class, and the general one marks
  // its message so that an error of another class can't pass for the expected one.
  try {
    Load(root, bytes);
  } catch (const E& e) {
    return e.Message;
  } catch (const Exception& e) {
    return "wrong class: " + e.Message;
  }
  return "no error";
}

// One stream with an entry for each kind of property, names and identifiers partly in another
// case, loaded in a single pass.
TEST(ReaderTest, ReadsEveryPropertyKind) {
  TFoo foo;
  std::string longText(300, 'x');
  // Distinct first and last characters show up a text that is shifted or cut short at either end.
  longText[0] = 'A';
  longText[299] = 'Z';
  Bytes p;
  p.prop("Number").int8(-5);
  p.prop("Size").int32(-1);  // the bits of an unsigned 32-bit value
  p.prop("Letter").string("z");
  p.prop("Flag").tag(ValueTag::True);
  p.prop("Shown").ident("true");  // Booleans are identifiers too
  p.prop("Shade").ident("SHDARK");
  // The element names follow one another up to the end marker; neither their order nor their case
  // matters.
  p.prop("Parts").tag(ValueTag::Set).str("ptLegs").str("PTHEAD").end();
  Ext(p.prop("Ratio"), 2.5);
  p.prop("Text").tag(ValueTag::LString).u32(300).raw(longText);
  // Tone is a number that also has names: TNWHITE gives 255. Number has none, and a test below
  // shows it refusing the same identifier.
  p.prop("Tone").ident("TNWHITE");
  // -129 is the first value below the int8 range, so it needs the 16-bit form.
  p.prop("Blob.Kind").int16(-129);
  p.prop("OnPing").ident("ping");
  p.prop("Note").string("hello");  // a defined property of the base class
  p.prop("Secret").int32(40000);   // and one of the class itself
  p.prop("Left").int8(7);
  Load(foo, RootStream(p));

  EXPECT_EQ(foo.Number, -5);
  EXPECT_EQ(foo.Size, 0xFFFFFFFFu);
  EXPECT_EQ(foo.Letter, 'z');
  EXPECT_TRUE(foo.Flag);
  EXPECT_TRUE(foo.Shown);
  EXPECT_EQ(foo.Shade, TShade::Dark);
  EXPECT_EQ(foo.Parts, (TParts{TPart::Head, TPart::Legs}));
  EXPECT_EQ(foo.Ratio, 2.5);
  EXPECT_EQ(foo.Text, longText);
  EXPECT_EQ(foo.Tone, 255);
  EXPECT_EQ(foo.Blob.Kind, -129);
  EXPECT_EQ(foo.OnPing.MethodName, "Ping");
  // Calling the event proves that it is bound to this object and not merely named: Ping records
  // its sender.
  foo.OnPing(&foo);
  EXPECT_EQ(foo.pinged, &foo);
  EXPECT_EQ(foo.Note, "hello");
  EXPECT_EQ(foo.Secret, 40000);
  EXPECT_EQ(foo.Left(), 7);
}

TEST(ReaderTest, FloatsTakeIntegersAndEnumerationsTakeTheBooleanTags) {
  TFoo foo;
  Bytes p;
  p.prop("Ratio").int16(-300);
  p.prop("Flag").tag(ValueTag::True);
  // The property comes twice and the later value wins. Setting it to true first matters, as a
  // fresh foo might hold false anyway.
  p.prop("Flag").tag(ValueTag::False);
  Load(foo, RootStream(p));
  EXPECT_EQ(foo.Ratio, -300.0);
  EXPECT_FALSE(foo.Flag);
}

TEST(ReaderTest, VariantsTakeEveryScalarTag) {
  // Appends 64 bits as two 32-bit halves, low half first.
  auto u64 = [](Bytes& b, uint64_t v) -> Bytes& {
    return b.u32(uint32_t(v)).u32(uint32_t(v >> 32));
  };
  double date = 45000.25;
  uint64_t dateBits;
  std::memcpy(&dateBits, &date, 8);
  float half = 0.5f;
  uint32_t halfBits;
  std::memcpy(&halfBits, &half, 4);
  // Makes the expected variant; fields that a kind doesn't use keep their zero or empty defaults.
  auto V = [](TVariant::Kind k, int64_t i = 0, double f = 0, std::string s = {}) {
    TVariant v;
    v.kind = k;
    v.Int = i;
    v.Float = f;
    v.Str = std::move(s);
    return v;
  };
  using K = TVariant::Kind;
  // Entry i of this array must load as entry i of expected, so the two have to be extended
  // together, along with the count in the loop.
  Bytes b[12];
  b[0].tag(ValueTag::Null);
  b[1].tag(ValueTag::Nil);
  b[2].int8(-3);
  b[3].int32(70000);
  Ext(b[4], 1.25);
  b[5].string("ab");
  b[6].tag(ValueTag::LString).u32(2).raw("cd");
  // Wide characters are narrowed to one byte each, as in Windows code page 1252: U+00E9 becomes
  // E9, U+20AC becomes 80, and U+4E00, which has no place there, becomes a question mark.
  b[7].tag(ValueTag::WString).u32(3).u16(u'\u00E9').u16(u'\u20AC').u16(u'\u4E00');
  b[8].tag(ValueTag::True);
  b[9].tag(ValueTag::Single).u32(halfBits);
  // The currency's 64 bits are expected back as the integer 12345, with no scaling.
  u64(b[10].tag(ValueTag::Currency), 12345);
  u64(b[11].tag(ValueTag::Date), dateBits);
  const TVariant expected[12] = {V(K::Null),
                                 V(K::Empty),
                                 V(K::Int, -3),
                                 V(K::Int, 70000),
                                 V(K::Float, 0, 1.25),
                                 V(K::String, 0, 0, "ab"),
                                 V(K::String, 0, 0, "cd"),
                                 V(K::String, 0, 0, "\xE9\x80?"),
                                 V(K::Bool, 1),
                                 V(K::Float, 0, 0.5),
                                 V(K::Currency, 12345),
                                 V(K::Date, 0, date)};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    TFoo foo;
    // Starting from another value shows that Null and Nil really overwrite the variant instead of
    // leaving it as it was.
    foo.Extra = V(K::Int, 99);
    Load(foo, RootStream(Bytes().prop("Extra").raw(b[i].v)));
    EXPECT_EQ(foo.Extra, expected[i]);
  }
}

// Each case is a single property entry and the full message it must give: the wrap names the
// object, by its class when it has no name, and the property as spelled in the stream, followed by
// the cause.
TEST(ReaderTest, BadValuesFailWrappedWithTheObjectAndPropertyName) {
  struct Case {
    Bytes entry;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](Bytes b, std::string m) { cases.push_back({std::move(b), std::move(m)}); };
  const std::string ipv = "Invalid property value";
  add(Bytes().prop("Flag").tag(ValueTag::Nil), "Error reading TFoo.Flag: " + ipv);
  add(Bytes().prop("Flag").ident("maybe"), "Error reading TFoo.Flag: " + ipv);
  add(Bytes().prop("Number").string("1"), "Error reading TFoo.Number: " + ipv);
  add(Bytes().prop("Number").ident("tnWhite"), "Error reading TFoo.Number: " + ipv);
  add(Bytes().prop("Tone").ident("tnMauve"), "Error reading TFoo.Tone: " + ipv);
  // A character property takes a string of exactly one character, so two are refused.
  add(Bytes().prop("Letter").string("ab"), "Error reading TFoo.Letter: " + ipv);
  add(Bytes().prop("Text").int8(1), "Error reading TFoo.Text: " + ipv);
  add(Bytes().prop("Parts").tag(ValueTag::Set).str("ptToes").end(),
      "Error reading TFoo.Parts: " + ipv);
  add(Bytes().prop("Ratio").string("1.5"), "Error reading TFoo.Ratio: " + ipv);
  add(Bytes().prop("Blob.Data").string("x"), "Error reading TFoo.Blob.Data: " + ipv);
  add(Bytes().prop("OnPing").ident("Missing"), "Error reading TFoo.OnPing: " + ipv);
  add(Bytes().prop("List").int8(0), "Error reading TFoo.List: " + ipv);
  add(Bytes().prop("Buddy").string("Panel"), "Error reading TFoo.Buddy: " + ipv);
  add(Bytes().prop("Number").u8(19), "Error reading TFoo.Number: " + ipv);
  // A list is no scalar, and for a variant this ends in the read error rather than in the value
  // error of the other properties.
  add(Bytes().prop("Extra").tag(ValueTag::List).end(),
      "Error reading TFoo.Extra: Stream read error");
  add(Bytes().prop("Fixed").int8(1), "Error reading TFoo.Fixed: Property is read-only");
  // A sub-object can't be replaced: nil is refused as a write to a read-only property, while a
  // number is refused as a value of the wrong kind.
  add(Bytes().prop("Blob").tag(ValueTag::Nil), "Error reading TFoo.Blob: Property is read-only");
  add(Bytes().prop("Blob").int8(1), "Error reading TFoo.Blob: " + ipv);
  add(Bytes().prop("Missing").int8(1), "Error reading TFoo.Missing: Property does not exist");
  // A dotted path can only step through a sub-object. Text is a string and Buddy a reference to
  // another component, so neither can be entered.
  add(Bytes().prop("Text.Length").int8(1), "Error reading TFoo.Text.Length: Invalid property path");
  add(Bytes().prop("Buddy.Left").int8(1), "Error reading TFoo.Buddy.Left: Invalid property path");
  // Inside collections: one wrap per level.
  add(Bytes().prop("List").tag(ValueTag::Collection).string("x"),
      "Error reading TFoo.List: " + ipv);
  // The closing markers of the item and the collection are left out, since loading stops at the
  // bad value before it would need them.
  add(Bytes().prop("List").tag(ValueTag::Collection).tag(ValueTag::List).prop("Value").string("x"),
      "Error reading TFoo.List: Error reading TBar.Value: " + ipv);
  // An error raised by the blob's own reader is wrapped just like the errors of the stream reader,
  // with its text kept at the end.
  add(Bytes()
          .prop("List")
          .tag(ValueTag::Collection)
          .tag(ValueTag::List)
          .prop("Blob.Data")
          .binary({0xEE}),
      "Error reading TFoo.List: Error reading TBar.Blob.Data: Blob is invalid");
  add(Bytes()
          .prop("List")
          .tag(ValueTag::Collection)
          .tag(ValueTag::List)
          .prop("Sub")
          .tag(ValueTag::Collection)
          .tag(ValueTag::List)
          .prop("Caption")
          .int8(1),
      "Error reading TFoo.List: Error reading TBar.Sub: Error reading TBar.Caption: " + ipv);
  // Truncated inside a value.
  add(Bytes().prop("Text").tag(ValueTag::String).u8(10).raw("abc"),
      "Error reading TFoo.Text: Stream read error");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh root for each case, so that nothing left by a failed load can reach the next one.
    TFoo foo;
    EXPECT_EQ(LoadFails(foo, RootStream(c.entry)), c.message);
  }
}

// Properties are applied as they are read and not undone: Number, before the unknown Nope, stays
// at 5, and Size, after it, is never reached. The root has a name here, so the message says Foo1
// in place of the class.
TEST(ReaderTest, WrapNamesTheComponentAndKeepsWhatWasRead) {
  TFoo foo;
  Bytes p;
  p.prop("Number").int8(5).prop("Nope").int8(1).prop("Size").int8(9);
  EXPECT_EQ(LoadFails(foo, RootStream(p, {}, "Foo1")),
            "Error reading Foo1.Nope: Property does not exist");
  EXPECT_EQ(foo.Number, 5);
  EXPECT_EQ(foo.Size, 0u);  // nothing after the failure

  TFoo other;
  // For a child the message names the child alone; the root adds no wrap of its own, unlike a
  // collection around its items.
  Bytes child = ChildRecord("TWidget", "Panel", Bytes().prop("Left").string("x"));
  EXPECT_EQ(LoadFails(other, RootStream({}, child)),
            "Error reading Panel.Left: Invalid property value");
}

// The blob's reader takes the count 2 and the bytes a and b. The reader must then move on by the
// stored length of 6, or X would be taken for the start of the next property name.
TEST(ReaderTest, NamesIgnoreAsciiCaseAndDefinedReadersMayLeaveBytes) {
  TFoo foo;
  Bytes p;
  p.prop("blob.data").binary({2, 'a', 'b', 'X', 'Y', 'Z'});  // the reader uses 3 of 6 bytes
  p.prop("BLOB.KIND").int8(3);
  p.prop("secret").int8(4);
  p.prop("number").int8(5);
  Load(foo, RootStream(p));
  EXPECT_EQ(foo.Blob.Bytes, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(foo.Blob.Kind, 3);
  EXPECT_EQ(foo.Secret, 4);
  EXPECT_EQ(foo.Number, 5);
}

// A root that defines properties under dotted names, on behalf of its sub-object.
class TCarrier : public TFoo {
 public:
  VD_CLASS(TCarrier)
  int32_t BlobExtra = 0;
  bool rootTookData = false;
  void DefineProperties(TFiler& filer) override {
    // The inherited definitions must stay, or the properties that TFoo defines would be unknown to
    // this class.
    TFoo::DefineProperties(filer);
    filer.DefineProperty(
        "Blob.Extra", [this](TReader& r) { BlobExtra = r.ReadInteger(); }, nullptr, false);
    // Competes with the sub-object for the same name; the flag tells whether the root was asked.
    filer.DefineBinaryProperty(
        "Blob.Data", [this](TStream&) { rootTookData = true; }, nullptr, false);
  }
};

// Built once, on the first call. Naming TFoo's information as the parent is what lets a TCarrier
// load inherited properties such as Number.
const TClassInfo& TCarrier::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCarrier>("TCarrier", &TFoo::StaticClass()).Build();
  return info;
}

TEST(ReaderTest, DottedNamesNoSubObjectTakesGoToTheHoldersDefinedProperties) {
  TCarrier root;
  Bytes props;
  // Blob.Data holds a count of 1 and then the byte 7. Number comes last to show that loading goes
  // on properly after both dotted names.
  props.prop("blob.EXTRA").int8(5).prop("Blob.Data").binary({1, 7}).prop("Number").int8(3);
  Load(root, RootStream(props, {}, "", "TCarrier"));
  EXPECT_EQ(root.BlobExtra, 5);
  // The sub-object's own property comes first.
  EXPECT_FALSE(root.rootTookData);
  EXPECT_EQ(root.Blob.Bytes, std::vector<uint8_t>{7});
  EXPECT_EQ(root.Number, 3);
  // Writing leaves the root's out: they have no data.
  const std::vector<uint8_t> written = Save(root);
  const std::string extra = "Blob.Extra";
  // A property name stands in the stream as plain characters, so searching the written bytes for
  // it is enough to show that it was left out.
  EXPECT_EQ(std::search(written.begin(), written.end(), extra.begin(), extra.end()), written.end());

  TCarrier other;
  Bytes unknown;
  // Neither the sub-object nor the root knows this name. The error must then name the root with
  // the whole dotted path, not the sub-object.
  unknown.prop("Blob.Nothing").int8(1);
  try {
    Load(other, RootStream(unknown, {}, "", "TCarrier"));
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Error reading TCarrier.Blob.Nothing: Property does not exist");
  }
}

TEST(ReaderTest, CollectionsEmptyOnlyWhenTheValueHasItemsAndIgnoreOrderValues) {
  TFoo foo;
  auto* a = static_cast<TBar*>(foo.List.Add());
  a->Caption = "kept";
  foo.List.Add();
  // A collection value without items leaves the two existing ones in place, the first still being
  // the same object.
  Load(foo, RootStream(Bytes().prop("List").tag(ValueTag::Collection).end()));
  ASSERT_EQ(foo.List.Count(), 2);
  EXPECT_EQ(foo.List.Items(0), a);

  Bytes p;
  p.prop("List").tag(ValueTag::Collection);
  p.tag(ValueTag::List).prop("Caption").string("plain").end();
  // An integer ahead of an item's list is an order value. It is read in all three widths and
  // ignored: 7, 300 and -70000 don't change the order of the items.
  p.int8(7).tag(ValueTag::List).prop("Caption").string("int8").end();
  p.int16(300).tag(ValueTag::List).prop("Caption").string("int16").end();
  p.int32(-70000).tag(ValueTag::List).prop("Caption").string("int32");
  // The two end markers here close the inner item and Sub; the next two lines close the outer item
  // and List.
  p.prop("Sub").tag(ValueTag::Collection).tag(ValueTag::List).prop("Value").int8(9).end().end();
  p.end();
  p.end();
  Load(foo, RootStream(p));
  // Four and not six: the first item read emptied the collection, so the pointer a must not be
  // used from here on.
  ASSERT_EQ(foo.List.Count(), 4);
  const char* captions[] = {"plain", "int8", "int16", "int32"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Item(foo, i).Caption, captions[i]);
  ASSERT_EQ(Item(foo, 3).Sub.Count(), 1);
  EXPECT_EQ(static_cast<TBar*>(Item(foo, 3).Sub.Items(0))->Value, 9);
}

TEST(ReaderTest, RootNamesAreCheckedAndMadeUniqueAmongGlobals) {
  struct Case {
    const char* name;
    std::vector<const char*> globals;
    const char* expected;  // nullptr: the load fails
  };
  // A taken name gets the first free number, compared without regard to case: with Foo and Foo_1
  // present, Foo becomes Foo_2. An empty name stays empty.
  const Case cases[] = {
      {"", {}, ""},
      {"_1", {}, "_1"},
      {"Foo", {"Other"}, "Foo"},
      {"Foo", {"foo"}, "Foo_1"},
      {"Foo", {"Foo", "Foo_1"}, "Foo_2"},
      {"a b", {}, nullptr},
      {"9lives", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of foo, so the global components are still alive when foo is destroyed.
    std::vector<std::unique_ptr<TComponent>> globals;
    for (const char* g : c.globals) {
      globals.push_back(std::make_unique<TComponent>(nullptr));
      globals.back()->SetName(g);
      TComponent::AddGlobalComponent(globals.back().get());
    }
    TFoo foo;
    auto bytes = RootStream(Bytes().prop("Number").int8(1), {}, c.name);
    if (c.expected) {
      Load(foo, bytes);
      EXPECT_EQ(foo.Name(), c.expected);
      EXPECT_EQ(foo.Number, 1);
    } else {
      // The name is checked before any property is set, so Number keeps its 0, and the error comes
      // without the wrap that property errors get.
      EXPECT_EQ(LoadFails<EComponentError>(foo, bytes),
                std::string("'") + c.name + "' is not a valid component name");
      EXPECT_EQ(foo.Number, 0);
    }
  }
}

TEST(ReaderTest, SignatureIsChecked) {
  TFoo foo;
  auto bytes = RootStream({});
  bytes[3] = '1';
  EXPECT_EQ(LoadFails(foo, bytes), "Invalid stream format");
  // Two bytes end before the signature is complete, which is a read error and not a wrong format.
  EXPECT_EQ(LoadFails(foo, {'T', 'P'}), "Stream read error");
}

// Makes TGadget available by class name for each test and takes it away again afterwards, so that
// no registration leaks into other tests.
class ReaderChildrenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClass(TGadget::StaticClass());
    // The log is shared by all widgets, so entries from an earlier test would spoil the comparison
    // of the order.
    TWidget::LoadedLog().clear();
  }
  // One test unregisters the class itself, so this call must also accept a class that is no longer
  // registered.
  void TearDown() override { UnRegisterClass(TGadget::StaticClass()); }
};

TEST_F(ReaderChildrenTest, ChildrenAreCreatedByClassNamedAndParented) {
  TFoo foo;
  Bytes knob = ChildRecord("TGadget", "Knob", Bytes().prop("Size").int8(3));
  // Knob's record lies inside Panel's, which makes Panel its parent; its owner is still the root.
  // Dial follows at the top level, with its class name in lower case.
  Bytes children = ChildRecord("TWidget", "Panel", Bytes().prop("Left").int8(5), knob);
  children.raw(ChildRecord("tgadget", "Dial").v);
  Load(foo, RootStream({}, children, "Form1"));

  ASSERT_EQ(foo.ComponentCount(), 3);
  auto* panel = dynamic_cast<TWidget*>(foo.FindComponent("Panel"));
  auto* knobC = dynamic_cast<TGadget*>(foo.FindComponent("Knob"));
  auto* dial = dynamic_cast<TGadget*>(foo.FindComponent("Dial"));
  ASSERT_TRUE(panel && knobC && dial);
  EXPECT_EQ(foo.Panel, panel);  // the published field of that name
  EXPECT_EQ(panel->Left(), 5);
  // The widget notes whether its setter ran during loading, so this shows that the loading state
  // was set before the properties were read.
  EXPECT_TRUE(panel->leftSetWhileLoading);
  EXPECT_EQ(knobC->Size, 3);
  EXPECT_EQ(panel->GetParentComponent(), &foo);
  EXPECT_EQ(knobC->GetParentComponent(), panel);
  EXPECT_EQ(knobC->Owner(), &foo);
  // The root is told first, then the children in stream order, each parent before its own
  // children.
  EXPECT_EQ(TWidget::LoadedLog(), (std::vector<std::string>{"Form1", "Panel", "Knob", "Dial"}));
  // Both state flags must be gone once loading is over, for the root as well as for a child.
  for (TComponent* c : {static_cast<TComponent*>(&foo), static_cast<TComponent*>(panel)})
    EXPECT_EQ(c->ComponentState() & (csLoading | csReading), 0u);
}

TEST_F(ReaderChildrenTest, UnknownClassesAndBadChildNamesFail) {
  TFoo a;
  EXPECT_EQ(LoadFails<EClassNotFound>(a, RootStream({}, ChildRecord("TNope", "X"))),
            "Class TNope not found");
  UnRegisterClass(TGadget::StaticClass());  // only registered or field classes are made
  TFoo b;
  EXPECT_EQ(LoadFails<EClassNotFound>(b, RootStream({}, ChildRecord("TGadget", "X"))),
            "Class TGadget not found");
  TFoo c;
  EXPECT_EQ(LoadFails<EComponentError>(c, RootStream({}, ChildRecord("TWidget", "a b"))),
            "'a b' is not a valid component name");
  TFoo d;
  // Names differing only in case count as duplicates, and the message gives the later spelling.
  Bytes twice = ChildRecord("TWidget", "Panel");
  twice.raw(ChildRecord("TWidget", "panel").v);
  EXPECT_EQ(LoadFails<EComponentError>(d, RootStream({}, twice)),
            "A component named panel already exists");
}

TEST_F(ReaderChildrenTest, PrefixesGiveInheritedComponentsAndChildPositions) {
  TFoo foo;
  // Owned by foo, so the test doesn't delete it.
  auto* existing = new TWidget(&foo);
  existing->SetName("Panel");
  Bytes children;
  // With this prefix the record is applied to the component that already has the name. Without it,
  // Panel would be a duplicate and the load would fail.
  children.u8(0xF1).raw(ChildRecord("TWidget", "Panel", Bytes().prop("Left").int8(9)).v);
  // This prefix is followed by an integer, the child position, which must be read before the class
  // name can be.
  children.u8(0xF2).int8(3).raw(ChildRecord("TWidget", "Second").v);
  Load(foo, RootStream({}, children));
  EXPECT_EQ(foo.ComponentCount(), 2);
  EXPECT_EQ(existing->Left(), 9);
  EXPECT_NE(foo.FindComponent("Second"), nullptr);
}

TEST_F(ReaderChildrenTest, ReferencesResolveAtTheEndAndMethodsBindToTheRoot) {
  TWidget global(nullptr);
  global.SetName("Elsewhere");
  TComponent::AddGlobalComponent(&global);
  // Not a widget: a reference to it has the right name but the wrong type for Buddy.
  TComponent plain(nullptr);
  plain.SetName("Plain");
  TComponent::AddGlobalComponent(&plain);

  TFoo foo;
  Bytes p;
  p.prop("Buddy").ident("Panel");  // a child read later
  p.prop("List")
      .tag(ValueTag::Collection)
      .tag(ValueTag::List)
      .prop("Link")
      .ident("panel")
      .end()
      .end();
  Bytes children = ChildRecord(
      "TWidget", "Panel", Bytes().prop("Buddy").ident("Elsewhere").prop("OnClick").ident("Ping"));
  // A name found nowhere and a component of the wrong type both leave the reference null, without
  // failing the load.
  children.raw(ChildRecord("TWidget", "Lost", Bytes().prop("Buddy").ident("Nobody")).v);
  children.raw(ChildRecord("TWidget", "Typed", Bytes().prop("Buddy").ident("Plain")).v);
  Load(foo, RootStream(p, children));

  auto* panel = static_cast<TWidget*>(foo.FindComponent("Panel"));
  EXPECT_EQ(foo.Buddy, panel);
  EXPECT_EQ(Item(foo, 0).Link, panel);
  // Elsewhere isn't among foo's components, so it is found through the global ones.
  EXPECT_EQ(panel->Buddy, &global);
  EXPECT_EQ(static_cast<TWidget*>(foo.FindComponent("Lost"))->Buddy, nullptr);
  EXPECT_EQ(static_cast<TWidget*>(foo.FindComponent("Typed"))->Buddy, nullptr);
  // The event belongs to the child, but its method is looked up in the root: Ping runs on foo with
  // the panel as the sender.
  panel->OnClick(panel);
  EXPECT_EQ(foo.pinged, panel);

  // Nil clears both kinds.
  Load(foo, RootStream(Bytes().prop("Buddy").tag(ValueTag::Nil).prop("OnPing").tag(ValueTag::Nil)));
  // Buddy pointed to the panel after the first load, so the nil value really had something to
  // clear.
  EXPECT_EQ(foo.Buddy, nullptr);
  EXPECT_FALSE(foo.OnPing);
}

TEST_F(ReaderChildrenTest, ReferencesOfItemsFreedByALaterValueAreDropped) {
  TFoo foo;
  Bytes p;
  // Writes List twice. The second value empties the collection and frees the first item while its
  // Link still waits for Panel, which is read only later. Resolving that reference at the end
  // would write into freed memory, so it has to be dropped together with the item.
  for (const char* caption : {"first", "second"})
    p.prop("List")
        .tag(ValueTag::Collection)
        .tag(ValueTag::List)
        .prop("Caption")
        .string(caption)
        .prop("Link")
        .ident("Panel")
        .end()
        .end();
  Load(foo, RootStream(p, ChildRecord("TWidget", "Panel")));
  ASSERT_EQ(foo.List.Count(), 1);
  EXPECT_EQ(Item(foo, 0).Caption, "second");
  EXPECT_EQ(Item(foo, 0).Link, foo.Panel);
}

TEST(ReaderTest, StreamIsLeftJustAfterTheLastByteUsed) {
  // Large enough that the buffer reads past the end of the component stream more than once.
  TFoo foo;
  std::vector<uint8_t> data(200);
  // The blob's own count: the 199 zero bytes after it make up its data.
  data[0] = 199;
  Bytes p;
  p.prop("Text").tag(ValueTag::LString).u32(10000).raw(std::string(10000, 'q'));
  p.prop("Blob.Data").binary(data);
  auto bytes = RootStream(p);
  // Marks the end of the component stream; the 5000 bytes added next belong to whatever follows it
  // and must not be used up.
  size_t used = bytes.size();
  bytes.insert(bytes.end(), 5000, 0xAB);
  TMemoryStream s(bytes);
  {
    // The reader lives in its own block, so the position is checked after it is gone. What it
    // buffered beyond the last byte used must have been given back by then.
    TReader reader(s);
    reader.ReadRootComponent(&foo);
  }
  EXPECT_EQ(s.Position(), static_cast<int64_t>(used));
  EXPECT_EQ(foo.Text.size(), 10000u);
  EXPECT_EQ(foo.Blob.Bytes.size(), 199u);
}

}  // namespace
}  // namespace vd::test
