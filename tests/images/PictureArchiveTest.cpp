// Image archives: the byte layout written and read, the item properties and their
// encodings, what loading does to the list around the reading, and damaged archives.
#include "valdrune/images/PictureArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "valdrune/dx/Display.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/stream/Filer.h"
#include "valdrune/test/PictureFixtures.h"
#include "valdrune/test/Print.h"
#include "valdrune/window/Controls.h"

namespace vd {
namespace {

using Bytes = std::vector<uint8_t>;

// Hand-made stream bytes.
struct B {
  // The bytes built so far. The methods append here and return the builder, so that calls chain in
  // stream order.
  Bytes v;
  B& u8(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  // Low byte first: u16(0x1030) appends 30 10. No masking is needed because u8 keeps only the low
  // eight bits.
  B& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  B& u32(uint32_t x) { return u16(x).u16(x >> 16); }
  B& raw(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  B& raw(const Bytes& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  // The length takes a single byte, so this form suits strings of up to 255 characters; a longer
  // one would get a wrapped length.
  B& str(std::string_view s) { return u8(static_cast<uint32_t>(s.size())).raw(s); }
  B& tag(ValueTag t) { return u8(static_cast<uint32_t>(t)); }
  B& prop(std::string_view name) { return str(name); }
  // Negative values are stored in two's complement, so int8(-1) appends FF after the tag.
  B& int8(int32_t x) { return tag(ValueTag::Int8).u8(static_cast<uint32_t>(x)); }
  B& int32(int32_t x) { return tag(ValueTag::Int32).u32(static_cast<uint32_t>(x)); }
  B& ident(std::string_view s) { return tag(ValueTag::Ident).str(s); }
  // The length counts the bytes after it and takes four bytes, unlike the one-byte length of str.
  B& binary(const Bytes& b) {
    return tag(ValueTag::Binary).u32(static_cast<uint32_t>(b.size())).raw(b);
  }
};

// The stored form of the 2 x 1 picture of 1 bit (black, white; the left pixel white).
Bytes DotStoredForm() {
  // 40 bytes of header, 8 of palette and 4 of pixels make 52. The single row is padded to four
  // bytes, and its top bit, 0x80, selects palette entry 1, white, for the left pixel.
  B b;
  b.u32(40).u32(2).u32(1).u16(1).u16(1).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0);
  b.u32(0x00000000).u32(0x00FFFFFF);
  b.u32(0x00000080);
  return b.v;
}

// The class name carries its own length byte, so "TDIB" with the 52-byte form gives 5 + 52 = 57
// bytes.
Bytes PictureData(std::string_view className, const Bytes& data) {
  return B().str(className).raw(data).v;
}

// The properties of one item as the writer orders them, with the values of the worked
// example unless told otherwise.
struct ItemProps {
  // An empty name leaves the Name property out, as the writer does.
  std::string name = "Dot";
  // Without a value Picture.Data is left out entirely, which is not the same as an empty block of
  // data.
  std::optional<Bytes> picture = PictureData("TDIB", DotStoredForm());
  // Zero leaves the property out. Other values are encoded in one signed byte, so they must lie
  // between -128 and 127.
  int32_t skipHeight = 0, skipWidth = 0;
  // Already encoded, tag included, so that a test can supply an ident or an integer of a given
  // width.
  Bytes transparentColor = B().ident("clBlack").v;

  // The names go out in alphabetical order, and comparisons with saved archives depend on it. The
  // pattern sizes are written even when zero, while a zero skip is omitted. The closing zero byte
  // is left to Archive.
  Bytes Encode() const {
    B b;
    if (!name.empty()) b.prop("Name").tag(ValueTag::String).str(name);
    b.prop("PatternHeight").int8(0).prop("PatternWidth").int8(0);
    if (picture) b.prop("Picture.Data").binary(*picture);
    if (skipHeight) b.prop("SkipHeight").int8(skipHeight);
    if (skipWidth) b.prop("SkipWidth").int8(skipWidth);
    b.prop("SystemMemory").tag(ValueTag::False).prop("Transparent").tag(ValueTag::True);
    b.prop("TransparentColor").raw(transparentColor);
    return b.v;
  }
};

// A whole archive: resource header, carrier record, the items' property lists (each
// ends with its own zero byte here), the closing zero bytes. `rootProps` come before List.
Bytes Archive(const std::vector<Bytes>& items,
              std::string_view rootClass = "TPictureCollectionComponent",
              std::string_view resourceName = "EXAMPLE", std::string_view rootName = "",
              const Bytes& rootProps = {}) {
  // The body is built first because the header in front of it holds its length.
  B body;
  body.raw("TPF0").str(rootClass).str(rootName).raw(rootProps);
  body.prop("List").tag(ValueTag::Collection);
  for (const Bytes& item : items) body.tag(ValueTag::List).raw(item).u8(0);
  // These end the collection, the root's property list and the root's list of children, in that
  // order.
  body.u8(0).u8(0).u8(0);
  B all;
  // Besides the name the header takes 10 bytes: 1 + 2 + 1 for the terminator + 2 + 4. With
  // "EXAMPLE" the body therefore starts at offset 17.
  all.u8(0xFF)
      .u16(10)
      .raw(resourceName)
      .u8(0)
      .u16(0x1030)
      .u32(static_cast<uint32_t>(body.v.size()));
  return all.raw(body.v).v;
}

// The worked example, row by row.
Bytes WorkedExample() {
  // Mostly spelled out in literal bytes, without the property helpers or Archive, so that a
  // mistake in those cannot hide the same mistake in the writer.
  B b;
  b.u8(0xFF).u8(0x0A).u8(0x00);
  b.raw("EXAMPLE").u8(0);
  b.u8(0x30).u8(0x10);
  // 0xD5 is 213, the number of bytes from TPF0 to the end; with the 17 of the header the whole is
  // 230.
  b.u8(0xD5).u8(0).u8(0).u8(0);
  b.raw("TPF0");
  b.u8(0x1B).raw("TPictureCollectionComponent");
  b.u8(0x00);
  b.u8(0x04).raw("List");
  b.u8(0x0E);
  b.u8(0x01);
  b.u8(0x04).raw("Name").u8(0x06).u8(0x03).raw("Dot");
  b.u8(0x0D).raw("PatternHeight").u8(0x02).u8(0x00);
  b.u8(0x0C).raw("PatternWidth").u8(0x02).u8(0x00);
  // 0x39 is 57: five bytes of class name and 52 of stored form.
  b.u8(0x0C).raw("Picture.Data").u8(0x0A).u8(0x39).u8(0).u8(0).u8(0);
  b.u8(0x04).raw("TDIB");
  b.u32(40).u32(2).u32(1).u16(1).u16(1);
  // The remaining 24 of the 40 header bytes. The only one that is not zero is the low byte of the
  // image size, 4.
  for (int i = 0; i < 24; ++i) b.u8(i == 4 ? 0x04 : 0x00);
  b.u8(0).u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u8(0xFF).u8(0);
  b.u8(0x80).u8(0).u8(0).u8(0);
  b.u8(0x0C).raw("SystemMemory").u8(0x08);
  b.u8(0x0B).raw("Transparent").u8(0x09);
  b.u8(0x10).raw("TransparentColor").u8(0x07).u8(0x07).raw("clBlack");
  // The first zero ends the item's properties; the other three are the closing ones that Archive
  // also adds.
  b.u8(0).u8(0).u8(0).u8(0);
  return b.v;
}

Bytes Save(const TPictureCollection& list, std::string_view resourceName = "EXAMPLE") {
  TMemoryStream s;
  SavePictureArchive(s, list, resourceName);
  // The writer must leave the stream at its end, so that anything written next would follow the
  // archive.
  EXPECT_EQ(s.Position(), s.Size());
  return s.Bytes();
}

void Load(TPictureCollection& list, const Bytes& bytes) {
  TMemoryStream s(bytes);
  list.LoadFromStream(s);
}

// The message a load ends with ("" when it succeeds).
std::string LoadError(TPictureCollection& list, const Bytes& bytes) {
  // Only the library's own Exception is turned into text; an exception of another kind passes
  // through and fails the test.
  try {
    Load(list, bytes);
  } catch (const Exception& e) {
    return e.Message;
  }
  return {};
}

using test::DotPicture;

// A failure inside an item is wrapped twice: once with the item's class and property, then with
// the carrier's class and List. This is the outer part for a carrier without a name.
constexpr const char* kListPrefix = "Error reading TPictureCollectionComponent.List: ";

class PictureArchiveTest : public ::testing::Test {
 protected:
  // The display is a member of the fixture, so it outlives the lists declared in the test bodies
  // that are initialised with it.
  PictureArchiveTest() : display(nullptr) { display.Initialize(); }
  TDXDraw display;
};

TEST_F(PictureArchiveTest, WorkedExampleIsWrittenByteForByte) {
  const Bytes expected = WorkedExample();
  // A wrong size here points to the hand-made bytes rather than to the writer.
  ASSERT_EQ(expected.size(), 230u);
  TPictureCollection list;
  TPictureCollectionItem* dot = list.Add();
  dot->SetName("Dot");
  dot->Picture()->SetGraphic(DotPicture());
  // The name is passed in mixed case and expected in capitals, as the writer stores it.
  EXPECT_EQ(Save(list, "Example"), expected);
}

TEST_F(PictureArchiveTest, WorkedExampleLoadsIntoOneDrawablePattern) {
  TPictureCollection list;
  // Initialising before the load lets the load build the surfaces that the pattern and drawing
  // checks need.
  list.Initialize(&display);
  Load(list, WorkedExample());
  ASSERT_EQ(list.Count(), 1);
  TPictureCollectionItem* dot = list.Items(0);
  EXPECT_EQ(dot->Name(), "Dot");
  EXPECT_TRUE(dot->Transparent);
  EXPECT_FALSE(dot->SystemMemory);
  EXPECT_EQ(dot->TransparentColor(), clBlack);
  // With both pattern sizes zero the whole picture counts as one pattern, 2 by 1.
  ASSERT_EQ(dot->PatternCount(), 1);
  EXPECT_EQ(dot->PatternRect(0), (TRect{0, 0, 2, 1}));
  EXPECT_EQ(list.Find("dot"), dot);

  // Drawn onto grey: the white pixel lands, the black one is left out.
  TDirectDrawSurface dest(&display);
  dest.SetSize(2, 1, TSurfacePixelFormat::RGB565);
  // Expected colours are converted by the destination itself, so the comparisons are between pixel
  // values in its own format.
  const uint32_t grey = dest.ConvertRGB(128, 128, 128);
  dest.Fill(grey);
  dot->Draw(dest, 0, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0), dest.ConvertRGB(255, 255, 255));
  EXPECT_EQ(dest.Pixel(1, 0), grey);

  // And written again, it is the same archive.
  EXPECT_EQ(Save(list), WorkedExample());
}

TEST_F(PictureArchiveTest, HeaderNameFlagsAndSizeAreNotRead) {
  for (std::string_view name : {"", "X", "any name, even lower case", "ANIM.DXG"}) {
    Bytes bytes = Archive({ItemProps().Encode()}, "TPictureCollectionComponent", name);
    // One marker byte, two type bytes, the name and its terminator come before the flags, hence 4
    // plus the name's length. The size follows two bytes later: with the name "X" the flags are at
    // 5 and the size at 7.
    bytes[4 + name.size()] = 0x77;  // flags
    bytes[6 + name.size()] = 0x01;  // a wrong data size
    TPictureCollection list;
    EXPECT_EQ(LoadError(list, bytes), "") << name;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Picture()->Width(), 2);
  }
}

TEST_F(PictureArchiveTest, WriterUpperCasesAndCutsTheResourceName) {
  TPictureCollection list;
  const Bytes bytes = Save(list, std::string(70, 'q'));
  // The name starts at offset 3 and is cut to 63 characters, so its terminator sits at 3 + 63 =
  // 66.
  EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 66), std::string(63, 'Q'));
  EXPECT_EQ(bytes[66], 0);
}

