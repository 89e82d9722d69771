#include "valdrune/images/DXDraws.h"
#include "valdrune/images/Registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/test/PictureFixtures.h"
#include "valdrune/test/Print.h"
#include "valdrune/window/Controls.h"

namespace vd {
namespace {

// The colour of picture pixel (x, y): distinct for nearby pixels and never black.
uint32_t ColorAt(int32_t x, int32_t y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) | 0x080808;
}

std::unique_ptr<TDIB> MakePicture(int32_t w, int32_t h) {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) dib->SetPixels(x, y, ColorAt(x, y));
  return dib;
}

uint32_t Converted(const TDirectDrawSurface& s, uint32_t rgb) {
  return s.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb));
}

// A run-length picture of w x h at 8 bits whose data is only "end of picture": a few bytes
// that decode into w x h bytes of rows.
std::unique_ptr<TDIB> BlankRunLengthPicture(int32_t w, int32_t h) {
  test::Bytes form = test::InfoHeader(w, h, 8, 1, 2, 1);
  test::Append(form, test::Palette4(1));
  test::Append(form, {0, 1});
  TMemoryStream s(form);
  auto dib = std::make_unique<TDIB>();
  dib->ReadStoredForm(s);
  return dib;
}

// Bytes of the item's surfaces.
int64_t SurfaceBytes(const TPictureCollectionItem& item) {
  int64_t n = 0;
  for (int32_t i = 0; i < item.SurfaceCount(); ++i)
    n += int64_t{item.Surfaces(i)->Pitch()} * item.Surfaces(i)->Height();
  return n;
}

struct Settings {
  int32_t pw = 0, ph = 0, sw = 0, sh = 0;
  bool system = false;
};

class ImageListTest : public ::testing::Test {
 protected:
  ImageListTest() : display(nullptr), list(nullptr) {
    display.Initialize();
    list.SetDXDraw(&display);
  }

  TPictureCollectionItem* Add(const std::string& name, std::unique_ptr<TGraphic> picture,
                              Settings s = {}) {
    auto* item = static_cast<TPictureCollectionItem*>(list.Items()->Add());
    item->SetName(name);
    if (picture) item->Picture()->SetGraphic(std::move(picture));
    item->PatternWidth = s.pw;
    item->PatternHeight = s.ph;
    item->SkipWidth = s.sw;
    item->SkipHeight = s.sh;
    item->SystemMemory = s.system;
    item->Restore();
    return item;
  }

  // Every pattern shows its cell of the picture: pattern k is cell (k mod cols, k div
  // cols) of the pitchX x pitchY grid. Checks the corners and the centre of each.
  static void ExpectPatternsShowCells(const TPictureCollectionItem& item, int32_t cols,
                                      int32_t pitchX, int32_t pitchY) {
    const int32_t w = item.Width(), h = item.Height();
    for (int32_t k = 0; k < item.PatternCount(); ++k) {
      const TRect r = item.PatternRect(k);
      const TDirectDrawSurface* s = item.PatternSurface(k);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(r.Width(), w);
      ASSERT_EQ(r.Height(), h);
      ASSERT_LE(r.Right, s->Width());
      ASSERT_LE(r.Bottom, s->Height());
      const int32_t px = (k % cols) * pitchX, py = (k / cols) * pitchY;
      for (auto [dx, dy] :
           {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}})
        ASSERT_EQ(s->Pixel(r.Left + dx, r.Top + dy), Converted(*s, ColorAt(px + dx, py + dy)))
            << "pattern " << k << " at " << dx << "," << dy;
    }
  }

  TDXDraw display;
  TDXImageList list;
};

