#include "valdrune/core/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vd {
namespace {

// args does not own its values: it refers to an array that lives as long as the cases array the
// braces initialise, so a row must not be copied into anything longer-lived.
struct FormatCase {
  const char* fmt;
  std::initializer_list<TFormatArg> args;
  const char* expected;
};

TEST(FormatTest, Directives) {
  // Width pads with spaces and never cuts; precision sets the least number of digits for an
  // integer but the greatest length for a string. The sign is not a digit, so %.4d turns -5 into
  // -0005, five characters.
  const FormatCase cases[] = {
      {"Image '%s' not found", {"herbes"}, "Image 'herbes' not found"},
      {"%d", {0}, "0"},
      {"%d", {-42}, "-42"},
      {"%4d", {50}, "  50"},
      {"%4d", {-5}, "  -5"},
      {"%4d", {123456}, "123456"},  // wider than the field: never cut
      {"%.1d", {0}, "0"},
      {"%.2d", {8}, "08"},
      {"%.3d", {7}, "007"},
      {"%.4d", {-5}, "-0005"},
      {"%.4d", {116}, "0116"},
      {"%.6d", {430LL}, "000430"},
      {"%.6d", {-9000000000LL}, "-9000000000"},
      {"%.6d", {static_cast<long long>(INT64_MIN)}, "-9223372036854775808"},
      {"%.8d", {0}, "00000000"},
      {"%u", {4294967295u}, "4294967295"},
      {"%x", {255}, "ff"},
      {"%X", {0x1FFFFFFF}, "1FFFFFFF"},
      {"%-4d|", {7}, "7   |"},
      {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
      {"%.2s", {"abcdef"}, "ab"},
      {"100%%", {}, "100%"},
      {"%s_%d", {"Form", 2}, "Form_2"},
      {"FPS /max = %4d / %4d", {49, 50u}, "FPS /max =   49 /   50"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(FormatTest, BadDirectivesRaiseConvertError) {
  EXPECT_THROW(Format("%d", {}), EConvertError);         // missing argument
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);   // wrong kind
  EXPECT_THROW(Format("%s", {3}), EConvertError);
  EXPECT_THROW(Format("%q", {3}), EConvertError);
  EXPECT_THROW(Format("50%", {}), EConvertError);
}

TEST(RoundingTest, HalvesGoToEven) {
  // A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. A double holds 1e15 + 0.5
  // exactly, so the last row is a true tie too.
  const struct {
    double in;
    int64_t out;
  } cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {-0.5, 0},  {-1.5, -2}, {-2.5, -2},
               {0.49, 0}, {0.51, 1},  {-0.51, -1}, {3.0, 3},  {1e15 + 0.5, 1000000000000000}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(RoundingTest, TruncGoesTowardZero) {
  EXPECT_EQ(Trunc(2.9), 2);
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(Trunc(-0.1), 0);
}

TEST(RoundingTest, ValuesOutsideTheTypeRaiseRangeError) {
  EXPECT_THROW(Round(1e19), ERangeError);
  EXPECT_THROW(Trunc(-1e19), ERangeError);
  // NaN compares false with both limits, so testing only for too small or too large would let it
  // through.
  EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), ERangeError);
  // The limit applies to the rounded value: this input is above INT32_MAX yet rounds back to it.
  EXPECT_EQ(Round32(2147483647.4), 2147483647);
  EXPECT_THROW(Round32(2147483647.5), ERangeError);  // rounds to 2^31
  EXPECT_THROW(Round32(-2147483649.0), ERangeError);
  EXPECT_EQ(RangeChecked<int32_t>(-2147483648LL), INT32_MIN);
  EXPECT_THROW(RangeChecked<int32_t>(2147483648LL), ERangeError);
  EXPECT_THROW(RangeChecked<uint8_t>(-1), ERangeError);
}

TEST(CheckedArithmeticTest, LimitsRaiseIntOverflow) {
  EXPECT_EQ(CheckedAdd<int32_t>(INT32_MAX - 1, 1), INT32_MAX);
  EXPECT_THROW(CheckedAdd<int32_t>(INT32_MAX, 1), EIntOverflow);
  EXPECT_THROW(CheckedSub<int32_t>(INT32_MIN, 1), EIntOverflow);
  // The product is 2^31, one more than INT32_MAX; negated, as in the next check, it is exactly
  // INT32_MIN and fits.
  EXPECT_THROW(CheckedMul<int32_t>(65536, 32768), EIntOverflow);
  EXPECT_EQ(CheckedMul<int32_t>(-65536, 32768), INT32_MIN);
  EXPECT_EQ(CheckedSub<uint32_t>(1u, 1u), 0u);
  EXPECT_THROW(CheckedSub<uint32_t>(0u, 1u), EIntOverflow);
  EXPECT_THROW(CheckedAdd<uint32_t>(UINT32_MAX, 1u), EIntOverflow);
  EXPECT_EQ(CheckedDiv<int32_t>(-7, 2), -3);
  EXPECT_THROW(CheckedDiv<int32_t>(INT32_MIN, -1), EIntOverflow);
  EXPECT_THROW(CheckedDiv<int32_t>(1, 0), EDivByZero);
  try {
    CheckedSub<uint32_t>(0u, 1u);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Integer overflow");
  }
}

TEST(CodePageTest, LowerCaseFollowsWindows1252) {
  // Every byte: its lower case by the code page's rules.
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if (c >= 'A' && c <= 'Z') expected = c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) expected = c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E) expected = c + 16;
    if (c == 0x9F) expected = 0xFF;
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
    // numbers.
    EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c))), expected) << c;
  }
  EXPECT_EQ(AnsiLowerCase("\xC9T\xC9"), "\xE9t\xE9");
  // This pair is not 32 apart: 0xFF - 32 would be 0xDF, a different letter.
  EXPECT_EQ(AnsiUpperChar('\xFF'), '\x9F');
  EXPECT_EQ(AnsiUpperChar('\xF7'), '\xF7');  // division sign has no case
}

