// The form converter as the build runs it: text in, binary component stream out, and
// nothing written when the text is wrong.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace vd::test {
namespace {

const std::string kTool = FORMCONV_BIN;

using Bytes = std::vector<uint8_t>;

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

TEST_F(FormConvTest, UsageErrorsExitWithTwo) {
  for (const TRun& r : {Run(kTool, {}), Run(kTool, {Path("a.txt")}),
                        Run(kTool, {Path("a.txt"), Path("b.bin"), Path("c")})}) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: formconv IN.txt OUT.bin\n");
  }
}

}  // namespace
}  // namespace vd::test
