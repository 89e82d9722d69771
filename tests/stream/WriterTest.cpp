/*
 * Checks the bytes TWriter produces, from single values up to whole components. Written runs a few
 * writer calls on a fresh memory stream and returns the result, while RootPropertyNames walks a
 * saved component to list which properties were stored. The tests compare with hand-built bytes,
 * read the output back through TReader in the same order it was written, or load it into a second
 * object and save that again. Together they pin tag selection, which properties are left out, and
 * the order of records.
 */
#include "valdrune/stream/Writer.h"

#include <gtest/gtest.h>

#include "valdrune/stream/Reader.h"
#include "valdrune/test/StreamClasses.h"

namespace vd::test {
namespace {

std::vector<uint8_t> Written(const std::function<void(TWriter&)>& write) {
  TMemoryStream s;
  {
    TWriter w(s);
    write(w);
    // The writer buffers its output, so without the flush the stream read below could lack some or
    // all of the bytes.
    w.FlushBuffer();
  }
  return s.Bytes();
}

// The property names of the root record of `bytes`, in stream order.
std::vector<std::string> RootPropertyNames(const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  TReader r(s);
  r.ReadSignature();
  // Class name and object name come before the properties and must be consumed first. No prefix is
  // read here, so the root record must not have one.
  r.ReadStr();
  r.ReadStr();
  std::vector<std::string> names;
  while (!r.EndOfList()) {
    names.push_back(r.ReadStr());
    // The value has to be skipped whole, nested items included, or the next ReadStr would take
    // value bytes for a name.
    r.SkipValue();
  }
  return names;
}

TEST(WriterTest, SmallComponentByteForByte) {
  TFoo foo;
  foo.SetName("Foo1");
  foo.Number = 5;
  foo.Text = "Hi";
  Bytes expected;
  expected.raw("TPF0").str("TFoo").str("Foo1");
  expected.prop("Number").int8(5);
  expected.prop("Size").int8(0);                // no default: always written
  expected.prop("Shown").tag(ValueTag::False);  // likewise
  expected.prop("Text").string("Hi");
  expected.prop("Tone").ident("tnBlack");  // through the name table
  // An empty collection is still written, as its tag and the end mark; the empty Blob leaves no
  // trace at all.
  expected.prop("List").tag(ValueTag::Collection).end();
  expected.end().end();
  EXPECT_EQ(Save(foo), expected.v);
}

TEST(WriterTest, IntegersTakeTheSmallestTag) {
  struct Case {
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  // The width follows the signed value: 127 and -128 fit one byte, 128 and -129 need two, and
  // 40000 exceeds 32767 and needs four. 0xFFFFFFFF is not narrowed to -1 here, unlike $FFFFFFFF in
  // the text form, and keeps its four bytes.
  const Case cases[] = {
      {127, {2, 0x7F}},
      {-128, {2, 0x80}},
      {128, {3, 0x80, 0x00}},
      {-129, {3, 0x7F, 0xFF}},
      {32767, {3, 0xFF, 0x7F}},
      {40000, {4, 0x40, 0x9C, 0x00, 0x00}},
      {-40000, {4, 0xC0, 0x63, 0xFF, 0xFF}},
      {0xFFFFFFFF, {4, 0xFF, 0xFF, 0xFF, 0xFF}},  // unsigned 32-bit: the same bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteInteger(c.value); }), c.bytes);
  }
  // 2^32 is the first value above the unsigned 32-bit range, and it is refused rather than cut.
  EXPECT_THROW(Written([](TWriter& w) { w.WriteInteger(int64_t{1} << 32); }), EWriteError);
}

TEST(WriterTest, IdentifiersStringsAndShortStringCuts) {
  auto ident = [](const char* s) { return Written([&](TWriter& w) { w.WriteIdent(s); }); };
  // These three words are matched without regard to case and become bare tags with no text; other
  // identifiers keep their spelling.
  EXPECT_EQ(ident("TRUE"), std::vector<uint8_t>{9});
  EXPECT_EQ(ident("false"), std::vector<uint8_t>{8});
  EXPECT_EQ(ident("Nil"), std::vector<uint8_t>{13});
  EXPECT_EQ(ident("shDark"), Bytes().ident("shDark").v);

  std::string s255(255, 'a'), s256(256, 'b');
  EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(s255); }), Bytes().string(s255).v);
  EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(s256); }),
            Bytes().tag(ValueTag::LString).u32(256).raw(s256).v);
  // WriteStr has a single length byte and no long form, so it cuts at 255, whereas WriteString
  // above switches to LString and loses nothing.
  EXPECT_EQ(Written([&](TWriter& w) { w.WriteStr(std::string(300, 'c')); }),
            Bytes().str(std::string(255, 'c')).v);
}

