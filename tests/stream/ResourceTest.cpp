/*
 * Checks the resource wrapper around a component stream: a 0xFF marker, type 10, a zero-terminated
 * name, flags and a size, followed by the component's bytes. Header builds such headers by hand,
 * so the expected bytes do not come from the code under test. Some tests save and compare bytes;
 * others feed good, bad, short and unterminated headers to the reader and check where the stream
 * position ends up.
 */
#include "valdrune/stream/Resource.h"

#include <gtest/gtest.h>

#include "valdrune/test/StreamClasses.h"

namespace vd::test {
namespace {

Bytes Header(std::string_view name, uint16_t flags, uint32_t size) {
  Bytes b;
  b.u8(0xFF).u16(10).raw(name).u8(0).u16(flags).u32(size);
  return b;
}

TEST(ResourceTest, SaveWritesTheHeaderTheStreamAndTheTrueSize) {
  TFoo foo;
  foo.Number = 3;
  TMemoryStream s;
  s.WriteBuffer("xyz", 3);  // the header need not start at 0
  SaveComponentResource(s, "example", &foo);
  // The header's size field counts these bytes alone, neither the header itself nor the "xyz" in
  // front of it.
  std::vector<uint8_t> component = Save(foo);

  Bytes expected;
  expected.raw("xyz").raw(Header("EXAMPLE", 0x1030, static_cast<uint32_t>(component.size())).v);
  expected.raw(component);
  EXPECT_EQ(s.Bytes(), expected.v);
  EXPECT_EQ(s.Position(), s.Size());

  s.SetPosition(3);
  TFoo back;
  LoadComponentResource(s, &back);
  EXPECT_EQ(back.Number, 3);
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(ResourceTest, WrittenNamesAreCutTo63Characters) {
  TFoo foo;
  TMemoryStream s;
  SaveComponentResource(s, std::string(70, 'n'), &foo);
  const auto& b = s.Bytes();
  // The marker and the two type bytes take offsets 0 to 2, so 63 characters fill 3 to 65 and the
  // zero lands at 66.
  EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 66), std::string(63, 'N'));
  EXPECT_EQ(b[66], 0);
  TMemoryStream t;
  SaveComponentResource(t, std::string("ab\0cd", 5), &foo);  // a zero byte ends the name
  EXPECT_EQ(t.Bytes()[5], 0);
  // This is the low byte of the flags 0x1030, which follow the shortened "AB" and its zero
  // directly.
  EXPECT_EQ(t.Bytes()[6], 0x30);
}

TEST(ResourceTest, ReadingChecksOnlyTheMarkerAndTheType) {
  auto body = RootStream(Bytes().prop("Number").int8(7));
  struct Case {
    Bytes header;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {Header("ANY name at all", 0, 0), nullptr},
      {Header("", 0xFFFF, 0xFFFFFFFF), nullptr},
      {Header(std::string(63, 'Q'), 0x1030, 1), nullptr},
      {Bytes().u8(0xFE).u16(10).u8(0).u16(0x1030).u32(0), "Invalid stream format"},
      {Bytes().u8(0xFF).u16(11).u8(0).u16(0x1030).u32(0), "Invalid stream format"},
      {Bytes().u8(0x00), "Invalid stream format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.v.size());
    Bytes all = c.header;
    all.raw(body);
    TMemoryStream s(all.v);
    TFoo foo;
    if (!c.error) {
      LoadComponentResource(s, &foo);
      EXPECT_EQ(foo.Number, 7);
      EXPECT_EQ(s.Position(), s.Size());
    } else {
      try {
        LoadComponentResource(s, &foo);
        ADD_FAILURE() << "no error";
      } catch (const EInvalidImage& e) {
        EXPECT_EQ(e.Message, c.error);
      }
      // A refused header stops the load before a property is read, so Number keeps its initial
      // value.
      EXPECT_EQ(foo.Number, 0);
    }
  }
}

TEST(ResourceTest, ShortAndUnterminatedHeadersFailWithoutReadingPastThem) {
  {
    // Missing bytes count as zero: an empty name, then the component stream is missing.
    TMemoryStream s(std::vector<uint8_t>{0xFF, 0x0A, 0x00});
    TFoo foo;
    EXPECT_THROW(LoadComponentResource(s, &foo), EReadError);
  }
  {
    // A name without its zero byte ends at the header's 79th byte: reading goes on at 86.
    Bytes b;
    // The cut name ends with offset 79; the next six 'A's are consumed as flags and size, 80 + 2 +
    // 4 = 86.
    b.u8(0xFF).u16(10).raw(std::string(83, 'A')).raw(RootStream({}));
    TMemoryStream s(b.v);
    ReadResourceHeader(s);
    EXPECT_EQ(s.Position(), 86);
  }
}

TEST(ResourceTest, TheStreamIsLeftAfterTheComponentStream) {
  Bytes b = Header("X", 0x1030, 0);
  b.raw(RootStream({})).raw("trailing bytes");
  TMemoryStream s(b.v);
  TFoo foo;
  LoadComponentResource(s, &foo);
  // The text "trailing bytes" is 14 long; the end is found from the component stream, since the
  // header's size says 0.
  EXPECT_EQ(s.Position(), static_cast<int64_t>(b.v.size() - 14));
}

}  // namespace
}  // namespace vd::test
