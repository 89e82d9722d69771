// The form converter as the build runs it: text in, binary component stream out, and
// nothing written when the text is wrong.
#include <gtest/gtest.h>

#include "valdrune/test/ToolRunner.h"

namespace vd::test {
namespace {

// Runs the converter on small text files and checks its binary output, messages and exit status.
// Expected streams are put together by hand, from Str for names and plain byte lists for values,
// joined by Concat. A failed conversion must give status 1 and leave no output file, and a wrong
// number of arguments gives 2. One test goes through two tools: the asset tool dumps a stream to
// text and the converter turns it back.
const std::string kTool = FORMCONV_BIN;

using Bytes = std::vector<uint8_t>;

// A name in the stream is a length byte and then its characters, so Tag becomes 03 54 61 67 and an
// empty name a single 0. Names passed here must stay below 256 characters, since the length is cut
// to one byte.
Bytes Str(std::string_view s) {
  Bytes b(s.size() + 1);
  b[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + 1);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class FormConvTest : public TToolTest {};

TEST_F(FormConvTest, WritesTheBinaryStream) {
  WriteAll(Path("main.txt"),
           "object Main: TForm\n"
           "  Tag = 300\n"
           "  Data = {}\n"
           "  object TTimer\n"
           "  end\n"
           "end\n");
  const TRun r = Run(kTool, {Path("main.txt"), Path("main.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Empty binary data and an unnamed child are written as such.
  const Bytes expected = Concat({{'T', 'P', 'F', '0'},
                                 Str("TForm"),
                                 Str("Main"),
                                 Str("Tag"),
                                 {0x03, 0x2C, 0x01},
                                 Str("Data"),
                                 {0x0A, 0, 0, 0, 0},
                                 {0},
                                 Str("TTimer"),
                                 Str(""),
                                 {0, 0},
                                 {0}});
  // Marker 03 announces a 16-bit number, low byte first: 300 is 0x012C, so 2C 01. Marker 0A has a
  // four-byte length, here 0. One zero ends an object's properties and another its children, so
  // the last three zeros close TTimer's two lists and then Main's children.
  EXPECT_EQ(ReadBytes(Path("main.bin")), expected);
}

TEST_F(FormConvTest, FailuresExitWithOneAndWriteNothing) {
  WriteAll(Path("bad.txt"), "object Main: TForm\n  Tag = 'open\nend\n");
  struct Case {
    std::string in, message;
  } cases[] = {
      {Path("bad.txt"), Path("bad.txt") + ": "},
      {Path("missing.txt"), Path("missing.txt") + ": Cannot open file " + Path("missing.txt")},
  };
  for (const Case& c : cases) {
    const TRun r = Run(kTool, {c.in, Path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n"));
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  }
  EXPECT_NE(Run(kTool, {Path("bad.txt"), Path("out.bin")}).err.find(" on line 2"),
            std::string::npos);
}

// A stream holding values a double cannot carry: the dump of it, converted back, must
// give the same bytes.
TEST_F(FormConvTest, DumpedValuesConvertBackToTheSameBytes) {
  // Marker 05 is an 80-bit float: 64 bits of mantissa, low byte first, then 16 bits of sign and
  // exponent. The mantissa of Odd is C000000000000001, which the dump shows without its top bit as
  // 4000000000000001.
  const Bytes stream = Concat({{'T', 'P', 'F', '0'},
                               Str("TThing"),
                               Str(""),
                               Str("Tenth"),  // 0.1 correctly rounded to 64 bits
                               {0x05, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F},
                               Str("Huge"),  // 1e+4000
                               {0x05, 0x61, 0x8C, 0x55, 0xFE, 0x23, 0x83, 0xBA, 0xD1, 0xE6, 0x73},
                               Str("Tiny"),  // the smallest denormal
                               {0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               Str("Odd"),  // a NaN with a payload
                               {0x05, 0x01, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF},
                               Str("S"),  // the single nearest 0.1
                               {0x0F, 0xCD, 0xCC, 0xCC, 0x3D},
                               Str("D"),  // an infinite date
                               {0x11, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F},
                               Str("Least"),  // the smallest currency amount
                               {0x10, 0, 0, 0, 0, 0, 0, 0, 0x80},
                               {0, 0}});
  {
    std::ofstream f(Path("in.bin"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.data()),
            static_cast<std::streamsize>(stream.size()));
  }
  const TRun dump = Run(ASSETTOOL_BIN, {"dump", Path("in.bin")});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The suffixes s, d and c stand for the single, date and currency types; without them the text
  // would not tell the converter which marker byte to write.
  EXPECT_EQ(dump.out,
            "object TThing\n"
            "  Tenth = 0.1\n"
            "  Huge = 1e+4000\n"
            "  Tiny = 4e-4951\n"
            "  Odd = -NAN($4000000000000001)\n"
            "  S = 0.1s\n"
            "  D = +INFd\n"
            "  Least = -922337203685477.5808c\n"
            "end\n");
  WriteAll(Path("dump.txt"), dump.out);
  const TRun conv = Run(kTool, {Path("dump.txt"), Path("out.bin")});
  ASSERT_EQ(conv.status, 0) << conv.err;
  EXPECT_EQ(ReadBytes(Path("out.bin")), stream);
}

// What the binary form cannot hold is refused with the line, and nothing is written.
TEST_F(FormConvTest, RefusesWhatTheStreamCannotHold) {
  // 240 letters would fit a length byte, but 240 is 0xF0, and from there on the byte before an
  // object is read as flags. Null is refused in a list because its marker is the zero that ends
  // the list.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"object Main: TForm\n  L = (1 Null 2)\nend\n", "Null cannot be stored in a list on line 2"},
      {"object Main: TForm\n  object Child:\n    " + std::string(240, 'T') + "\n  end\nend\n",
       "Class name too long on line 3"},
      {"object " + std::string(300, 'M') + ": TForm\nend\n", "Name too long on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteAll(Path("in.txt"), c.text);
    const TRun r = Run(kTool, {Path("in.txt"), Path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Path("in.txt") + ": " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  }
}

TEST_F(FormConvTest, UsageErrorsExitWithTwo) {
  // The input file does not exist, yet the status is 2 and not 1: the arguments are counted before
  // a file is opened.
  for (const TRun& r : {Run(kTool, {}), Run(kTool, {Path("a.txt")}),
                        Run(kTool, {Path("a.txt"), Path("b.bin"), Path("c")})}) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: formconv IN.txt OUT.bin\n");
  }
}

}  // namespace
}  // namespace vd::test