TEST(WriterTest, DefaultsStoredRulesAndValueForms) {
  TFoo foo;
  auto names = RootPropertyNames(Save(foo));
  // A fresh object still stores these four; Number, for one, is left out because it holds its
  // default.
  EXPECT_EQ(names, (std::vector<std::string>{"Size", "Shown", "Tone", "List"}));

  RegisterClass(TGadget::StaticClass());
  auto* panel = new TWidget(&foo);
  panel->SetName("Panel");
  panel->SetParentComponent(&foo);
  foo.Buddy = panel;
  foo.Letter = 'b';
  foo.Flag = true;
  foo.Shade = TShade::Grey;
  foo.Parts = {TPart::Legs, TPart::Arms};
  foo.Ratio = 1.5;
  foo.Tone = 7;  // in no row of the table
  // Hidden is set, yet it must be missing from the names expected below.
  foo.Hidden = 3;
  foo.Blob.Kind = 2;
  foo.Blob.Bytes = {1, 2};
  foo.Extra.kind = TVariant::Kind::Int;
  foo.Extra.Int = 300;
  foo.Note = "n";
  foo.Secret = 9;
  // The event is given its method name by loading a stream with just that property; the values
  // assigned above must survive this second load.
  Load(foo, RootStream(Bytes().prop("OnPing").ident("Ping")));
  std::vector<uint8_t> bytes = Save(foo);
  EXPECT_EQ(RootPropertyNames(bytes),
            (std::vector<std::string>{"Buddy", "Size", "Letter", "Flag", "Shown", "Shade", "Parts",
                                      "Ratio", "Tone", "Blob.Kind", "Blob.Data", "List", "Extra",
                                      "OnPing", "Note", "Secret"}));

  TMemoryStream s(bytes);
  TReader r(s);
  r.ReadSignature();
  r.ReadStr();
  r.ReadStr();
  // NextValue only looks at the tag without consuming it, so each call must be followed by a read
  // or a skip of that value before the next name.
  auto next = [&](const char* name) {
    EXPECT_EQ(r.ReadStr(), name);
    return r.NextValue();
  };
  EXPECT_EQ(next("Buddy"), ValueTag::Ident);
  EXPECT_EQ(r.ReadIdent(), "Panel");
  next("Size");
  r.SkipValue();
  EXPECT_EQ(next("Letter"), ValueTag::String);
  EXPECT_EQ(r.ReadChar(), 'b');
  EXPECT_EQ(next("Flag"), ValueTag::True);
  r.SkipValue();
  next("Shown");
  r.SkipValue();
  EXPECT_EQ(next("Shade"), ValueTag::Ident);
  EXPECT_EQ(r.ReadIdent(), "shGrey");
  EXPECT_EQ(next("Parts"), ValueTag::Set);
  // The set was assigned as Legs, Arms but is written in the order of its elements.
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"ptArms", "ptLegs"}));  // element order
  EXPECT_EQ(next("Ratio"), ValueTag::Extended);
  EXPECT_EQ(r.ReadFloat(), 1.5);
  EXPECT_EQ(next("Tone"), ValueTag::Int8);
  EXPECT_EQ(r.ReadInteger(), 7);
  next("Blob.Kind");
  EXPECT_EQ(r.ReadInteger(), 2);
  next("Blob.Data");
  // The leading 2 is the count of bytes, not Blob.Kind, which happens to be 2 as well and is
  // stored as a property of its own.
  EXPECT_EQ(r.ReadBinary(), (std::vector<uint8_t>{2, 1, 2}));
  next("List");
  r.SkipValue();
  EXPECT_EQ(next("Extra"), ValueTag::Int16);
  r.SkipValue();
  EXPECT_EQ(next("OnPing"), ValueTag::Ident);
  EXPECT_EQ(r.ReadIdent(), "Ping");
  next("Note");
  EXPECT_EQ(r.ReadString(), "n");
  next("Secret");
  EXPECT_EQ(r.ReadInteger(), 9);
  // The end mark of the property list stands between the last property and the first child, so it
  // must be consumed before the child's class name.
  r.ReadListEnd();
  // The child record follows.
  EXPECT_EQ(r.ReadStr(), "TWidget");
  EXPECT_EQ(r.ReadStr(), "Panel");
  UnRegisterClass(TGadget::StaticClass());
}

