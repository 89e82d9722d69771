// Inputs that fuzzing found to break a reader, kept as fixtures in this folder. A damaged
// or hostile file must end in one of the reader's errors (or read as what it holds), and
// never crash, hang or take memory that its few bytes do not pay for.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/jpeg/Registration.h"

namespace vd {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream f(std::string(VALDRUNE_SOURCE_DIR) + "/tests/regressions/" + name,
                  std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs `read`; answers the message of the error it ended in, or "" when it read through.
// An error of another class than `Allowed` fails the test.
template <class... Allowed>
std::string Outcome(const std::function<void()>& read) {
  try {
    read();
    return "";
  } catch (const Exception& e) {
    const bool allowed = (... || (dynamic_cast<const Allowed*>(&e) != nullptr));
    EXPECT_TRUE(allowed) << "unexpected " << typeid(e).name() << ": " << e.Message;
    EXPECT_FALSE(e.Message.empty());
    return e.Message.empty() ? "(no message)" : e.Message;
  }
}

// An image list bound to an initialised display with no window.
class ImageArchiveRegression : public ::testing::Test {
 protected:
  ImageArchiveRegression() : display(nullptr), list(nullptr) {
    display.Initialize();
    list.SetDXDraw(&display);
  }

  std::string Load(const std::string& fixture) {
    TMemoryStream s(Fixture(fixture));
    return Outcome<EReadError, EOutOfMemory, EDirectDrawSurfaceError>(
        [&] { list.Items()->LoadFromStream(s); });
  }

  // Every pattern lies inside one of its item's own surfaces, and drawing each of them
  // stays inside the destination.
  void ExpectPatternsOnOwnSurfaces() {
    for (int32_t i = 0; i < list.Items()->Count(); ++i) {
      TPictureCollectionItem& item = *list.Items()->Items(i);
      for (int32_t k = 0; k < item.PatternCount(); ++k) {
        const TDirectDrawSurface* s = item.PatternSurface(k);
        bool own = false;
        for (int32_t j = 0; j < item.SurfaceCount(); ++j) own = own || item.Surfaces(j) == s;
        ASSERT_TRUE(own) << "pattern " << k << " of item " << i << " has a foreign surface";
        const TRect r = item.PatternRect(k);
        ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= s->Width() && r.Bottom <= s->Height())
            << "pattern " << k << " of item " << i << " lies outside its surface";
        item.Draw(*display.Surface(), 0, 0, k);
      }
    }
  }

  TDXDraw display;
  TDXImageList list;
};

// A picture 3 pixels wide and 0 high, cut into 1-pixel columns with a row gap of 1: the
// gap made one row of patterns that no surface held.
TEST_F(ImageArchiveRegression, PictureOfNoRowsWithRowGapGivesNoPatternWithoutSurface) {
  EXPECT_EQ(Load("image-archive-flat-picture-skip.dxg"), "");
  ASSERT_EQ(list.Items()->Count(), 1);
  ExpectPatternsOnOwnSurfaces();
}

// 158 bytes holding a run-length picture of 10 x 16,777,728 pixels cut into 2 x 1
// patterns: 84 million patterns and hundreds of megabytes of surfaces.
TEST_F(ImageArchiveRegression, TallRunLengthPictureIsRefused) {
  const std::string error = Load("image-archive-rle8-tall-patterns.dxg");
  EXPECT_NE(error, "");
  for (int32_t i = 0; i < list.Items()->Count(); ++i)
    EXPECT_EQ(list.Items()->Items(i)->PatternCount(), 0) << "item " << i;
}

// 563 bytes: three items, each a run-length picture of 16384 x 16384 pixels whose data is
// only "end of picture", cut into 512 x 512 patterns. Each would decode into 256 MB of
// rows and 512 MB of surfaces; together they peaked at 2.3 GiB. The list's budget refuses the
// first before anything is decoded or made.
TEST_F(ImageArchiveRegression, BlankHugePicturesAreRefusedBeforeDecoding) {
  EXPECT_EQ(Load("image-archive-three-blank-16384-pictures.dxg"), "Out of memory");
  ASSERT_EQ(list.Items()->Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const TPictureCollectionItem& item = *list.Items()->Items(i);
    EXPECT_EQ(item.SurfaceCount(), 0) << "item " << i;
    EXPECT_EQ(item.PatternCount(), 0) << "item " << i;
    const auto* dib = dynamic_cast<const TDIB*>(item.Picture()->Graphic());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->Width(), 16384);
    EXPECT_TRUE(dib->Image().Compressed) << "item " << i << " was decoded";
  }
  EXPECT_EQ(list.Items()->MemoryUsed(), 0);
}

