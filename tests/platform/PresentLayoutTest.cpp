#include "valdrune/backend_sdl/PresentLayout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "valdrune/backend_sdl/FramebufferPresenter.h"

namespace vd {
namespace {

TEST(PresentLayoutTest, ThePictureFillsTheLargestCentredPlaceWithItsProportions) {
  struct Case {
    int32_t ww, wh;
    bool whole;
    TPresentLayout expected;  // picture, place
  };
  const Case cases[] = {
      {800, 600, false, {800, 600, 0, 0, 800, 600}},
      {1920, 1080, false, {800, 600, 240, 0, 1440, 1080}},
      {1280, 1024, false, {800, 600, 0, 32, 1280, 960}},
      {1366, 768, false, {800, 600, 171, 0, 1024, 768}},
      {1024, 768, false, {800, 600, 0, 0, 1024, 768}},
      {640, 480, false, {800, 600, 0, 0, 640, 480}},  // smaller: shrunk, never cut
      {801, 600, false, {800, 600, 0, 0, 800, 600}},
      // Whole numbers: the largest factor that fits, centred.
      {1920, 1080, true, {800, 600, 560, 240, 800, 600}},
      {2560, 1440, true, {800, 600, 480, 120, 1600, 1200}},
      {1600, 1200, true, {800, 600, 0, 0, 1600, 1200}},
      {640, 480, true, {800, 600, 0, 0, 640, 480}},  // no factor fits: as without
      {0, 600, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPresentLayout::Fit(800, 600, c.ww, c.wh, c.whole), c.expected)
        << c.ww << "x" << c.wh << (c.whole ? " whole numbers" : "");
  EXPECT_EQ(TPresentLayout::Fit(0, 600, 800, 600, false), TPresentLayout{});
}

TEST(PresentLayoutTest, EachWindowPixelShowsThePicturePixelUnderItsCentre) {
  const TPresentLayout l = TPresentLayout::Fit(800, 600, 1920, 1080, false);
  // 1.8 window pixels a picture pixel: column i shows floor((i + 0.5) / 1.8).
  const int32_t expected[] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5};
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(l.SourceColumn(i), expected[i]) << i;
  EXPECT_EQ(l.SourceColumn(1439), 799);
  EXPECT_EQ(l.SourceRow(1079), 599);
  // The first landing column of each picture column is where SourceColumn reaches it.
  for (const TPresentLayout& m : {l, TPresentLayout::Fit(800, 600, 1366, 768, false),
                                  TPresentLayout::Fit(800, 600, 640, 480, false),
                                  TPresentLayout::Fit(800, 600, 2560, 1440, true)}) {
    for (int32_t from = 0; from <= m.PictureWidth; ++from) {
      const int32_t i = m.FirstColumn(from);
      ASSERT_TRUE(i == m.Width || m.SourceColumn(i) >= from) << m.Width << " " << from;
      ASSERT_TRUE(i == 0 || m.SourceColumn(i - 1) < from) << m.Width << " " << from;
    }
    for (int32_t from = 0; from <= m.PictureHeight; ++from) {
      const int32_t j = m.FirstRow(from);
      ASSERT_TRUE(j == m.Height || m.SourceRow(j) >= from) << m.Height << " " << from;
      ASSERT_TRUE(j == 0 || m.SourceRow(j - 1) < from) << m.Height << " " << from;
    }
  }
  // Whole numbers: each picture pixel is a k x k block.
  const TPresentLayout w = TPresentLayout::Fit(800, 600, 2560, 1440, true);
  for (int32_t i : {0, 1, 2, 799 * 2, 799 * 2 + 1}) EXPECT_EQ(w.SourceColumn(i), i / 2);
}

TEST(PresentLayoutTest, MousePositionsComeBackInThePicturesPixels) {
  const TPresentLayout l = TPresentLayout::Fit(800, 600, 1920, 1080, false);
  struct Case {
    int32_t x, y;
    TPoint expected;
  };
  const Case cases[] = {
      {240, 0, {0, 0}},
      {241, 1, {0, 0}},
      {1679, 1079, {799, 599}},
      {240 + 810, 540, {450, 300}},  // the archer's middle, (450, 275) scaled: 1050, 495
      {1050, 495, {450, 275}},
      {239, 0, {-1, 0}},
      {0, 0, {-134, 0}},
      {1680, 1080, {800, 600}},
      {1919, 540, {933, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(l.ToPicture(c.x, c.y), c.expected) << c.x << "," << c.y;
  // What the mouse maps to is what is drawn there.
  for (int32_t x = 240; x < 1680; ++x) ASSERT_EQ(l.ToPicture(x, 0).X, l.SourceColumn(x - 240));
  // No layout: positions unchanged.
  EXPECT_EQ((TPresentLayout{}.ToPicture(5, 7)), (TPoint{5, 7}));
}

TEST(PresentLayoutTest, TheEnvironmentDecidesOverTheSetting) {
  const char* saved = std::getenv("VALDRUNE_SCALE");
  const std::string keep = saved ? saved : "";
  struct Case {
    const char* env;  // null: unset
    bool setting, expected;
  };
  for (const Case& c :
       {Case{nullptr, false, false}, Case{nullptr, true, true}, Case{"integer", false, true},
        Case{"fit", true, false}, Case{"other", true, true}}) {
    if (c.env)
      setenv("VALDRUNE_SCALE", c.env, 1);
    else
      unsetenv("VALDRUNE_SCALE");
    EXPECT_EQ(WholeNumberScaling(c.setting), c.expected) << (c.env ? c.env : "unset");
  }
  if (saved)
    setenv("VALDRUNE_SCALE", keep.c_str(), 1);
  else
    unsetenv("VALDRUNE_SCALE");
}

// A framebuffer of a test: an SDL surface, its lock answering as told, the rectangles
// sent to the screen recorded.
class TTestFramebuffer : public TWindowFramebuffer {
 public:
  TTestFramebuffer(int32_t w, int32_t h, uint32_t format)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {}
  ~TTestFramebuffer() override { SDL_FreeSurface(surface_); }
  SDL_Surface* Surface() override { return surface_; }
  bool Lock(SDL_Surface*) override { return lockWorks; }
  void Unlock(SDL_Surface*) override {}
  void Show(const SDL_Rect* rects, int count) override {
    shown.insert(shown.end(), rects, rects + count);
  }
  uint32_t At(int32_t x, int32_t y) const {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    uint32_t v = 0;
    std::memcpy(&v, row + x * surface_->format->BytesPerPixel, surface_->format->BytesPerPixel);
    return surface_->format->BytesPerPixel == 2 ? v & 0xFFFF : v;
  }
  bool lockWorks = true;
  std::vector<SDL_Rect> shown;

 private:
  SDL_Surface* surface_;
};

class FramebufferPresenterTest : public testing::TestWithParam<uint32_t> {};

void ShowsOnlyWhatDiffers(uint32_t format, int32_t windowW, int32_t windowH);

// Into a framebuffer of the picture's format (a plain copy) and of another (converted).
INSTANTIATE_TEST_SUITE_P(Formats, FramebufferPresenterTest,
                         testing::Values(SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_XRGB8888));

TEST_P(FramebufferPresenterTest, DrawsScaledAndNothingWhileTheLockFails) {
  const uint32_t format = GetParam();
  auto owned = std::make_unique<TTestFramebuffer>(19, 15, format);
  TTestFramebuffer& fb = *owned;
  TFramebufferPresenter p(std::move(owned));
  p.SetPictureSize(8, 6);
  // Picture pixel (x, y) is 5-6-5 red x, green y.
  std::vector<uint16_t> pixels(48);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) pixels[y * 8 + x] = static_cast<uint16_t>(x << 11 | y << 5);
  // The surface's value of a 5-6-5 pixel, as SDL converts it.
  const auto convert = [format](uint16_t v) {
    uint32_t out = 0;
    SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGB565, &v, 2, format, &out, 4);
    return out & 0xFFFFFF;
  };
  const auto rgb = [&](int32_t x, int32_t y) { return convert(pixels[y * 8 + x]); };
  p.Update(0, 0, 8, 6, reinterpret_cast<const uint8_t*>(pixels.data()), 16);
  const TPresentLayout l = p.Layout();
  EXPECT_EQ(l, TPresentLayout::Fit(8, 6, 19, 15, false));
  ASSERT_EQ(fb.shown.size(), 1u);  // the first update shows the whole window
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 19; ++x) {
      const bool inside = x >= l.X && x < l.X + l.Width && y >= l.Y && y < l.Y + l.Height;
      const uint32_t want = inside ? rgb(l.SourceColumn(x - l.X), l.SourceRow(y - l.Y)) : 0u;
      ASSERT_EQ(fb.At(x, y) & 0xFFFFFF, want) << x << "," << y;
    }

  // A change while the lock fails writes nothing and shows nothing...
  fb.lockWorks = false;
  fb.shown.clear();
  const uint16_t white[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  p.Update(2, 2, 2, 2, reinterpret_cast<const uint8_t*>(white), 4);
  EXPECT_TRUE(fb.shown.empty());
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 19; ++x) ASSERT_NE(fb.At(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  // ...and once the lock works again, the next update shows the picture whole, the
  // change included.
  fb.lockWorks = true;
  p.Update(0, 0, 0, 0, nullptr, 0);
  ASSERT_EQ(fb.shown.size(), 1u);
  EXPECT_EQ(fb.shown[0].w, 19);
  const int32_t i = l.X + l.FirstColumn(2), j = l.Y + l.FirstRow(2);
  EXPECT_EQ(fb.At(i, j) & 0xFFFFFF, convert(0xFFFF));
  // A later change shows only the rows and columns it lands on.
  fb.shown.clear();
  p.Update(7, 5, 1, 1, reinterpret_cast<const uint8_t*>(white), 2);
  ASSERT_EQ(fb.shown.size(), 1u);
  EXPECT_EQ(fb.shown[0].x, l.X + l.FirstColumn(7));
  EXPECT_EQ(fb.shown[0].x + fb.shown[0].w, l.X + l.Width);
  EXPECT_EQ(fb.shown[0].y + fb.shown[0].h, l.Y + l.Height);
}

TEST_P(FramebufferPresenterTest, ShowsOnlyWhatDiffersFromTheLastPicture) {
  // A picture presented whole every time, as a game does: what stayed is neither drawn
  // nor sent again, and the window still ends up showing exactly the new picture.
  // Scaled, and unscaled beside a border (where a row is copied as it is taken in).
  for (const auto& [windowW, windowH] : {std::pair{23, 17}, std::pair{11, 7}}) {
    SCOPED_TRACE(windowW);
    ShowsOnlyWhatDiffers(GetParam(), windowW, windowH);
  }
}

void ShowsOnlyWhatDiffers(uint32_t format, int32_t windowW, int32_t windowH) {
  auto owned = std::make_unique<TTestFramebuffer>(windowW, windowH, format);
  TTestFramebuffer& fb = *owned;
  TFramebufferPresenter p(std::move(owned));
  p.SetPictureSize(9, 7);
  std::vector<uint16_t> pixels(63);
  for (size_t n = 0; n < pixels.size(); ++n)
    pixels[n] = static_cast<uint16_t>(n * 2654435761u >> 9);
  const auto update = [&] {
    p.Update(0, 0, 9, 7, reinterpret_cast<const uint8_t*>(pixels.data()), 18);
  };
  update();
  const TPresentLayout l = p.Layout();
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> changes;  // picture pixels given a new value
    SDL_Rect shown;                                    // in picture pixels; empty: none
  };
  for (const Case& c :
       {Case{{}, {0, 0, 0, 0}}, Case{{{4, 3}}, {4, 3, 1, 1}}, Case{{{0, 1}, {8, 5}}, {0, 1, 9, 5}},
        Case{{{2, 0}, {3, 6}}, {2, 0, 2, 7}}}) {
    fb.shown.clear();
    for (auto [x, y] : c.changes) pixels[static_cast<size_t>(y * 9 + x)] ^= 0x5A5A;
    update();
    if (c.shown.w == 0) {
      EXPECT_TRUE(fb.shown.empty());
    } else {
      ASSERT_EQ(fb.shown.size(), 1u);
      const SDL_Rect& r = fb.shown[0];
      EXPECT_EQ(r.x, l.X + l.FirstColumn(c.shown.x));
      EXPECT_EQ(r.x + r.w, l.X + l.FirstColumn(c.shown.x + c.shown.w));
      EXPECT_EQ(r.y, l.Y + l.FirstRow(c.shown.y));
      EXPECT_EQ(r.y + r.h, l.Y + l.FirstRow(c.shown.y + c.shown.h));
    }
    // The same as a fresh presenter drawing this picture whole.
    auto freshOwned = std::make_unique<TTestFramebuffer>(windowW, windowH, format);
    TTestFramebuffer& fresh = *freshOwned;
    TFramebufferPresenter q(std::move(freshOwned));
    q.SetPictureSize(9, 7);
    q.Update(0, 0, 9, 7, reinterpret_cast<const uint8_t*>(pixels.data()), 18);
    for (int32_t y = 0; y < windowH; ++y)
      for (int32_t x = 0; x < windowW; ++x) ASSERT_EQ(fb.At(x, y), fresh.At(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace vd
