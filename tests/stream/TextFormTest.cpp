/*
 * Checks the conversion between the binary component stream and its text form in both directions.
 * ToText and ToBinary wrap the two conversions over memory streams, and most checks chain them:
 * text to bytes, bytes to canonical text, and that text to the same bytes again. Tables of cases
 * pin the exact bytes of single values, the message and line number of parse errors, and the
 * length limits of names. Streams written from live objects go through the same loop, so the text
 * form is also held to what the writer produces.
 */
#include "valdrune/stream/TextForm.h"

#include <gtest/gtest.h>

#include "valdrune/stream/Resource.h"
#include "valdrune/test/StreamClasses.h"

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
  // These 33 bytes, 0 to 32, are stored behind a count byte, 0x21, giving 34 in all. The text puts
  // 32 bytes on a line, so the first line ends at 1E and 1F20 wraps onto a second.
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
  // The converter has to notice the resource header and skip it; nothing of the header, not even
  // the name FOO, shows up in the text.
  SaveComponentResource(res, "FOO", &foo);
  EXPECT_EQ(ToText(res.Bytes()), expected);
}

TEST(TextFormTest, EveryValueFormRoundTripsThroughBinary) {
  // This text is already in canonical form, so it must come back character for character: strings
  // break after 64 characters, binary data starts on a new line, and empty containers stay on one
  // line. It also covers a child position on the root, an item with an index, and an object with a
  // class but no name.
  const std::string text =
      "inherited Main: TThing [2]\n"
      "  I8 = -128\n"
      "  I16 = 300\n"
      "  I32 = -40000\n"
      "  F = 1.5\n"
      "  F2 = -2.5e-08\n"
      "  Big = 1e+300\n"
      "  Inf = +INF\n"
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

// Bytes written as hex pairs, "05 CD CC".
std::vector<uint8_t> Hex(std::string_view hex) {
  std::vector<uint8_t> out;
  // Each pair is followed by one space, hence the step of 3. The bound i + 1 keeps the last pair,
  // which has no space after it.
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Every value kind, one property each: the text gives these exact bytes, the bytes give the
// canonical text back, and that text the same bytes again.
TEST(TextFormTest, EveryValueKindRoundTripsByteForByte) {
  // A string line holds at most 64 characters, so four of these make four lines. Together they are
  // 256 long, one more than a String's length byte can hold, which forces the LString tag.
  const std::string x64(64, 'x');
  struct Case {
    std::string text;            // as a user may write it
    std::vector<uint8_t> bytes;  // the value: tag and payload
    std::string canonical;       // as it is written back, when not the same
  };
  // Multi-byte numbers are little-endian: 300 is 0x012C, stored as 2C 01. Currency is an integer
  // count of ten-thousandths, so 7c is 70000, or 70 11 01 and zeros. In the list, 01 opens, 02 01
  // is the integer 1, 01 02 02 00 is the nested list and the last 00 closes. In the collection, 0E
  // opens, 02 03 is the index 3, 01 opens the item, 01 41 names the property A, and two 00 bytes
  // close the item and then the collection.
  const Case cases[] = {
      {"-128", Hex("02 80"), ""},
      {"300", Hex("03 2C 01"), ""},
      {"-40000", Hex("04 C0 63 FF FF"), ""},
      {"$FFFFFFFF", Hex("02 FF"), "-1"},
      // Extended: correctly rounded, beyond a double's range, denormal, signed zero.
      {"0.1", Hex("05 CD CC CC CC CC CC CC CC FB 3F"), ""},
      {"1e+4000", Hex("05 61 8C 55 FE 23 83 BA D1 E6 73"), ""},
      {"3.6e-4951", Hex("05 01 00 00 00 00 00 00 00 00 00"), "4e-4951"},
      {"-0.0", Hex("05 00 00 00 00 00 00 00 00 00 80"), ""},
      {"1E+9999", Hex("05 00 00 00 00 00 00 00 80 FF 7F"), "+INF"},
      {"-inf", Hex("05 00 00 00 00 00 00 00 80 FF FF"), "-INF"},
      {"+NAN", Hex("05 00 00 00 00 00 00 00 C0 FF 7F"), ""},
      {"-NAN($1)", Hex("05 01 00 00 00 00 00 00 80 FF FF"), ""},
      // Single, Date and Currency at their own widths and limits.
      {"0.1s", Hex("0F CD CC CC 3D"), ""},
      {"1e-45s", Hex("0F 01 00 00 00"), ""},
      {"+INFs", Hex("0F 00 00 80 7F"), ""},
      {"-NANs", Hex("0F 00 00 C0 FF"), ""},
      {"45000.5d", Hex("11 00 00 00 00 10 F9 E5 40"), ""},
      {"5e-324d", Hex("11 01 00 00 00 00 00 00 00"), ""},
      {"+NANd", Hex("11 00 00 00 00 00 00 F8 7F"), ""},
      {"-12.3456c", Hex("10 C0 1D FE FF FF FF FF FF"), ""},
      {"7c", Hex("10 70 11 01 00 00 00 00 00"), ""},
      {"-922337203685477.5808c", Hex("10 00 00 00 00 00 00 00 80"), ""},
      {"922337203685477.5807c", Hex("10 FF FF FF FF FF FF FF 7F"), ""},
      // Strings of each kind.
      {"'It''s'#13", Hex("06 05 49 74 27 73 0D"), ""},
      {"''", Hex("06 00"), ""},
      {"'x'#19968", Hex("12 02 00 00 00 78 00 00 4E"), ""},
      {"'" + x64 + x64 + x64 + x64 + "'",
       Bytes().tag(ValueTag::LString).u32(256).raw(std::string(256, 'x')).v,
       "'" + x64 + "' +\n    '" + x64 + "' +\n    '" + x64 + "' +\n    '" + x64 + "'"},
      // Identifiers and the value-less tags.
      {"Form2.Button1", Hex("07 0D 46 6F 72 6D 32 2E 42 75 74 74 6F 6E 31"), ""},
      {"false", Hex("08"), "False"},
      {"TRUE", Hex("09"), "True"},
      {"NIL", Hex("0D"), "nil"},
      {"Null", Hex("00"), ""},
      // Containers.
      {"{00FF}", Hex("0A 02 00 00 00 00 FF"), "{\n    00FF}"},
      {"[a, b]", Hex("0B 01 61 01 62 00"), ""},
      {"[]", Hex("0B 00"), ""},
      {"(1 (2) 'x' 1.5s)", Hex("01 02 01 01 02 02 00 06 01 78 0F 00 00 C0 3F 00"),
       "(\n    1\n    (\n      2)\n    'x'\n    1.5s)"},
      {"()", Hex("01 00"), ""},
      {"<item [3] A = +INF end>", Hex("0E 02 03 01 01 41 05 00 00 00 00 00 00 00 80 FF 7F 00 00"),
       "<\n    item [3]\n      A = +INF\n    end>"},
  };
  auto doc = [](const std::string& value) { return "object TThing\n  V = " + value + "\nend\n"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> binary = ToBinary(doc(c.text));
    // The value is the one property of an unnamed TThing, so any difference in the streams comes
    // down to the value's own bytes.
    EXPECT_EQ(binary, RootStream(Bytes().prop("V").raw(c.bytes), {}, "", "TThing"));
    const std::string text = ToText(binary);
    // An empty canonical means that the input is itself canonical and must come back unchanged.
    EXPECT_EQ(text, doc(c.canonical.empty() ? c.text : c.canonical));
    EXPECT_EQ(ToBinary(text), binary);
  }
}

TEST(TextFormTest, TextPicksTheSmallestTags) {
  // $FFFFFFFF is taken as 32 bits and becomes -1, which fits one byte, while 128 no longer does
  // and moves up to two. Strings joined by + across a line break become one value, "xy", stored
  // once.
  std::string text = "object TFoo\n  A = 127\n  B = 128\n  C = $FFFFFFFF\n  D = 40000\n  E = '" +
                     std::string(300, 'x') + "'\n  F = 'x'\n    + 'y'\n  G = tRUE\nend\n";
  Bytes expected;
  expected.raw("TPF0").str("TFoo").str("");
  expected.prop("A").int8(127).prop("B").int16(128).prop("C").int8(-1).prop("D").int32(40000);
  expected.prop("E").tag(ValueTag::LString).u32(300).raw(std::string(300, 'x'));
  expected.prop("F").string("xy").prop("G").tag(ValueTag::True);
  // The first end closes the property list and the second the empty list of children.
  expected.end().end();
  EXPECT_EQ(ToBinary(text), expected.v);
}

TEST(TextFormTest, WriterOutputRoundTripsByteForByte) {
  // The rich object contains a TGadget, which loading must create from its class name. The
  // registration is shared state, so it is taken back at the end for the tests that follow.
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
  // Equality is exact here: the decimal digits in the text must be enough to restore the very same
  // floating-point value.
  EXPECT_EQ(copy.Ratio, foo.Ratio);
  UnRegisterClass(TGadget::StaticClass());
}

TEST(TextFormTest, TextErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Numeric limits are probed just past the edge: 4294967296 is 2^32, and the currency cases lie
  // 0.0001 outside the 64-bit range. Null is refused in lists because its tag, 00, is also the
  // byte that ends a list. +NAN($0) is refused because a NaN with no payload bits would be an
  // infinity. Where an overlong name stands on a line of its own, the error gives the name's line,
  // not that of the token after it.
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
      // What the binary form cannot hold is refused, not written corrupt.
      {"object Foo: TFoo\n  X = (1\n    Null 2)\nend\n",
       "Null cannot be stored in a list on line 3"},
      {"object Foo: TFoo\n  X = ((null))\nend\n", "Null cannot be stored in a list on line 2"},
      {"object A\n  object B:\n    " + std::string(240, 'C') + "\n  end\nend\n",
       "Class name too long on line 3"},
      {"inherited " + std::string(256, 'C') + "\nend\n", "Class name too long on line 1"},
      {"object " + std::string(256, 'N') + ": TFoo\nend\n", "Name too long on line 1"},
      {"object Foo: TFoo\n  X = 1\n  " + std::string(256, 'P') + "\n  = 1\nend\n",
       "Property name too long on line 3"},
      {"object Foo: TFoo\n  X = +INFc\nend\n", "Invalid currency value on line 2"},
      {"object Foo: TFoo\n  X = -922337203685477.5809c\nend\n", "Invalid currency value on line 2"},
      {"object Foo: TFoo\n  X = 922337203685477.5808c\nend\n", "Invalid currency value on line 2"},
      {"object Foo: TFoo\n  X = +NAN($0)\nend\n", "Invalid number on line 2"},
      {"object Foo: TFoo\n  X = +NAN($1\nend\n", "Invalid number on line 2"},
      {"object Foo: TFoo\n  X = +INFINITY\nend\n", "Invalid number on line 2"},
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

// The longest names the binary form holds: a class name's length byte must stay below the
// prefix bytes (0xF0 on) unless a prefix comes first.
TEST(TextFormTest, NamesAtTheirLimitsRoundTrip) {
  const std::string c239(239, 'C'), c255(255, 'C'), n255(255, 'N');
  struct Case {
    std::string text;
    std::vector<uint8_t> head;  // the bytes after the signature
  };
  // 239 is 0xEF, the last length below the prefix range. With a prefix byte in front, a length
  // byte up to 255 is no longer ambiguous: F1 stands for inherited, F4 for inline, and F2 for a
  // child position, whose integer follows before the class name. An object's own name comes after
  // the class, so it may use all 255 without a prefix.
  const Case cases[] = {
      {"object " + c239 + "\nend\n", Bytes().str(c239).str("").v},
      {"object " + n255 + ": TFoo\nend\n", Bytes().str("TFoo").str(n255).v},
      {"inherited " + c255 + "\nend\n", Bytes().u8(0xF1).str(c255).str("").v},
      {"inline " + c255 + "\nend\n", Bytes().u8(0xF4).str(c255).str("").v},
      {"object " + c255 + " [7]\nend\n", Bytes().u8(0xF2).int8(7).str(c255).str("").v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const std::vector<uint8_t> binary = ToBinary(c.text);
    // Without this check a short result would make the iterators below run past the end. The 4 is
    // the length of the TPF0 signature.
    ASSERT_GE(binary.size(), 4 + c.head.size());
    EXPECT_EQ(std::vector<uint8_t>(binary.begin() + 4, binary.begin() + 4 + c.head.size()), c.head);
    EXPECT_EQ(ToText(binary), c.text);
  }
}

TEST(TextFormTest, BinaryErrorsAreTheReadersOwn) {
  EXPECT_THROW(ToText({'T', 'P', 'F', '1', 0, 0, 0, 0}), EReadError);
  // A leading 0xFF sends the input down the resource header path, where type 11 fails with that
  // path's own exception instead of EReadError.
  EXPECT_THROW(ToText({0xFF, 0x0B, 0x00}), EInvalidImage);
  try {
    // The tags used in the value table above go up to 0x12, the wide string; 19 is the next number
    // and belongs to no value.
    ToText(RootStream(Bytes().prop("X").u8(19)));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Invalid property value");
  }
}

}  // namespace
}  // namespace vd::test