TEST_F(PictureArchiveTest, RootClassNameIsIgnoredButItemPropertiesAreChecked) {
  TPictureCollection list;
  EXPECT_EQ(LoadError(list, Archive({ItemProps().Encode()}, "TWaveCollectionComponent")), "");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name(), "Dot");

  // Name comes before the unknown property, so the item already bears it when the load fails.
  const Bytes sound =
      B().prop("Name").tag(ValueTag::String).str("Hit").prop("Looped").tag(ValueTag::False).v;
  EXPECT_EQ(LoadError(list, Archive({sound}, "TWaveCollectionComponent")),
            std::string(kListPrefix) +
                "Error reading TPictureCollectionItem.Looped: Property does not exist");
  // What was read before the failure stays.
  ASSERT_EQ(list.Count(), 1);
  // "Hit" instead of "Dot" shows that the earlier items were dropped before the failing archive
  // was read.
  EXPECT_EQ(list.Items(0)->Name(), "Hit");
}

TEST_F(PictureArchiveTest, OmittedPropertiesKeepTheValuesOfANewItem) {
  TPictureCollection list;
  Load(list, Archive({B().prop("PatternWidth").int8(5).v}));
  ASSERT_EQ(list.Count(), 1);
  const TPictureCollectionItem* item = list.Items(0);
  EXPECT_EQ(item->Name(), "");
  EXPECT_EQ(item->PatternWidth, 5);
  EXPECT_EQ(item->SkipHeight, 0);
  EXPECT_EQ(item->SkipWidth, 0);
  EXPECT_TRUE(item->Transparent);
  // Without Picture.Data in the stream no graphic is created, not even an empty one.
  EXPECT_EQ(item->Picture()->Graphic(), nullptr);
}