// A 1024 x 1024 picture cut into 1 x 1 patterns: 2^20 patterns, which must be made and
// freed in time proportional to their number (freeing them one by one, each searched from
// the front of the list, took hours).
TEST_F(ImageArchiveRegression, MillionPatternsLoadAndFree) {
  EXPECT_EQ(Load("image-archive-million-patterns.dxg"), "");
  ASSERT_EQ(list.Items()->Count(), 1);
  EXPECT_EQ(list.Items()->Items(0)->PatternCount(), 1024 * 1024);
  list.Items()->Clear();
  EXPECT_EQ(list.Items()->Count(), 0);
}

// 40 bytes: a header of 1,978,516,209 x 1,864,334,844 pixels at 24 bits, whose size in
// bytes overflowed a 64-bit integer while it was checked. Refused before anything of that
// size is allocated or computed.
TEST(DIBRegression, PictureBeyondAStoreIsRefused) {
  TMemoryStream s(Fixture("dib-huge-sides.dib"));
  TDIB dib;
  EXPECT_EQ(Outcome<EOutOfMemory>([&] { dib.ReadStoredForm(s); }), "Out of memory");
  EXPECT_TRUE(dib.Empty());
}

// 46 bytes: a run-length picture of 40 x 33,620,018 pixels whose data is only "end of
// picture", which decoded into 1.3 GB of zeroed rows. The picture reads (its data stays
// compressed); an image list refuses to draw from it before decoding it.
TEST_F(ImageArchiveRegression, TallBlankPictureIsReadButNotDecoded) {
  TMemoryStream s(Fixture("dib-rle8-tall.dib"));
  auto dib = std::make_unique<TDIB>();
  EXPECT_EQ(Outcome<EOutOfMemory>([&] { dib->ReadStoredForm(s); }), "");
  EXPECT_EQ(dib->Height(), 33620018);
  const TDIB* picture = dib.get();
  TPictureCollectionItem* item = list.Items()->Add();
  item->Picture()->SetGraphic(std::move(dib));
  EXPECT_EQ(Outcome<EOutOfMemory>([&] { item->Restore(); }), "Out of memory");
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_TRUE(picture->Image().Compressed);
}

// Three JPEG items of 4096 x 4096 grey pixels: 64 MiB each once decoded (4 bytes a pixel)
// from a few hundred kilobytes of data, decoded while the archive is read, before the list
// could count them. Against a budget of 100 MiB the second is refused before its pixels
// are allocated; with room for all three they load.
TEST_F(ImageArchiveRegression, JpegPicturesAreDecodedWithinTheListsBudget) {
  RegisterJpegClasses();
  constexpr int32_t kSide = 4096;
  const std::vector<uint8_t> grey(size_t{kSide} * kSide, 128);
  TJpegEncodeOptions options;
  options.Grayscale = true;
  options.Quality = 10;
  const std::vector<uint8_t> jpeg = EncodeJpeg(kSide, kSide, grey.data(), options);
  TPictureCollection source;
  for (int i = 0; i < 3; ++i) {
    auto image = std::make_unique<TJPEGImage>();
    image->LoadFromBytes(jpeg);
    source.Add()->Picture()->SetGraphic(std::move(image));
  }
  TMemoryStream archive;
  SavePictureArchive(archive, source, "BIG");

  constexpr int64_t kMiB = int64_t{1} << 20;
  list.Items()->MemoryBudget = 100 * kMiB;
  archive.SetPosition(0);
  const std::string error =
      Outcome<EReadError, EOutOfMemory>([&] { list.Items()->LoadFromStream(archive); });
  EXPECT_NE(error.find("Out of memory"), std::string::npos) << error;
  int decoded = 0;
  for (int32_t i = 0; i < list.Items()->Count(); ++i) {
    const TGraphic* graphic = list.Items()->Items(i)->Picture()->Graphic();
    const auto* image = dynamic_cast<const TJPEGImage*>(graphic);
    decoded += image && !image->Pixels().empty();
  }
  EXPECT_LE(decoded, 1);

  list.Items()->MemoryBudget = TPictureCollection::kDefaultMemoryBudget;
  archive.SetPosition(0);
  const auto load = [&] { list.Items()->LoadFromStream(archive); };
  EXPECT_EQ((Outcome<EReadError, EOutOfMemory>(load)), "");
  EXPECT_EQ(list.Items()->Count(), 3);
}

}  // namespace
}  // namespace vd