TEST(CodePageTest, ComparisonIgnoresCaseByCodePage) {
  EXPECT_TRUE(AnsiSameText("HERBE", "herbe"));
  // The literals are split because a hex escape takes in every hex digit that follows, including
  // the A.
  EXPECT_TRUE(AnsiSameText("\x8A" "A", "\x9A" "a"));
  EXPECT_FALSE(AnsiSameText("herbe", "herbes"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
  // ASCII-only comparison leaves the accented letters alone.
  EXPECT_TRUE(SameText("Picture.Data", "picture.data"));
  EXPECT_FALSE(SameText("\xC9", "\xE9"));
}

TEST(CodePageTest, Utf8Conversion) {
  EXPECT_EQ(Cp1252ToUtf8("Dur\xE9" "e"), "Dur\xC3\xA9" "e");
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");  // undefined byte
}

TEST(CodePageTest, Utf8BackToTheCodePage) {
  // Every byte comes back from its character; the five bytes the code page leaves
  // undefined from the C1 controls of their number.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    const std::string utf8 =
        undefined ? std::string{'\xC2', static_cast<char>(b)} : Cp1252ToUtf8(byte);
    EXPECT_EQ(Utf8ToCp1252(utf8), byte) << "byte " << b;
  }
  EXPECT_EQ(Utf8ToCp1252("Dur\u00E9e \u20AC"), std::string("Dur\xE9") + "e \x80");
  const struct {
    const char* text;
    size_t valid;  // its well-formed prefix
  } refused[] = {
      {"\xEF\xBF\xBD", 3},        // U+FFFD: well-formed, but no byte holds it
      {"\xC2\x80", 2},            // U+0080: likewise (0x80 is the euro sign)
      {"\xE2\x82", 0},            // cut short
      {"a\xC0\xA1", 1},           // overlong
      {"\xED\xA0\x80", 0},        // a surrogate
      {"ab\xF4\x90\x80\x80", 2},  // past U+10FFFF
      {"\x80", 0},                // a continuation byte alone
  };
  for (const auto& r : refused) {
    EXPECT_EQ(Utf8ToCp1252(r.text), std::nullopt) << r.text;
    EXPECT_EQ(Utf8ValidLength(r.text), r.valid) << r.text;
  }
}

TEST(IdentTest, ValidIdentifiers) {
  EXPECT_TRUE(IsValidIdent("_1"));
  EXPECT_TRUE(IsValidIdent("DXDraw1"));
  EXPECT_FALSE(IsValidIdent("1abc"));
  EXPECT_FALSE(IsValidIdent("with space"));
  EXPECT_FALSE(IsValidIdent(""));
}

}  // namespace
}  // namespace vd

namespace vd {
namespace {

TEST(FileExtensionTest, TheLastDotOfTheLastPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"art/hero.png", "png"}, {"x\\y.BMP", "BMP"}, {"a.tar.gz", "gz"}, {"dir.d/file", ""},
      {"dir.d\\file", ""},     {"plain", ""},       {"end.", ""},       {"", ""}};
  for (const auto& [name, ext] : cases) EXPECT_EQ(FileExtension(name), ext) << name;
}

}  // namespace
}  // namespace vd