// Idents are matched without regard to case. Integers are taken as they are and sign-extended, so
// the single byte FF is read as -1 and not as 255.
TEST_F(PictureArchiveTest, TransparentColorIsReadFromIdentsAndIntegers) {
  struct Case {
    Bytes value;
    TColor color;
  } cases[] = {
      {B().ident("clfuchsia").v, 0x00FF00FF},
      {B().ident("CLBTNFACE").v, clBtnFace},
      {B().ident("clNone").v, clNone},
      {B().int32(0x00FE00FF).v, 0x00FE00FF},
      {B().int8(-1).v, -1},
  };
  for (const Case& c : cases) {
    ItemProps props;
    props.transparentColor = c.value;
    TPictureCollection list;
    Load(list, Archive({props.Encode()}));
    EXPECT_EQ(list.Items(0)->TransparentColor(), c.color);
  }
}

// A colour with an ident is written by name, zero included. The others take the narrowest integer
// that holds them: 0x7F fits Int8, 0x1234 needs Int16 and 0x00FE00FF needs Int32.
TEST_F(PictureArchiveTest, TransparentColorIsWrittenAsTheFirstIdentOrAnInteger) {
  struct Case {
    TColor color;
    Bytes encoded;
  } cases[] = {
      {0x00FF00FF, B().ident("clFuchsia").v},
      {0x00FE00FF, B().int32(0x00FE00FF).v},
      {0, B().ident("clBlack").v},
      {clBtnFace, B().ident("clBtnFace").v},
      {0x7F, B().int8(0x7F).v},
      {0x1234, B().tag(ValueTag::Int16).u16(0x1234).v},
  };
  for (const Case& c : cases) {
    TPictureCollection list;
    TPictureCollectionItem* item = list.Add();
    item->SetName("Dot");
    item->Picture()->SetGraphic(DotPicture());
    item->SetTransparentColor(c.color);
    ItemProps props;
    props.transparentColor = c.encoded;
    // The whole archive is compared, so the colour may not disturb the properties in front of it
    // either.
    EXPECT_EQ(Save(list), Archive({props.Encode()})) << c.color;
  }
}