TEST_F(ImageListTest, PatternGrids) {
  struct Case {
    const char* what;
    int32_t picW, picH;
    Settings s;
    std::vector<TRect> rects;
  };
  const std::vector<Case> cases = {
      {"two square patterns", 64, 32, {32, 32}, {{0, 0, 32, 32}, {32, 0, 64, 32}}},
      {"width only, strip left over",
       100,
       50,
       {30, 0},
       {{0, 0, 30, 50}, {30, 0, 60, 50}, {60, 0, 90, 50}}},
      {"skip between columns",
       94,
       10,
       {30, 0, 2},
       {{0, 0, 30, 10}, {32, 0, 62, 10}, {64, 0, 94, 10}}},
      {"skips below rows",
       20,
       26,
       {10, 12, 0, 2},
       {{0, 0, 10, 12}, {10, 0, 20, 12}, {0, 14, 10, 26}, {10, 14, 20, 26}}},
      {"the picture's size, skips ignored", 40, 30, {40, 30, 5, 7}, {{0, 0, 40, 30}}},
      {"no pattern sizes", 40, 30, {}, {{0, 0, 40, 30}}},
      {"pattern larger than the picture", 64, 32, {70, 32}, {}},
      {"pattern larger on both sides", 50, 50, {60, 60}, {}},
      {"pitch of 0", 64, 32, {10, 10, -10}, {}},
      {"negative pitch", 64, 32, {10, 10, 0, -30}, {}},
  };
  for (bool system : {true, false}) {
    for (const Case& c : cases) {
      Settings s = c.s;
      s.system = system;
      TPictureCollectionItem* item = Add(c.what, MakePicture(c.picW, c.picH), s);
      std::vector<TRect> rects;
      for (int32_t k = 0; k < item->PatternCount(); ++k) rects.push_back(item->PatternRect(k));
      EXPECT_EQ(rects, c.rects) << c.what << (system ? " (system memory)" : "");
      const int32_t pitchX = item->Width() + s.sw, pitchY = item->Height() + s.sh;
      if (!c.rects.empty())
        ExpectPatternsShowCells(*item, (c.picW + s.sw) / pitchX, pitchX, pitchY);
      if (system) {
        // One surface of the whole picture, also when not one whole pattern fits in it.
        ASSERT_EQ(item->SurfaceCount(), 1) << c.what;
        EXPECT_TRUE(item->Surfaces(0)->IsSystemMemory());
        EXPECT_EQ(item->Surfaces(0)->Width(), c.picW);
        EXPECT_EQ(item->Surfaces(0)->Height(), c.picH);
      } else if (c.rects.empty()) {
        EXPECT_EQ(item->SurfaceCount(), 0) << c.what;
      }
    }
  }
}

TEST_F(ImageListTest, EmptyPicturesAndMissingGraphics) {
  // No graphic at all: nothing is built.
  TPictureCollectionItem* none = Add("none", nullptr, {8, 8});
  EXPECT_EQ(none->PatternCount(), 0);
  EXPECT_EQ(none->SurfaceCount(), 0);
  EXPECT_EQ(none->Width(), 8);
  // An empty picture with one pattern size given: the other pitch is 0, no patterns.
  TPictureCollectionItem* empty = Add("empty", std::make_unique<TDIB>(), {0, 5});
  EXPECT_EQ(empty->Width(), 0);
  EXPECT_EQ(empty->Height(), 5);
  EXPECT_EQ(empty->PatternCount(), 0);
}

TEST_F(ImageListTest, TooManyPatternsAreRefused) {
  // 1025 x 1024 patterns of 1 x 1 take more records than a budget of 8 MiB holds: refused
  // before any surface, and the patterns and surfaces of the previous restore are gone.
  list.Items()->MemoryBudget = 8 << 20;
  auto picture = std::make_unique<TDIB>();
  picture->SetSize(1025, 1024, 8);
  TPictureCollectionItem* item = Add("dust", std::move(picture), {512, 512});
  ASSERT_EQ(item->PatternCount(), 4);
  item->PatternWidth = 1;
  item->PatternHeight = 1;
  for (bool system : {true, false}) {
    item->SystemMemory = system;
    try {
      item->Restore();
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message, "Out of memory");
    }
    EXPECT_EQ(item->PatternCount(), 0);
    EXPECT_EQ(item->SurfaceCount(), 0);
  }
}

