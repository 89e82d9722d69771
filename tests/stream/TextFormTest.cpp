#include "valdrune/stream/TextForm.h"

#include <gtest/gtest.h>

#include "TestClasses.h"
#include "valdrune/stream/Resource.h"

namespace vd::test {
namespace {

std::string ToText(const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  return ObjectStreamToText(s);
}

std::vector<uint8_t> ToBinary(std::string_view text) {
  TMemoryStream s;
  ObjectTextToBinary(text, s);
  return s.Bytes();
}

TEST(TextFormTest, BinaryToTextLayout) {
  TFoo foo;
  foo.SetName("Foo1");
  foo.Number = 5;
  foo.Text = "It's\r";
  for (int i = 0; i <= 32; ++i) foo.Blob.Bytes.push_back(static_cast<uint8_t>(i));
  static_cast<TBar*>(foo.List.Add())->Caption = "a";
  auto* panel = new TWidget(&foo);
  panel->SetName("Panel");
  panel->SetParentComponent(&foo);
  panel->SetLeft(3);
  const std::vector<uint8_t> bytes = Save(foo);

  const std::string expected =
      "object Foo1: TFoo\n"
      "  Number = 5\n"
      "  Size = 0\n"
      "  Shown = False\n"
      "  Text = 'It''s'#13\n"
      "  Tone = tnBlack\n"
      "  Blob.Data = {\n"
      "    21000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E\n"
      "    1F20}\n"
      "  List = <\n"
      "    item\n"
      "      Caption = 'a'\n"
      "      Sub = <>\n"
      "    end>\n"
      "  object Panel: TWidget\n"
      "    Left = 3\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(ToText(bytes), expected);
  EXPECT_EQ(ToBinary(expected), bytes);

  // With a resource header, the same text.
  TMemoryStream res;
  SaveComponentResource(res, "FOO", &foo);
  EXPECT_EQ(ToText(res.Bytes()), expected);
}

TEST(TextFormTest, EveryValueFormRoundTripsThroughBinary) {
  const std::string text =
      "inherited Main: TThing [2]\n"
      "  I8 = -128\n"
      "  I16 = 300\n"
      "  I32 = -40000\n"
      "  F = 1.5\n"
      "  F2 = -2.5e-08\n"
      "  Big = 1e+300\n"
      "  Inf = 1E+9999\n"
      "  Tiny = 5e-324\n"
      "  S = 0.25s\n"
      "  C = -12.3456c\n"
      "  C2 = 7c\n"
      "  D = 45000.5d\n"
      "  Str = 'plain'\n"
      "  Ctl = 'a'#9'b'#255\n"
      "  Empty = ''\n"
      "  Wide = 'x'#19968'y'\n"
      "  Long = '" +
      std::string(64, 'a') +
      "' +\n"
      "    'bbbb'\n"
      "  Id = clBlack\n"
      "  Dotted = Form2.Button1\n"
      "  T = True\n"
      "  Fa = False\n"
      "  N = nil\n"
      "  Nu = Null\n"
      "  Bin = {\n"
      "    00FF}\n"
      "  NoBin = {}\n"
      "  Set = [a, b]\n"
      "  NoSet = []\n"
      "  Lst = (\n"
      "    1\n"
      "    'two'\n"
      "    (\n"
      "      3))\n"
      "  NoLst = ()\n"
      "  Coll = <\n"
      "    item\n"
      "      A = 1\n"
      "    end\n"
      "    item [5]\n"
      "    end>\n"
      "  NoColl = <>\n"
      "  inline Frame1: TFrame\n"
      "  end\n"
      "  object TNoName\n"
      "  end\n"
      "end\n";
  std::vector<uint8_t> bytes = ToBinary(text);
  EXPECT_EQ(ToText(bytes), text);
  EXPECT_EQ(ToBinary(ToText(bytes)), bytes);
}

TEST(TextFormTest, TextPicksTheSmallestTags) {
  std::string text = "object TFoo\n  A = 127\n  B = 128\n  C = $FFFFFFFF\n  D = 40000\n  E = '" +
                     std::string(300, 'x') + "'\n  F = 'x'\n    + 'y'\n  G = tRUE\nend\n";
  Bytes expected;
  expected.raw("TPF0").str("TFoo").str("");
  expected.prop("A").int8(127).prop("B").int16(128).prop("C").int8(-1).prop("D").int32(40000);
  expected.prop("E").tag(ValueTag::LString).u32(300).raw(std::string(300, 'x'));
  expected.prop("F").string("xy").prop("G").tag(ValueTag::True);
  expected.end().end();
  EXPECT_EQ(ToBinary(text), expected.v);
}

TEST(TextFormTest, WriterOutputRoundTripsByteForByte) {
  RegisterClass(TGadget::StaticClass());
  TFoo foo;
  MakeRich(foo);
  std::vector<uint8_t> bytes = Save(foo);
  std::string text = ToText(bytes);
  EXPECT_EQ(ToBinary(text), bytes);
  // And the text still loads as the object it shows.
  TFoo copy;
  Load(copy, ToBinary(text));
  EXPECT_EQ(copy.Text, foo.Text);
  EXPECT_EQ(copy.Ratio, foo.Ratio);
  UnRegisterClass(TGadget::StaticClass());
}

TEST(TextFormTest, TextErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"thing Foo: TFoo\nend\n", "'object' expected on line 1"},
      {"object Foo: TFoo\n  X = 'abc\nend\n", "Unterminated string on line 2"},
      {"object Foo: TFoo\n  X 5\nend\n", "'=' expected on line 2"},
      {"object Foo: TFoo\n  X = {0A1}\nend\n", "Invalid binary value on line 2"},
      {"object Foo: TFoo\n  X = {\n    0G}\nend\n", "Invalid binary value on line 3"},
      {"object Foo: TFoo\n  X = 4294967296\nend\n", "Integer out of range on line 2"},
      {"object Foo: TFoo\n  X = $100000000\nend\n", "Integer out of range on line 2"},
      {"object Foo: TFoo\n  X = 12.34567c\nend\n", "Invalid currency value on line 2"},
      {"object Foo: TFoo\n  X = 12abc\nend\n", "Invalid number on line 2"},
      {"object Foo: TFoo\n  X = #70000\nend\n", "Invalid character code on line 2"},
      {"object Foo: TFoo\n  X = <\n    thing\n  >\nend\n", "'>' expected on line 3"},
      {"object Foo: TFoo\n  X = ]\nend\n", "Value expected on line 2"},
      {"object Foo: TFoo\n  X = 1\n", "Identifier expected on line 3"},
      {"object Foo: TFoo\nend\nextra\n", "End of text expected on line 3"},
      {"object Foo: TFoo\n  X = " + std::string(100, '(') + "\nend\n",
       "Nesting too deep on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ToBinary(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

TEST(TextFormTest, BinaryErrorsAreTheReadersOwn) {
  EXPECT_THROW(ToText({'T', 'P', 'F', '1', 0, 0, 0, 0}), EReadError);
  EXPECT_THROW(ToText({0xFF, 0x0B, 0x00}), EInvalidImage);
  try {
    ToText(RootStream(Bytes().prop("X").u8(19)));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Invalid property value");
  }
}

}  // namespace
}  // namespace vd::test