// The cases cover an unknown ident, values of the wrong kind, picture data that is damaged or
// empty, and a path that goes below a plain string property.
TEST_F(PictureArchiveTest, BadValuesFailWithTheWrappedMessage) {
  struct Case {
    Bytes item;
    std::string message;
  } cases[] = {
      {B().prop("TransparentColor").ident("clPink").v,
       "Error reading TPictureCollectionItem.TransparentColor: Invalid property value"},
      {B().prop("Transparent").ident("Maybe").v,
       "Error reading TPictureCollectionItem.Transparent: Invalid property value"},
      {B().prop("PatternWidth").tag(ValueTag::String).str("5").v,
       "Error reading TPictureCollectionItem.PatternWidth: Invalid property value"},
      {B().prop("Picture.Data").tag(ValueTag::String).str("TDIB").v,
       "Error reading TPictureCollectionItem.Picture.Data: Invalid property value"},
      {B().prop("Picture.Data").binary(PictureData("TDIB", {1, 2, 3, 4, 5})).v,
       "Error reading TPictureCollectionItem.Picture.Data: DIB is invalid"},
      {B().prop("Picture.Data").binary({}).v,
       "Error reading TPictureCollectionItem.Picture.Data: Stream read error"},
      {B().prop("Name.Size").int8(1).v,
       "Error reading TPictureCollectionItem.Name.Size: Invalid property path"},
  };
  for (const Case& c : cases) {
    TPictureCollection list;
    // The exact match also fixes the order of the wraps, the list outside and the item inside.
    EXPECT_EQ(LoadError(list, Archive({c.item})), kListPrefix + c.message);
  }
}

TEST_F(PictureArchiveTest, ANamedCarrierNamesTheFirstWrap) {
  TPictureCollection list;
  ItemProps props;
  // Four bytes are too few for a DIB header, so the failure comes from the picture, at the
  // innermost level.
  props.picture = PictureData("TDIB", {9, 9, 9, 9});
  EXPECT_EQ(
      LoadError(list, Archive({props.Encode()}, "TPictureCollectionComponent", "EXAMPLE", "Cargo")),
      "Error reading Cargo.List: Error reading TPictureCollectionItem.Picture.Data: "
      "DIB is invalid");
  // The item whose picture failed is kept, without its picture and without surfaces.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Picture()->Graphic(), nullptr);
  EXPECT_EQ(list.Items(0)->SurfaceCount(), 0);
}

TEST_F(PictureArchiveTest, UnknownGraphicClassLeavesNoGraphicAndTheLoadGoesOn) {
  ItemProps wrongCase;
  // The class name is matched case-sensitively, so "tdib" is as unknown as a class that does not
  // exist.
  wrongCase.name = "First";
  wrongCase.picture = PictureData("tdib", DotStoredForm());
  ItemProps unknown;
  unknown.name = "Second";
  unknown.picture = PictureData("TPNGImage", {0xDE, 0xAD});
  TPictureCollection list;
  list.Initialize(&display);
  // The stored length of the data block lets the reader go on behind a picture it cannot create.
  // The third item proves that it resumes at the right place.
  Load(list, Archive({wrongCase.Encode(), unknown.Encode(), ItemProps().Encode()}));
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.Items(i)->Picture()->Graphic(), nullptr);
    EXPECT_EQ(list.Items(i)->PatternCount(), 0);
  }
  EXPECT_EQ(list.Items(2)->PatternCount(), 1);
}

TEST_F(PictureArchiveTest, ClassNameAloneGivesAnEmptyPicture) {
  ItemProps props;
  // No data at all after the class name is accepted as an empty picture, whereas a few stray bytes
  // are refused as an invalid DIB.
  props.picture = PictureData("TDIB", {});
  TPictureCollection list;
  // The second item gives its width before its height, the reverse of the writer's order; the
  // reader goes by name and not by position.
  Load(list, Archive({props.Encode(), B().prop("PatternWidth")
                                          .int8(7)
                                          .prop("PatternHeight")
                                          .int8(3)
                                          .prop("Picture.Data")
                                          .binary(*props.picture)
                                          .v}));
  ASSERT_EQ(list.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* dib = dynamic_cast<TDIB*>(list.Items(i)->Picture()->Graphic());
    ASSERT_NE(dib, nullptr);
    EXPECT_TRUE(dib->Empty());
  }
  EXPECT_EQ(list.Items(0)->Width(), 0);
  EXPECT_EQ(list.Items(0)->Height(), 0);
  // A pattern size that is set takes precedence over the picture's, so an item with an empty
  // picture still reports 7 by 3. With zero pattern sizes the first item falls back to the picture
  // and reports 0 by 0.
  EXPECT_EQ(list.Items(1)->Width(), 7);
  EXPECT_EQ(list.Items(1)->Height(), 3);
}