TEST_F(ImageListTest, MemoryBudgetHoldsTheWholeList) {
  // A 1024 x 1024 run-length picture costs 1 MiB of decoded rows and 2 MiB of 16-bit
  // surfaces, in each layout.
  constexpr int64_t kMiB = int64_t{1} << 20;
  const Settings layouts[] = {{}, {32, 32, 0, 0, true}, {32, 32}};
  for (const Settings& layout : layouts) {
    SCOPED_TRACE(layout.system ? "system memory" : (layout.pw ? "video blocks" : "one pattern"));
    TPictureCollection& items = *list.Items();
    items.Clear();
    items.MemoryBudget = 3 * kMiB;  // not enough for the picture's 3 MiB and the patterns
    TPictureCollectionItem* item = nullptr;
    try {
      item = Add("a", BlankRunLengthPicture(1024, 1024), layout);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message, "Out of memory");
    }
    // Refused before anything was allocated: not even the picture was decoded.
    item = items.Items(0);
    EXPECT_EQ(item->SurfaceCount(), 0);
    EXPECT_EQ(item->PatternCount(), 0);
    EXPECT_TRUE(static_cast<TDIB*>(item->Picture()->Graphic())->Image().Compressed);
    EXPECT_EQ(items.MemoryUsed(), 0);

    // With room for it, what the item holds is counted: decoded rows, surfaces, patterns.
    items.MemoryBudget = 5 * kMiB;
    item->Restore();
    ASSERT_GT(item->PatternCount(), 0);
    const int64_t held = 1024 * 1024 + SurfaceBytes(*item);
    EXPECT_GE(item->MemoryUsed(), held + item->PatternCount() * 40);
    EXPECT_LE(item->MemoryUsed(), held + item->PatternCount() * 128);
    EXPECT_EQ(items.MemoryUsed(), item->MemoryUsed());

    // The budget is the list's: a second such item does not fit beside the first, which
    // keeps what it has; once the first lets go, the second fits.
    const int64_t first = item->MemoryUsed();
    EXPECT_THROW(Add("b", BlankRunLengthPicture(1024, 1024), layout), EOutOfMemory);
    TPictureCollectionItem* second = items.Items(1);
    EXPECT_EQ(second->SurfaceCount(), 0);
    EXPECT_EQ(items.MemoryUsed(), first);
    EXPECT_GT(item->SurfaceCount(), 0);
    item->Finalize();
    EXPECT_EQ(items.MemoryUsed(), 0);
    second->Restore();
    EXPECT_EQ(items.MemoryUsed(), second->MemoryUsed());
    // Restoring again counts the item once. Restoring the whole list brings the first
    // item back first, which no longer fits beside the second: refused, while the second
    // keeps what it has. Freeing the items gives it all back.
    second->Restore();
    EXPECT_EQ(items.MemoryUsed(), second->MemoryUsed());
    EXPECT_THROW(items.Restore(), EOutOfMemory);
    EXPECT_EQ(item->SurfaceCount(), 0);
    EXPECT_GT(second->SurfaceCount(), 0);
    EXPECT_EQ(items.MemoryUsed(), second->MemoryUsed());
    items.Clear();
    EXPECT_EQ(items.MemoryUsed(), 0);
  }
  // Another list has a budget of its own, the default one.
  TDXImageList other(nullptr);
  other.SetDXDraw(&display);
  EXPECT_EQ(other.Items()->MemoryBudget, TPictureCollection::kDefaultMemoryBudget);
}

// Small tiles on a large sheet make many pattern records; they count against the budget
// like the rest, so the budget alone decides: 4 x 4 tiles on 8192 x 4096 are 2^21 patterns
// (32 MiB of rows, 64 MiB of surfaces and some 100 MiB of records).
TEST_F(ImageListTest, PatternRecordsArePartOfTheBudget) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  TPictureCollection& items = *list.Items();
  items.MemoryBudget = 96 * kMiB + 1024;  // the rows and surfaces, not the records
  EXPECT_THROW(Add("tiles", BlankRunLengthPicture(8192, 4096), {4, 4}), EOutOfMemory);
  TPictureCollectionItem* item = items.Items(0);
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_TRUE(static_cast<TDIB*>(item->Picture()->Graphic())->Image().Compressed);
  items.MemoryBudget = TPictureCollection::kDefaultMemoryBudget;
  item->Restore();
  ASSERT_EQ(item->PatternCount(), 2048 * 1024);
  EXPECT_EQ(item->PatternRect(2048 * 1024 - 1), (TRect{508, 508, 512, 512}));
  EXPECT_GT(item->MemoryUsed(), 96 * kMiB + item->PatternCount() * 40);
}

