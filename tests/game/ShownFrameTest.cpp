// A tick draws and presents a frame only when something it shows has changed.
#include "tests/game/GameTestUtil.h"

namespace vd::test {
namespace {

std::tm At(int second) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mday = 8;
  t.tm_sec = second;
  return t;
}

// A sprite class of the game's own, whose drawing the frame cannot know.
class TOwnSprite : public TSprite {
 public:
  using TSprite::TSprite;
  void Render() override {}
};

class ShownFrameTest : public GameTest {
 protected:
  void SetUp() override {
    LocalTimeNow = [] { return At(3); };
    Start();
    Tick(2);
  }
  void TearDown() override {
    GameTest::TearDown();
    LocalTimeNow = [] {
      const std::time_t now = std::time(nullptr);
      std::tm out{};
      localtime_r(&now, &out);
      return out;
    };
  }
  // Runs one tick; answers whether it presented a frame. A frame that is presented was drawn
  // whole: the mark left on the surface under the grass is gone.
  bool TickPresents() {
    TDirectDrawSurface& s = *form->DXDraw1->Surface();
    const uint32_t mark = 0x0821;
    s.SetPixel(590, 590, mark);
    const int32_t before = hb->PresentCount();
    Tick();
    const bool presented = hb->PresentCount() > before;
    EXPECT_EQ(s.Pixel(590, 590) != mark, presented) << "drawn exactly when presented";
    return presented;
  }
  TBackgroundSprite& Pebbles() {
    return *dynamic_cast<TBackgroundSprite*>(Engine().Items(kPebbles));
  }
};

TEST_F(ShownFrameTest, EachChangeToWhatTheFrameShowsDrawsItOnce) {
  ASSERT_NE(form, nullptr);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a soldier steps", [&] { Unit(1)->X += 2; }},
      {"a soldier's walking frame", [&] { Unit(1)->AnimPos += 1; }},
      {"the selection marker", [&] { Unit(2)->Selected = true; }},
      {"a soldier hidden", [&] { Unit(3)->Visible = false; }},
      {"a soldier brought forward", [&] { Unit(3)->SetZ(9); }},
      {"the world scrolled", [&] { Engine().X -= 3; }},
      {"a ground cell", [&] { Pebbles().SetChip(0, 0, -1); }},
      {"the mouse moved (cursor and overlay)", [&] { Move(200, 300); }},
      {"the clock", [&] { LocalTimeNow = [] { return At(4); }; }},
      {"the display started again",
       [&] {
         form->DXDraw1->Finalize();
         form->DXDraw1->Initialize();
       }},
  };
  EXPECT_FALSE(TickPresents()) << "nothing changed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(TickPresents());
    EXPECT_FALSE(TickPresents()) << "the frame shown is the new one";
  }
}

TEST_F(ShownFrameTest, ASpriteOfAnotherClassDrawsEveryFrame) {
  ASSERT_NE(form, nullptr);
  new TOwnSprite(&Engine());  // owned by the engine
  EXPECT_TRUE(TickPresents());
  EXPECT_TRUE(TickPresents());
}

TEST_F(ShownFrameTest, AFrameThatFailedIsDrawnAgain) {
  ASSERT_NE(form, nullptr);
  // The cursor's place does not fit: the overlay fails.
  const int32_t mouse = Mouse_Abs_X;
  Mouse_Abs_X = INT32_MIN;
  Tick();
  EXPECT_EQ(Errors().size(), 1u);
  Mouse_Abs_X = mouse;
  EXPECT_FALSE(TickPresents()) << "that frame failed before drawing: the one shown stays";

  // A step there and back: the frame between drew a scene on the surface, then failed.
  Unit(1)->X += 2;
  Mouse_Abs_X = INT32_MIN;
  Tick();
  EXPECT_EQ(Errors().size(), 2u);
  Unit(1)->X -= 2;
  Mouse_Abs_X = mouse;
  EXPECT_TRUE(TickPresents()) << "the surface holds a scene that was never shown";
  EXPECT_FALSE(TickPresents());
}

}  // namespace
}  // namespace vd::test