TEST_F(PictureArchiveTest, LoadingReplacesTheItemsAndSharedNamesFindTheLast) {
  TPictureCollection list;
  for (const char* name : {"Old1", "Old2", "Old3"}) list.Add()->SetName(name);

  ItemProps first, second;
  first.name = second.name = "Twin";
  second.skipWidth = 4;
  Load(list, Archive({first.Encode(), second.Encode()}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("Old1"), -1);
  // Both twins share a name and a hash chain, and the one named later is found first. The skip of
  // 4 below tells them apart by content too.
  EXPECT_EQ(list.Find("TWIN"), list.Items(1));
  EXPECT_EQ(list.Find("Twin")->SkipWidth, 4);

  // An archive without items is still a successful load, and it empties the list.
  Load(list, Archive({}));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PictureArchiveTest, SurfacesAreBuiltOnlyWhenTheListIsInitialised) {
  TPictureCollection idle;
  Load(idle, WorkedExample());
  EXPECT_EQ(idle.Items(0)->PatternCount(), 0);
  EXPECT_FALSE(idle.Items(0)->Initialized());
  // The display's notifications do it later.
  idle.Initialize(&display);
  // Initialize gives the list its display; Restore then builds the surfaces from the pictures
  // already loaded.
  idle.Restore();
  EXPECT_EQ(idle.Items(0)->PatternCount(), 1);

  TPictureCollection ready;
  ready.Initialize(&display);
  Load(ready, WorkedExample());
  ASSERT_TRUE(ready.Items(0)->Initialized());
  ASSERT_EQ(ready.Items(0)->SurfaceCount(), 1);
  const TDirectDrawSurface& s = *ready.Items(0)->Surfaces(0);
  EXPECT_EQ(s.PixelFormat(), TSurfacePixelFormat::RGB565);
  // The colour key is the item's transparent colour, black, converted to the surface's format.
  EXPECT_EQ(s.ColorKey(), s.ConvertRGB(0, 0, 0));
}

// Items of an initialised list are restored as they are read; what a load leaves must be
// what restoring them all at its end would leave.
TEST_F(PictureArchiveTest, InitialisedListKeepsWhatAWholeRestoreAtTheEndGives) {
  ItemProps none;
  none.picture = PictureData("TPNGImage", {});
  ItemProps bad;
  bad.picture = PictureData("TDIB", {9, 9, 9, 9});
  ItemProps badColor;
  badColor.transparentColor = B().ident("clPink").v;
  const Bytes good = ItemProps().Encode();

  // A failed read leaves every item without surfaces, the restored ones too.
  struct Case {
    Bytes archive;
    std::string message;
  } failures[] = {
      {Archive({good, good, bad.Encode()}),
       "Error reading TPictureCollectionItem.Picture.Data: DIB is invalid"},
      {Archive({good, good, badColor.Encode(), good}),
       "Error reading TPictureCollectionItem.TransparentColor: Invalid property value"},
  };
  for (const Case& c : failures) {
    TPictureCollection list;
    list.Initialize(&display);
    EXPECT_EQ(LoadError(list, c.archive), kListPrefix + c.message);
    ASSERT_EQ(list.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(list.Items(i)->SurfaceCount(), 0) << i;
      EXPECT_EQ(list.Items(i)->PatternCount(), 0) << i;
      EXPECT_FALSE(list.Items(i)->Initialized()) << i;
    }
    EXPECT_EQ(list.MemoryUsed(), 0);
  }

  // Success: every item initialised, also one without a picture; the others drawable.
  TPictureCollection list;
  list.Initialize(&display);
  Load(list, Archive({good, none.Encode(), good}));
  ASSERT_EQ(list.Count(), 3);
  const int64_t one = list.MemoryUsed() / 2;
  ASSERT_GT(one, 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(list.Items(i)->Initialized()) << i;
  EXPECT_EQ(list.Items(0)->PatternCount(), 1);
  EXPECT_EQ(list.Items(1)->PatternCount(), 0);
  EXPECT_EQ(list.Items(2)->PatternCount(), 1);

  // A restore that fails (the budget holds one item) is raised as it is, not as a reading
  // error, after the whole archive was read; the items before it keep their surfaces.
  list.MemoryBudget = one + one / 2;
  EXPECT_EQ(LoadError(list, Archive({good, good, good})), "Out of memory");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->SurfaceCount(), 1);
  EXPECT_EQ(list.Items(1)->SurfaceCount(), 0);
  EXPECT_EQ(list.Items(2)->SurfaceCount(), 0);
  EXPECT_EQ(list.MemoryUsed(), one);
  // And a later reading error still wins over it, leaving no surfaces.
  EXPECT_EQ(LoadError(list, Archive({good, good, bad.Encode()})),
            std::string(kListPrefix) +
                "Error reading TPictureCollectionItem.Picture.Data: DIB is invalid");
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.Items(i)->SurfaceCount(), 0) << i;
  EXPECT_EQ(list.MemoryUsed(), 0);
}