// Every value the writer produces reads back into an equal object, which writes the same
// bytes again.
TEST(WriterTest, RoundTripOfEveryKind) {
  RegisterClass(TGadget::StaticClass());
  TFoo foo;
  MakeRich(foo);
  std::vector<uint8_t> first = Save(foo);

  TFoo copy;
  Load(copy, first);
  EXPECT_EQ(copy.Name(), "Main");
  EXPECT_EQ(copy.Number, -129);
  EXPECT_EQ(copy.Size, 40000u);
  EXPECT_EQ(copy.Letter, '\xE9');
  EXPECT_TRUE(copy.Flag && copy.Shown);
  EXPECT_EQ(copy.Shade, TShade::Dark);
  EXPECT_EQ(copy.Parts, TParts{TPart::Head});
  EXPECT_EQ(copy.Ratio, -0.1);
  EXPECT_EQ(copy.Text, foo.Text);
  EXPECT_EQ(copy.Tone, 0xFF00FF);
  EXPECT_EQ(copy.Blob.Kind, 128);
  EXPECT_EQ(copy.Blob.Bytes, foo.Blob.Bytes);
  EXPECT_EQ(copy.Extra, foo.Extra);
  EXPECT_EQ(copy.Secret, -1);
  EXPECT_EQ(copy.Note, "note");
  EXPECT_EQ(copy.OnPing.MethodName, "Ping");
  ASSERT_EQ(copy.List.Count(), 2);
  EXPECT_EQ(Item(copy, 0).Caption, "first");
  EXPECT_EQ(Item(copy, 0).Value, 127);
  EXPECT_EQ(Item(copy, 0).Blob.Bytes, std::vector<uint8_t>{9});
  EXPECT_EQ(static_cast<TBar*>(Item(copy, 0).Sub.Items(0))->Value, -32768);
  auto* copyKnob = dynamic_cast<TGadget*>(copy.FindComponent("Knob"));
  ASSERT_NE(copyKnob, nullptr);
  // References are stored as names, so they must resolve to objects inside the copy and not to
  // those of the original.
  EXPECT_EQ(Item(copy, 0).Link, copyKnob);
  EXPECT_EQ(copyKnob->Buddy, &copy);
  EXPECT_EQ(copyKnob->GetParentComponent(), copy.Panel);
  EXPECT_EQ(copy.Panel->Left(), 600);

  // Saving again also catches differences in properties that the checks above do not compare one
  // by one.
  EXPECT_EQ(Save(copy), first);
  UnRegisterClass(TGadget::StaticClass());
}

TEST(WriterTest, OtherScalarValuesRoundTrip) {
  std::u16string wide = u"\u00E9\u20AC\u4E00";
  auto bytes = Written([&](TWriter& w) {
    w.WriteSingle(0.25f);
    // The raw integer counts ten-thousandths, so this is -12345.6789.
    w.WriteCurrency(-123456789);
    w.WriteDate(45000.5);
    w.WriteWideString(wide);
    w.WriteBoolean(true);
    w.WritePrefix(ffInherited | ffChildPos, 40000);
    // If this call wrote anything, the ReadValue after the prefix would not find the Nil tag of
    // the empty variant.
    w.WritePrefix(0, 5);  // no flags: no prefix at all
    w.WriteVariant(TVariant{});
  });
  TMemoryStream s(bytes);
  TReader r(s);
  EXPECT_EQ(r.ReadSingle(), 0.25f);
  EXPECT_EQ(r.ReadCurrency(), -123456789);
  EXPECT_EQ(r.ReadDate(), 45000.5);
  EXPECT_EQ(r.ReadWideString(), wide);
  EXPECT_TRUE(r.ReadBoolean());
  uint8_t flags;
  int32_t pos;
  r.ReadPrefix(flags, pos);
  EXPECT_EQ(flags, ffInherited | ffChildPos);
  EXPECT_EQ(pos, 40000);
  EXPECT_EQ(r.ReadValue(), ValueTag::Nil);
  // Nothing may be left over, which shows that each read took exactly the bytes its write
  // produced.
  EXPECT_EQ(r.Remaining(), 0);
}

}  // namespace
}  // namespace vd::test