TEST_F(ImageListTest, VideoMemoryBlocks) {
  // 1024 x 64 of 32 x 32: two surfaces of 512 x 64.
  TPictureCollectionItem* wide = Add("wide", MakePicture(1024, 64), {32, 32});
  ASSERT_EQ(wide->SurfaceCount(), 2);
  EXPECT_EQ(wide->Surfaces(0)->Width(), 512);
  EXPECT_EQ(wide->Surfaces(0)->Height(), 64);
  EXPECT_EQ(wide->Surfaces(1)->Width(), 512);
  EXPECT_EQ(wide->PatternCount(), 64);
  EXPECT_EQ(wide->PatternSurface(16), wide->Surfaces(1));
  EXPECT_EQ(wide->PatternRect(16), (TRect{0, 0, 32, 32}));
  EXPECT_EQ(wide->PatternSurface(32), wide->Surfaces(0));
  EXPECT_EQ(wide->PatternRect(32), (TRect{0, 32, 32, 64}));
  ExpectPatternsShowCells(*wide, 32, 32, 32);

  // 600 x 600 of 40 x 40: blocks of 520 (13 patterns), four surfaces.
  TPictureCollectionItem* square = Add("square", MakePicture(600, 600), {40, 40});
  ASSERT_EQ(square->SurfaceCount(), 4);
  const std::vector<std::pair<int32_t, int32_t>> sizes = {
      {520, 520}, {80, 520}, {520, 80}, {80, 80}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(square->Surfaces(i)->Width(), sizes[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(square->Surfaces(i)->Height(), sizes[static_cast<size_t>(i)].second) << i;
  }
  EXPECT_EQ(square->PatternCount(), 225);
  EXPECT_EQ(square->PatternSurface(13), square->Surfaces(1));
  EXPECT_EQ(square->PatternRect(13), (TRect{0, 0, 40, 40}));
  EXPECT_EQ(square->PatternSurface(15 * 13 + 13), square->Surfaces(3));
  ExpectPatternsShowCells(*square, 15, 40, 40);

  // In system memory the same pictures are one surface in picture coordinates.
  TPictureCollectionItem* flat = Add("flat", MakePicture(1024, 64), {32, 32, 0, 0, true});
  ASSERT_EQ(flat->SurfaceCount(), 1);
  EXPECT_EQ(flat->Surfaces(0)->Width(), 1024);
  EXPECT_EQ(flat->PatternRect(16), (TRect{512, 0, 544, 32}));
  EXPECT_EQ(flat->PatternRect(32), (TRect{0, 32, 32, 64}));

  // Surfaces take the display surface's format, keyed with the transparent colour.
  EXPECT_EQ(square->Surfaces(2)->PixelFormat(), display.Surface()->PixelFormat());
  EXPECT_EQ(square->Surfaces(2)->ColorKey(), 0u);
}

TEST_F(ImageListTest, DrawCopiesOnePatternKeyed) {
  // A 4 x 2 picture cut into two 2 x 2 patterns; pixel (1, 0) of each is black.
  auto dib = MakePicture(4, 2);
  dib->SetPixels(1, 0, 0);
  dib->SetPixels(3, 0, 0);
  TPictureCollectionItem* item = Add("dots", std::move(dib), {2, 2});
  ASSERT_EQ(item->PatternCount(), 2);
  TDirectDrawSurface& dest = *display.Surface();
  const uint32_t back = Converted(dest, 0x123456);
  auto fresh = [&] { dest.Fill(back); };

  fresh();
  item->Draw(dest, 10, 20, 1);
  EXPECT_EQ(dest.Pixel(10, 20), Converted(dest, ColorAt(2, 0)));
  EXPECT_EQ(dest.Pixel(11, 20), back);  // the black pixel is left out
  EXPECT_EQ(dest.Pixel(11, 21), Converted(dest, ColorAt(3, 1)));
  EXPECT_EQ(dest.Pixel(12, 20), back);

  item->Transparent = false;
  item->Draw(dest, 10, 20, 1);
  EXPECT_EQ(dest.Pixel(11, 20), 0u);
  item->Transparent = true;

  // Out-of-range indices draw nothing and have no rectangle or surface.
  fresh();
  for (int32_t bad : {-1, 2}) {
    item->Draw(dest, 0, 0, bad);
    EXPECT_EQ(item->PatternRect(bad), TRect{});
    EXPECT_EQ(item->PatternSurface(bad), nullptr);
  }
  EXPECT_EQ(dest.Pixel(0, 0), back);

  // Clipping: partly off the left edge, and entirely off at the right.
  item->Draw(dest, -1, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0), back);  // the pattern's black column
  EXPECT_EQ(dest.Pixel(0, 1), Converted(dest, ColorAt(1, 1)));
  item->Draw(dest, dest.Width(), 0, 0);
  item->Draw(dest, dest.Width() - 1, dest.Height() - 1, 0);
  EXPECT_EQ(dest.Pixel(dest.Width() - 1, dest.Height() - 1), Converted(dest, ColorAt(0, 0)));

  // An item that is not initialised draws nothing.
  item->Finalize();
  fresh();
  item->Draw(dest, 0, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0), back);
}