// A load replaces the old items as if it freed them all first (it frees them as the new
// ones come in): a new surface that needs the video memory the old ones hold finds it, and
// none of it stays taken, whether the load succeeds, fails or has fewer items.
TEST_F(PictureArchiveTest, ReplacedItemsGiveBackWhatTheyHeldInTime) {
  struct RestoreBudget {
    ~RestoreBudget() { TDirectDrawSurface::SetVideoMemoryBudget(int64_t{64} << 20); }
  } restore;
  // An 8-bit picture `width` x 16; its surface takes width x 32 bytes of video memory.
  auto item = [](int32_t width) {
    Bytes stored = test::InfoHeader(width, 16, 8, 0, static_cast<uint32_t>(width * 16));
    test::Append(stored, test::Palette4(256));
    test::Append(stored, test::PatternRows(width, 16, 8, static_cast<uint32_t>(width)));
    ItemProps props;
    props.picture = PictureData("TDIB", stored);
    return props.Encode();
  };
  const Bytes four = Archive({item(16), item(16), item(16), item(16)});
  const Bytes one = Archive({item(16)});
  // The first new surface needs more than the first two old ones give back.
  const Bytes wide = Archive({item(48), item(8), item(8)});
  ItemProps bad;
  bad.picture = PictureData("TDIB", {9, 9, 9, 9});
  const Bytes failing = Archive({item(16), bad.Encode()});

  TPictureCollection list;
  list.Initialize(&display);
  const int64_t taken = (int64_t{64} << 20) - TDirectDrawSurface::VideoMemoryFree();
  TDirectDrawSurface::SetVideoMemoryBudget(taken + 4 * 512 + 100);
  struct Step {
    const Bytes* archive;
    bool fails;
    int32_t count;
    int64_t free;  // video memory free after it
  } steps[] = {{&four, false, 4, 100},   {&wide, false, 3, 100}, {&failing, true, 2, 2148},
               {&four, false, 4, 100},   {&one, false, 1, 1636}, {&four, false, 4, 100},
               {&failing, true, 2, 2148}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    EXPECT_EQ(LoadError(list, *step.archive).empty(), !step.fails) << i;
    ASSERT_EQ(list.Count(), step.count) << i;
    EXPECT_EQ(TDirectDrawSurface::VideoMemoryFree(), step.free) << i;
    int64_t used = 0;
    for (int32_t k = 0; k < list.Count(); ++k) {
      used += list.Items(k)->MemoryUsed();
      for (int32_t n = 0; n < list.Items(k)->SurfaceCount(); ++n)
        EXPECT_FALSE(list.Items(k)->Surfaces(n)->IsSystemMemory()) << i << " " << k;
    }
    EXPECT_EQ(list.MemoryUsed(), used) << i;
    EXPECT_EQ(list.Find("Dot"), list.Items(list.Count() - 1)) << i;
  }
}

TEST_F(PictureArchiveTest, ColorTableIsAcceptedOnTheRootAndNeverWritten) {
  // Longer than the list's table, so this also shows that surplus bytes are accepted. The
  // comparison below runs over the length of the list's own table only.
  Bytes table(1030);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
  TPictureCollection list;
  Load(list, Archive({ItemProps().Encode()}, "TPictureCollectionComponent", "EXAMPLE", "",
                     B().prop("List.ColorTable").binary(table).v));
  EXPECT_TRUE(std::equal(list.ColorTable.begin(), list.ColorTable.end(), table.begin()));
  EXPECT_EQ(list.Count(), 1);
  // The list holds a table at this point, yet the saved bytes equal an archive without one.
  EXPECT_EQ(Save(list), WorkedExample());

  // Kept to show that a block that is too short leaves the old table whole instead of overwriting
  // the part that could be read.
  const auto before = list.ColorTable;
  EXPECT_EQ(LoadError(list, Archive({}, "TPictureCollectionComponent", "EXAMPLE", "",
                                    B().prop("List.ColorTable").binary(Bytes(1023)).v)),
            "Error reading TPictureCollectionComponent.List.ColorTable: Stream read error");
  EXPECT_EQ(list.ColorTable, before);
  EXPECT_EQ(LoadError(list, Archive({}, "TPictureCollectionComponent", "EXAMPLE", "",
                                    B().prop("List.ColorTable").int8(0).v)),
            "Error reading TPictureCollectionComponent.List.ColorTable: Invalid property value");
}

