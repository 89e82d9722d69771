// The mouse cursor and the status overlay.
#include "tests/game/GameTestUtil.h"
#include "valdrune/text/Canvas.h"

#include <locale.h>
#include <clocale>

namespace vd::test {
namespace {

// The clock and the locale are pinned before the game starts, so the overlay's text can be
// compared word for word. Tests change a soldier, the engine's offset or the mouse, run a tick,
// and then read the lines the form kept or count pixels on the drawing surface. Selecting a
// soldier adds three lines in the middle, so the mouse line is at index 6 with a soldier selected
// and at 3 without. LocalTimeNow and OverlayTimeLocale are globals and are put back after each
// test.
class OverlayTest : public GameTest {
 protected:
  void SetUp() override {
    LocalTimeNow = [] {
      std::tm t{};
      // std::tm counts years from 1900 and months from 0, so 124 and 11 mean December 2024.
      t.tm_year = 124;
      t.tm_mon = 11;
      t.tm_mday = 8;
      t.tm_hour = 7;
      t.tm_min = 5;
      t.tm_sec = 3;
      return t;
    };
    OverlayTimeLocale = "C";
    Start();
  }
  void TearDown() override {
    // The game ends first, while the pinned clock is still in place; the globals are then restored
    // so that later tests in the process read the real time.
    GameTest::TearDown();
    OverlayTimeLocale.clear();
    LocalTimeNow = [] {
      const std::time_t now = std::time(nullptr);
      std::tm out{};
      localtime_r(&now, &out);
      return out;
    };
  }
  // The move comes first because selection uses the recorded position. The mouse is left at (450,
  // 275), which the expected mouse lines rely on.
  void SelectArcher() {
    const TPoint c = CentreOf(*Unit(0));
    Move(c.X, c.Y);
    Click(0, c.X, c.Y);
  }
  const std::vector<std::string>& Lines() { return form->OverlayLines; }
  // Pixels of exactly `rgb` in the rectangle.
  int CountColour(const TRect& r, uint32_t rgb) {
    // Shown() takes the colour through the surface's 16-bit format, so both sides have lost the
    // same low bits and can be compared exactly. The right and bottom edges are excluded, and each
    // match adds 1.
    int n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) n += SurfaceRGB(x, y) == Shown(rgb);
    return n;
  }
};

TEST_F(OverlayTest, NineLinesDescribeTheSelectedSoldier) {
  ASSERT_NE(form, nullptr);
  SelectArcher();
  Tick();
  // The maximum rate is 1000 / 20 = 50. The accented letter is the single byte E9, and its literal
  // is split because the following 'e' would otherwise be read as another hex digit.
  const std::vector<std::string> expected = {
      "Valdrune 1.03b - http://valdrune.example",
      "12/08/24 07:05:03",  // the C locale's short date and long time
      "FPS /max =    0 /   50",
      "SELECT : X=000430  Y=000250  WorldX=000430  WorldY=000250",
      "En Mvt=0  Obstacle=0  AnimLooped=1  AnimStart=000  AnimPos=000",
      "Action : Nom=00 Valeur=00 Dur\xE9"
      "e=00000000",
      "Mouse move: Mouse_X=0450  Mouse_Y=0275  START:  X=0450  Y=0275  END: X=0450  Y=0275",
      "Mouse_Abs_X=0450  Mouse_Abs_Y=0275",
      "DXSpriteEngine : Count=08  AllCount=08  DrawCount=08",
  };
  EXPECT_EQ(Lines(), expected);
}

TEST_F(OverlayTest, UnitLinesFollowTheSoldierAndRoundHalvesToEven) {
  ASSERT_NE(form, nullptr);
  SelectArcher();
  TSprite2* u = Unit(0);
  // An immovable soldier keeps the values set below through the tick, so the lines show them as
  // given.
  u->Movable = false;
  u->X = 2.5;
  u->Y = -3.5;
  u->AnimPos = 2.5;
  u->AnimStart = 35;
  u->Moving = true;
  u->ActionKind = 2;
  u->Direction = 9;
  Engine().X = -16;
  Tick();
  ASSERT_EQ(Lines().size(), 9u);
  // 2.5 rounds to 2 and -3.5 to -4, while 2.5 - 16 = -13.5 rounds to -14. A minus sign comes on
  // top of the six digits.
  EXPECT_EQ(Lines()[3], "SELECT : X=000002  Y=-000004  WorldX=-000014  WorldY=-000004");
  EXPECT_EQ(Lines()[4], "En Mvt=1  Obstacle=0  AnimLooped=1  AnimStart=035  AnimPos=002");
  EXPECT_EQ(Lines()[5],
            "Action : Nom=02 Valeur=09 Dur\xE9"
            "e=00000000");
}

TEST_F(OverlayTest, MousePositionsWithAScrolledWorld) {
  ASSERT_NE(form, nullptr);
  Engine().X = -16;
  Move(100, 50);
  Tick();
  ASSERT_EQ(Lines().size(), 6u);
  EXPECT_EQ(Lines()[3],
            "Mouse move: Mouse_X=0116  Mouse_Y=0050  START:  X=0000  Y=0000  END: X=0000  Y=0000");
  EXPECT_EQ(Lines()[4], "Mouse_Abs_X=0100  Mouse_Abs_Y=0050");
  Engine().X = 105;
  // The move is repeated so that the world position is recorded with the new offset: 100 - 105 =
  // -5.
  Move(100, 50);
  Tick();
  EXPECT_EQ(Lines()[3].substr(0, 40), "Mouse move: Mouse_X=-0005  Mouse_Y=0050 ");
}

TEST_F(OverlayTest, GroundSelectionOrNoneShowsNoUnitLines) {
  ASSERT_NE(form, nullptr);
  SelectArcher();
  Tick();
  EXPECT_EQ(Lines().size(), 9u);
  Move(25, 25);
  Click(0, 25, 25);  // the pebbles
  Tick();
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_EQ(Lines()[3].substr(0, 10), "Mouse move");
  Move(200, 500);
  Click(0, 200, 500);  // nothing there
  Tick();
  EXPECT_EQ(Lines().size(), 6u);
}

TEST_F(OverlayTest, FrameRateAndItsMaximum) {
  ASSERT_NE(form, nullptr);
  // 60 ticks of 20 ms are 1200 ms, enough for one full second to be counted.
  Tick(60);  // more than a second of 20-millisecond ticks
  EXPECT_EQ(Lines()[2], "FPS /max =   50 /   50");
  for (int i = 0; i < 20; ++i) Key('Z');
  Tick();
  // Comparing the last six characters leaves the measured rate out of the check. An interval of 0
  // cannot be divided by, so 0 is shown as the maximum.
  EXPECT_EQ(Lines()[2].substr(Lines()[2].size() - 6), "/    0") << "Interval 0 has no maximum";
  EXPECT_TRUE(Errors().empty());
  // Three presses raise the interval from 0 to 3, and 1000 / 3 is cut to 333.
  Key('A');
  Key('A');
  Key('A');
  Tick();
  EXPECT_EQ(Lines()[2].substr(Lines()[2].size() - 6), "/  333");
}

TEST_F(OverlayTest, LinesAreDrawnInTheirColoursAndPlaces) {
  ASSERT_NE(form, nullptr);
  SelectArcher();
  Move(590, 590);  // the cursor out of the way
  Tick();
  // Each band covers one line of text. Asking for more than 20 pixels of the colour checks place
  // and colour without depending on the exact shapes of the letters.
  const struct {
    TRect band;
    uint32_t rgb;
  } lines[] = {{{30, 10, 300, 24}, 0xFF0000},   {{30, 30, 300, 44}, 0xFFFFFF},
               {{30, 50, 300, 64}, 0xFFFFFF},   {{30, 80, 500, 94}, 0x00FFFF},
               {{50, 100, 500, 114}, 0x00FFFF}, {{50, 120, 500, 134}, 0x00FFFF},
               {{30, 140, 590, 154}, 0x00FFFF}, {{50, 160, 400, 174}, 0x00FFFF},
               {{30, 200, 400, 214}, 0x00FFFF}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.band.Top);
    EXPECT_GT(CountColour(l.band, l.rgb), 20);
  }
  // Text starts at x 30 or further right, so columns 0 to 28 must hold none of its colour.
  EXPECT_EQ(CountColour({0, 0, 29, 600}, 0x00FFFF), 0) << "nothing left of the text";
  EXPECT_FALSE(form->DXDraw1->Surface()->Canvas().Taken()) << "the canvas was given back";
}