TEST_F(ImageListTest, TransparentColorRecomputesKeys) {
  auto dib = MakePicture(4, 2);
  dib->SetPixels(0, 0, 0xFF0000);  // red (0x00RRGGBB)
  TPictureCollectionItem* item = Add("keys", std::move(dib), {2, 2});
  std::vector<TDirectDrawSurface*> before;
  for (int32_t i = 0; i < item->SurfaceCount(); ++i) before.push_back(item->Surfaces(i));

  item->SetTransparentColor(clRed);
  for (int32_t i = 0; i < item->SurfaceCount(); ++i) {
    EXPECT_EQ(item->Surfaces(i), before[static_cast<size_t>(i)]);  // not rebuilt
    EXPECT_EQ(item->Surfaces(i)->ColorKey(), Converted(*item->Surfaces(i), 0xFF0000));
  }
  TDirectDrawSurface& dest = *display.Surface();
  dest.Fill(Converted(dest, 0x0000FF));
  item->Draw(dest, 0, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0), Converted(dest, 0x0000FF));  // red left out
  EXPECT_EQ(dest.Pixel(1, 0), Converted(dest, ColorAt(1, 0)));

  // System colours resolve to their current value; surfaces made later get the key too.
  item->SetTransparentColor(clBtnFace);
  const uint32_t face = SystemColorToRGB(clBtnFace);
  EXPECT_EQ(item->Surfaces(0)->ColorKey(), Converted(*item->Surfaces(0), face));
  item->Restore();
  EXPECT_EQ(item->Surfaces(0)->ColorKey(), Converted(*item->Surfaces(0), face));
}

TEST_F(ImageListTest, FindByName) {
  Add("herbe", MakePicture(2, 2));
  Add("Grunt2", MakePicture(2, 2));
  TPictureCollectionItem* last = Add("Grunt2", MakePicture(3, 3));
  TPictureCollection& items = *list.Items();
  EXPECT_EQ(items.Find("HERBE"), items.Items(0));
  EXPECT_EQ(items.Find("grunt2"), last);
  try {
    items.Find("herbes");
    ADD_FAILURE();
  } catch (const EPictureCollectionError& e) {
    EXPECT_EQ(e.Message, "Image 'herbes' not found");
  }
  try {
    items.Items(5);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message, "List index out of bounds (5)");
  }
}