// Pictures of every kind the archives keep, with settings that differ from a new item's.
void FillRichList(TPictureCollection& list) {
  // Adds an item at the end and returns it for further settings. A null graphic leaves the picture
  // of the new item unset.
  auto add = [&](const std::string& name, std::unique_ptr<TGraphic> g) {
    TPictureCollectionItem* item = list.Add();
    item->SetName(name);
    if (g) item->Picture()->SetGraphic(std::move(g));
    return item;
  };
  for (int32_t bits : {1, 4, 8, 16, 24, 32}) {
    auto dib = std::make_unique<TDIB>();
    // Nine pixels leave padding at the end of the rows for depths up to 24 bits: at 1 bit they
    // fill 2 bytes of a 4-byte row, at 8 bits 9 bytes of 12.
    dib->SetSize(9, 5, bits);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) dib->SetPixels(x, y, static_cast<uint32_t>(x * 31 + y * 7));
    TPictureCollectionItem* item = add("Bits" + std::to_string(bits), std::move(dib));
    item->PatternWidth = 3;
    item->PatternHeight = 2;
    item->SkipWidth = bits == 8 ? 1 : 0;
    // 300 does not fit in one byte and -1 needs its sign, so integers of two widths and both signs
    // go through the archive.
    item->SkipHeight = bits == 4 ? -1 : 300;
    item->SystemMemory = bits > 8;
    // Only the 24-bit item differs from a new one here, so the flag is tested with both values.
    item->Transparent = bits != 24;
    item->SetTransparentColor(static_cast<TColor>(0x10203 * bits));
  }
  // A run-length picture is kept in its compressed form.
  {
    B rle;
    // The compression field is 1, run-length coding with 8 bits, for a 4 by 2 picture with 10
    // bytes of data and 2 palette entries.
    rle.u32(40).u32(4).u32(2).u16(1).u16(8).u32(1).u32(10).u32(0).u32(0).u32(2).u32(0);
    rle.u32(0x00112233).u32(0x00445566);
    // Pairs of count and palette index: four pixels of entry 1, end of line, two of entry 0, two
    // of entry 1, end of bitmap. That fills both rows of four.
    rle.u8(4).u8(1).u8(0).u8(0).u8(2).u8(0).u8(2).u8(1).u8(0).u8(1);
    auto dib = std::make_unique<TDIB>();
    TMemoryStream s(rle.v);
    dib->ReadStoredForm(s);
    add("Runs", std::move(dib));
  }
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->DIB().SetSize(3, 3, 24);
  add("Bitmap", std::move(bitmap));
  // An empty name is not stored, so the item has to come back without one.
  add("", DotPicture());
  add("NoPicture", nullptr);
  // The name is too long for a one-byte length, and the picture has a class but no pixels.
  add(std::string(300, 'L'), std::make_unique<TDIB>());
}

TEST_F(PictureArchiveTest, EveryItemSettingRoundTrips) {
  TPictureCollection list;
  FillRichList(list);
  const Bytes first = Save(list, "RICH");
  TPictureCollection copy;
  // Equal bytes already imply equal settings; the comparisons below say which setting differs and
  // also check the decoded pixels.
  Load(copy, first);
  // Written again before anything is drawn (drawing decodes run-length pictures).
  EXPECT_EQ(Save(copy, "RICH"), first);
  ASSERT_EQ(copy.Count(), list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& a = *list.Items(i);
    const TPictureCollectionItem& b = *copy.Items(i);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.PatternWidth, a.PatternWidth);
    EXPECT_EQ(b.PatternHeight, a.PatternHeight);
    EXPECT_EQ(b.SkipWidth, a.SkipWidth);
    EXPECT_EQ(b.SkipHeight, a.SkipHeight);
    EXPECT_EQ(b.SystemMemory, a.SystemMemory);
    EXPECT_EQ(b.Transparent, a.Transparent);
    EXPECT_EQ(b.TransparentColor(), a.TransparentColor());
    // Fatal, because the lines below dereference both graphics once this one has one.
    ASSERT_EQ(b.Picture()->Graphic() != nullptr, a.Picture()->Graphic() != nullptr) << i;
    if (!a.Picture()->Graphic()) continue;
    EXPECT_EQ(b.Picture()->Graphic()->ClassName(), a.Picture()->Graphic()->ClassName());
    const TRect whole{0, 0, a.Picture()->Width(), a.Picture()->Height()};
    ASSERT_EQ(b.Picture()->Width(), whole.Right);
    ASSERT_EQ(b.Picture()->Height(), whole.Bottom);
    std::vector<uint32_t> pa(static_cast<size_t>(whole.Right * whole.Bottom)), pb(pa.size());
    // An empty DIB has no pixels to read; its class and its zero size have been compared by now.
    if (pa.empty()) continue;
    a.Picture()->Graphic()->ReadPixels(whole, pa.data());
    b.Picture()->Graphic()->ReadPixels(whole, pb.data());
    EXPECT_EQ(pa, pb) << a.Name();
  }
  // The 300-character name went as a long string.
  const std::string longName = "\x04Name\x0C" + std::string("\x2C\x01\x00\x00", 4);
  // 300 is 0x12C, stored low byte first as 2C 01 00 00 after the tag 0C. The explicit length of 4
  // keeps the zero bytes, which would otherwise end the string.
  EXPECT_NE(std::search(first.begin(), first.end(), longName.begin(), longName.end()), first.end());
}

TEST_F(PictureArchiveTest, ZeroItemsAreWrittenAsAnEmptyCollection) {
  TPictureCollection list;
  EXPECT_EQ(Save(list), Archive({}));
}

// --- Files