TEST_F(OverlayTest, CursorIsCentredOnTheMouseUnlessOverThePanel) {
  ASSERT_NE(form, nullptr);
  Tick();
  // Before any movement over the display it is centred on the top-left corner.
  EXPECT_EQ(SurfaceRGB(0, 0), Shown(fixture::kCursor));
  EXPECT_EQ(SurfaceRGB(0, 5), Shown(fixture::kCursor));
  Move(300, 500);
  Tick();
  EXPECT_EQ(SurfaceRGB(300, 500), Shown(fixture::kCursor));
  // The cursor reaches at least 7 pixels left of its centre but not 9, which shows that it is
  // centred and not hung from its corner.
  EXPECT_EQ(SurfaceRGB(293, 500), Shown(fixture::kCursor));
  EXPECT_NE(SurfaceRGB(291, 500), Shown(fixture::kCursor));
  Move(700, 300);  // over the panel
  Tick();
  EXPECT_NE(SurfaceRGB(300, 500), Shown(fixture::kCursor));
  // Further ticks do not bring the cursor back; a movement over the display does.
  Tick(3);
  EXPECT_NE(SurfaceRGB(300, 500), Shown(fixture::kCursor)) << "hidden until it is back";
  Move(310, 500);
  Tick();
  EXPECT_EQ(SurfaceRGB(310, 500), Shown(fixture::kCursor));
}