TEST_F(ImageListTest, FollowsTheDisplay) {
  TPictureCollectionItem* item = Add("a", MakePicture(64, 32), {32, 32});
  ASSERT_TRUE(item->Initialized());
  ASSERT_EQ(item->PatternCount(), 2);
  EXPECT_EQ(list.Items()->DXDraw(), &display);

  display.Finalize();
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_EQ(list.Items()->DXDraw(), nullptr);
  item->Restore();  // not initialised: nothing
  EXPECT_EQ(item->PatternCount(), 0);

  display.Initialize();  // initialise, then restore
  EXPECT_TRUE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 2);

  // Unbinding finalises; binding to an initialised display rebuilds at once.
  list.SetDXDraw(nullptr);
  EXPECT_FALSE(item->Initialized());
  EXPECT_FALSE(list.Items()->Initialized());
  list.SetDXDraw(&display);
  EXPECT_EQ(item->PatternCount(), 2);
}

TEST(ImageListLifecycleTest, ItemsWaitForTheRestoreNotification) {
  TDXDraw display(nullptr);
  TDXImageList list(nullptr);
  list.SetDXDraw(&display);  // not initialised yet
  auto* item = static_cast<TPictureCollectionItem*>(list.Items()->Add());
  item->Picture()->SetGraphic(MakePicture(8, 8));
  list.Items()->Restore();
  EXPECT_EQ(item->PatternCount(), 0);
  try {
    list.Items()->Initialize(&display);
    ADD_FAILURE();
  } catch (const EPictureCollectionError& e) {
    EXPECT_EQ(e.Message, "TPictureCollection cannot be initialized");
  }
  EXPECT_THROW(list.Items()->Initialize(nullptr), EPictureCollectionError);
  display.Initialize();
  EXPECT_EQ(item->PatternCount(), 1);
}

TEST(ImageListLifecycleTest, DisplayGoingAwayUnbinds) {
  TComponent owner(nullptr);
  auto* display = new TDXDraw(&owner);
  auto* list = new TDXImageList(&owner);
  display->Initialize();
  list->SetDXDraw(display);
  auto* item = static_cast<TPictureCollectionItem*>(list->Items()->Add());
  item->Picture()->SetGraphic(MakePicture(8, 8));
  item->Restore();
  ASSERT_EQ(item->PatternCount(), 1);
  delete display;
  EXPECT_EQ(list->DXDraw(), nullptr);
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->SurfaceCount(), 0);

  // Removing the display from the owner unbinds too.
  auto* second = new TDXDraw(&owner);
  second->Initialize();
  list->SetDXDraw(second);
  owner.RemoveComponent(second);
  EXPECT_EQ(list->DXDraw(), nullptr);
  delete second;
  EXPECT_EQ(list->DXDraw(), nullptr);
}

TEST_F(ImageListTest, CopyFromAndAssigningItems) {
  TPictureCollectionItem* src = Add("Archer2", MakePicture(64, 32), {32, 32, 0, 0, true});
  src->Transparent = false;
  src->SetTransparentColor(clAqua);
  src->SkipHeight = 3;

  TPictureCollectionItem* dst = Add("target", MakePicture(8, 8));
  ASSERT_TRUE(dst->Initialized());
  dst->CopyFrom(src);
  EXPECT_EQ(dst->Name(), "target");  // names are not copied
  EXPECT_EQ(dst->PatternWidth, 32);
  EXPECT_EQ(dst->SkipHeight, 3);
  EXPECT_TRUE(dst->SystemMemory);
  EXPECT_FALSE(dst->Transparent);
  EXPECT_EQ(dst->TransparentColor(), clAqua);
  EXPECT_EQ(dst->Picture()->Width(), 64);
  EXPECT_EQ(dst->PatternCount(), 2);  // it was initialised: restored at once
  EXPECT_EQ(dst->Surfaces(0)->ColorKey(), Converted(*dst->Surfaces(0), 0x00FFFF));

  // Another named item gives only its name.
  THashCollection names(THashCollectionItem::StaticClass(),
                        TCollection::FactoryOf<THashCollectionItem>());
  auto* named = static_cast<THashCollectionItem*>(names.Add());
  named->SetName("renamed");
  dst->CopyFrom(named);
  EXPECT_EQ(dst->Name(), "renamed");
  EXPECT_EQ(list.Items()->IndexOf("RENAMED"), 1);
  EXPECT_EQ(dst->PatternWidth, 32);

  // Assigning Items: the old items go, copies of the new ones come without names.
  TPictureCollection other;
  auto* o = static_cast<TPictureCollectionItem*>(other.Add());
  o->SetName("herbe");
  o->PatternWidth = 4;
  o->Picture()->SetGraphic(MakePicture(8, 4));
  list.SetItems(&other);
  ASSERT_EQ(list.Items()->Count(), 1);
  EXPECT_EQ(list.Items()->Items(0)->Name(), "");
  EXPECT_EQ(list.Items()->Items(0)->PatternWidth, 4);
  EXPECT_EQ(list.Items()->IndexOf("herbe"), -1);
  EXPECT_EQ(list.Items()->Items(0)->Picture()->Width(), 8);
}