class PictureArchiveFileTest : public PictureArchiveTest {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests running at the same time do not
    // share files.
    dir = std::filesystem::temp_directory_path() /
          ("picture_archive_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  // Runs after the test body, when the file streams declared there have been destroyed and their
  // files are closed.
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST_F(PictureArchiveFileTest, SavedFileLoadsBack) {
  TPictureCollection list;
  FillRichList(list);
  SavePictureArchiveToFile(PathOf("rich.dxg"), list, "RICH");
  TPictureCollection copy;
  copy.LoadFromFile(PathOf("rich.dxg"));
  EXPECT_EQ(copy.Count(), list.Count());
  // Both lists are saved again and compared as bytes, which covers the settings without naming
  // them one by one.
  EXPECT_EQ(Save(copy, "RICH"), Save(list, "RICH"));
}

TEST_F(PictureArchiveFileTest, MissingFileLeavesTheItemsUntouched) {
  TPictureCollection list;
  list.Add()->SetName("Keep");
  const std::string missing = PathOf("Anim.DXG");
  try {
    list.LoadFromFile(missing);
    // FAIL leaves the test at once, so the checks below are reached only after the expected error.
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message, "Cannot open file " + missing);
  }
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name(), "Keep");
}

TEST_F(PictureArchiveFileTest, FileIsReadDenyingWritersAndClosedAfterAFailure) {
  const std::string path = PathOf("broken.dxg");
  Bytes broken = WorkedExample();
  // Offset 150 lies inside the picture data, which runs from 116 to 172. The item's name has been
  // read by then, but its picture cannot be completed.
  broken.resize(150);
  TMemoryStream(broken).SaveToFile(path);

  TPictureCollection list;
  list.Add()->SetName("Keep");
  {
    // A file another stream writes cannot be read.
    TFileStream writer(path, fmOpenReadWrite | fmShareExclusive);
    // The open itself is refused, before the list is cleared, so its item survives.
    EXPECT_THROW(list.LoadFromFile(path), EFOpenError);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name(), "Keep");
  }
  // Once the writer is gone the file opens and the failure comes from reading it. By then the old
  // items have been replaced.
  EXPECT_THROW(list.LoadFromFile(path), EReadError);
  // The item being read when the data ran out stays.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name(), "Dot");
  // The failed load let the file go: a writer can take it.
  EXPECT_NO_THROW(TFileStream(path, fmOpenReadWrite | fmShareExclusive));
}

// --- Damaged archives

bool IsLoadError(const std::string& m) {
  // Only the endings are compared, because the property wraps put a varying text in front of them.
  for (const char* end : {"Stream read error", "Invalid stream format", "Invalid property path",
                          "Property does not exist", "Property is read-only",
                          "Invalid property value", "DIB is invalid", "Bitmap image is not valid",
                          "Out of memory", "PixelFormat in invalid", "cannot be made"})
    if (m.ends_with(end)) return true;
  // This message goes on with a number after the bracket, so it is searched for anywhere in the
  // text.
  return m.find("Bitcount in invalid (") != std::string::npos ||
         m.ends_with("is not a valid component name") || m.ends_with(" not found");
}

// Loads `bytes` into an initialised list; "" or what went wrong in a way a load never may.
std::string Probe(TDXDraw& display, const Bytes& bytes) {
  TPictureCollection list;
  // An initialised list also builds surfaces from whatever was read, so damaged pictures are
  // carried beyond the parsing.
  list.Initialize(&display);
  try {
    Load(list, bytes);
  } catch (const Exception& e) {
    // A known load error counts as a good outcome; only a message outside the list is reported.
    if (!IsLoadError(e.Message)) return "unexpected message: " + e.Message;
  } catch (const std::exception& e) {
    return std::string("foreign exception: ") + e.what();
  }
  return {};
}

TEST_F(PictureArchiveTest, EveryTruncationFailsCleanly) {
  TPictureCollection list;
  FillRichList(list);
  const Bytes valid = Save(list, "RICH");
  // Stops one byte short of the full archive, so even the loss of the last closing zero has to be
  // noticed.
  for (size_t n = 0; n < valid.size(); ++n) {
    const Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
    TPictureCollection target;
    const std::string message = LoadError(target, cut);
    // The end of the stream is the only thing wrong: the load must notice it (the header
    // marker test comes first for the shortest ones).
    EXPECT_TRUE(message.ends_with("Stream read error") ||
                (n < 3 && message == "Invalid stream format"))
        << n << ": " << message;
  }
}

TEST_F(PictureArchiveTest, MutatedArchivesNeverCrash) {
  TPictureCollection list;
  FillRichList(list);
  const Bytes valid = Save(list, "RICH");
  // The seed is fixed and this generator's sequence is set by the standard, so a failing round can
  // be repeated.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // With the name "RICH" the header is 14 bytes long. Starting at 17 leaves it and the first
      // three bytes of TPF0 intact, so that few rounds end at the signature check.
      const size_t at = 17 + rng() % (bytes.size() - 17);
      switch (rng() % 3) {
        case 0:
          bytes[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          // Flipping a bit is sure to change the byte, whereas the random value above may happen
          // to equal the old one.
          bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        default:  // a huge length or count
          // Four FF bytes in a row turn a 32-bit field into its largest unsigned value, or -1 when
          // signed. The bound keeps an edit near the end inside the buffer.
          for (size_t k = at; k < std::min(bytes.size(), at + 4); ++k) bytes[k] = 0xFF;
          break;
      }
    }
    // Stops at the first bad round; its number with the fixed seed identifies the archive.
    ASSERT_EQ(Probe(display, bytes), "") << "round " << round;
  }
}

}  // namespace
}  // namespace vd