TEST_F(OverlayTest, ErrorInALineStillGivesTheCanvasBack) {
  ASSERT_NE(form, nullptr);
  SelectArcher();
  Unit(0)->Movable = false;
  // 1e300 cannot be rounded to an integer, so the error arises while the overlay is using the
  // canvas. A canvas still taken afterwards would be left over for the next frame.
  Unit(0)->X = 1e300;
  Tick();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Range check error."});
  EXPECT_FALSE(form->DXDraw1->Surface()->Canvas().Taken());
}

// There is no SetUp here because the test calls Start itself, once for each set of assets.
class ShortCursorListTest : public GameTest {};

TEST_F(ShortCursorListTest, FramesGoOnWithoutTheMissingCursorItems) {
  for (int32_t items : {0, 2}) {
    SCOPED_TRACE(items);
    fixture::TFixtureOptions o;
    o.CursorItems = items;
    // The item count is part of the tag because AssetFolder writes a folder once per tag; a shared
    // tag would give the second round the first round's cursors.
    Start("cursors" + std::to_string(items), o);
    ASSERT_NE(form, nullptr);
    const TPoint c = CentreOf(*Unit(0));
    Move(c.X, c.Y);
    Click(0, c.X, c.Y);
    // Moving away from the selected archer keeps the marker and the cursor apart, so each can be
    // checked by its own pixel.
    Move(300, 500);
    Tick(3);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(form->OverlayLines.size(), 9u);
    EXPECT_NE(SurfaceRGB(300, 500), Shown(fixture::kCursor));
    // With two items the marker is there; the cursor is not.
    EXPECT_EQ(SurfaceRGB(static_cast<int32_t>(Unit(0)->X), static_cast<int32_t>(Unit(0)->Y)) ==
                  Shown(fixture::kMarker),
              items == 2);
    // Ending the game by hand restores the working directory before the next Start records it;
    // otherwise the asset folder would be taken for the original one. The framework's own call at
    // the end then repeats the same steps.
    TearDown();
  }
}

TEST(OverlayDateTest, UsesTheLocalesShortDateAndLongTimeAndLeavesTheProcessLocale) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 11;
  t.tm_mday = 8;
  t.tm_hour = 17;
  t.tm_min = 5;
  t.tm_sec = 3;
  struct Case {
    const char* locale;
    const char* text;
  };
  const Case cases[] = {
      {"C", "12/08/24 17:05:03"},
      {"de_DE.UTF-8", "08.12.2024 17:05:03"},
      {"en_GB.UTF-8", "08/12/24 17:05:03"},
      {"en_US.UTF-8", "12/08/2024 05:05:03 PM"},
      {"no_SUCH.locale", "12/08/24 17:05:03"},  // falls back to C
      // UTF-8 text made 8-bit: the Greek for p.m. and the Japanese signs have no place in
      // Windows-1252.
      {"el_GR.UTF-8", "08/12/2024 05:05:03 ??"},
      {"ja_JP.UTF-8", "2024?12?08? 17?05?03?"},
  };
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (std::string(c.locale).find('_') != std::string::npos &&
        std::string(c.locale) != "no_SUCH.locale") {
      locale_t l = newlocale(LC_TIME_MASK, c.locale, static_cast<locale_t>(0));
      ASSERT_NE(l, static_cast<locale_t>(0)) << "locale not installed (scripts/setup.sh)";
      freelocale(l);
    }
    EXPECT_EQ(LocalDateTimeText(t, c.locale), c.text);
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  // The user's own locale, from the environment.
  const char* lang = std::getenv("LC_ALL");
  const std::string saved = lang ? lang : "";
  setenv("LC_ALL", "el_GR.UTF-8", 1);
  EXPECT_EQ(LocalDateTimeText(t, ""), "08/12/2024 05:05:03 ??");
  if (lang)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace vd::test