TEST(ImageListClassTest, PublishedProperties) {
  std::vector<std::string> names;
  const TClassInfo& item = TPictureCollectionItem::StaticClass();
  for (const TPropInfo* p : item.AllProps()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "PatternHeight", "PatternWidth", "Picture",
                                             "SkipHeight", "SkipWidth", "SystemMemory",
                                             "Transparent", "TransparentColor"}));
  for (const char* n :
       {"PatternHeight", "PatternWidth", "SystemMemory", "Transparent", "TransparentColor"})
    EXPECT_FALSE(item.FindProp(n)->Default.has_value()) << n;
  EXPECT_EQ(item.FindProp("SkipHeight")->Default, 0);
  EXPECT_EQ(item.FindProp("SkipWidth")->Default, 0);
  EXPECT_EQ(item.FindProp("Picture")->PropClass(), &TPicture::StaticClass());
  int64_t fuchsia = 0;
  ASSERT_NE(item.FindProp("TransparentColor")->Idents, nullptr);
  EXPECT_TRUE(IdentToInt(*item.FindProp("TransparentColor")->Idents, "clfuchsia", fuchsia));
  EXPECT_EQ(fuchsia, 0xFF00FF);

  TPictureCollection c;
  auto* i = static_cast<TPictureCollectionItem*>(c.Add());
  EXPECT_FALSE(item.FindProp("Name")->IsStored(*i));
  EXPECT_TRUE(i->Transparent);
  EXPECT_EQ(i->TransparentColor(), clBlack);
  item.FindProp("TransparentColor")->SetOrd(*i, 0xFF);
  EXPECT_EQ(i->TransparentColor(), clRed);
  item.FindProp("Name")->SetStr(*i, "Muret");
  EXPECT_EQ(c.IndexOf("muret"), 0);

  RegisterImagesClasses();
  const TClassInfo* listClass = FindClass("TDXImageList");
  ASSERT_NE(listClass, nullptr);
  const TPropInfo* dxdraw = listClass->FindProp("DXDraw");
  ASSERT_NE(dxdraw, nullptr);
  EXPECT_EQ(dxdraw->PropClass(), &TCustomDXDraw::StaticClass());
  EXPECT_TRUE(dxdraw->Writable());
  const TPropInfo* items = listClass->FindProp("Items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->PropClass(), &TPictureCollection::StaticClass());

  TComponent owner(nullptr);
  TComponent* made = listClass->Construct(&owner);
  auto* made_list = dynamic_cast<TDXImageList*>(made);
  ASSERT_NE(made_list, nullptr);
  EXPECT_EQ(items->GetObj(*made_list), made_list->Items());
  EXPECT_EQ(made_list->Items()->GetOwner(), made_list);
  TDXDraw display(&owner);
  dxdraw->SetObj(*made_list, &display);
  EXPECT_EQ(made_list->DXDraw(), &display);
}

}  // namespace
}  // namespace vd
