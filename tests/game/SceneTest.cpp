// The scene FormCreate builds, and FormCreate stopping at a failing step.
#include "tests/game/GameTestUtil.h"
#include "valdrune/test/Print.h"

namespace vd::test {
namespace {

// Starts the game on fixture files and checks what creation leaves behind: the sprites in the
// engine, the entries in the picture, cursor and sound lists, and the colours on the display
// surface. Start() comes first in each test and leaves the window in form; Engine() and Unit()
// then give access to the sprites, and Tick() is needed only where a drawn or presented frame is
// checked. The failure cases take away one archive or rename one picture, and read from the
// remaining counts how far creation got.
class SceneTest : public GameTest {};

TEST_F(SceneTest, BuildsTheLayersAndTheSoldiers) {
  Start();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Errors().empty());
  TSpriteEngine& e = Engine();
  // Three layers plus five soldiers. This is an ASSERT because the loops below index Items up to
  // 7.
  ASSERT_EQ(e.Count(), 8);
  EXPECT_EQ(e.AllCount(), 8);
  EXPECT_EQ(form->MediaPlayer1->Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(form->DXSound1->Initialized());
  EXPECT_EQ(form->DXWaveList1->Items()->Count(), 4);
  EXPECT_TRUE(form->DXWaveList1->Items()->Items(0)->Initialized());
  EXPECT_EQ(form->DXCurseurList->Items()->Count(), 3);
  EXPECT_GT(form->DXCurseurList->Items()->Items(2)->PatternCount(), 0) << "surfaces built";

  const struct {
    const char* picture;
    int32_t cols, rows;
    double x, y;
    bool tile, collidable;
  } layers[] = {{"Muret", 2, 2, 300, 20, false, true},
                {"gallet", 4, 8, 20, 20, false, false},
                {"herbe", 1, 1, 0, 0, true, false}};
  // Items keep creation order, so the table must list the layers as they are made: wall, pebbles,
  // grass.
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(layers[i].picture);
    auto* l = dynamic_cast<TBackgroundSprite*>(e.Items(i));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Image(), form->DXImageList1->Items()->Find(layers[i].picture));
    EXPECT_EQ(l->MapWidth(), layers[i].cols);
    EXPECT_EQ(l->MapHeight(), layers[i].rows);
    // The size in pixels is the picture's size times the cells: the wall's 32-pixel picture in 2
    // columns gives 64, so it spans x 300 to 364.
    EXPECT_EQ(l->Width, l->Image()->Width() * layers[i].cols);
    EXPECT_EQ(l->Height, l->Image()->Height() * layers[i].rows);
    EXPECT_EQ(l->X, layers[i].x);
    EXPECT_EQ(l->Y, layers[i].y);
    EXPECT_EQ(l->Z(), 0);
    EXPECT_EQ(l->Tile, layers[i].tile);
    EXPECT_EQ(l->Collidable, layers[i].collidable);
    EXPECT_EQ(l->Chips(0, 0), 0);
    // The last cell, (1, 1) for the wall and (3, 7) for the pebbles, shows that the map is filled
    // to its far corner. It is set for the pebbles and grass too; their Collidable flag is what
    // differs.
    EXPECT_TRUE(l->CollisionMap(layers[i].cols - 1, layers[i].rows - 1));
  }
  const struct {
    const char* picture;
    double x, y;
  } units[] = {{"Archer2", 430, 250},
               {"Grunt2", 350, 330},
               {"Grunt2", 430, 330},
               {"Grunt2", 350, 410},
               {"Grunt2", 430, 410}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TSprite2* u = Unit(i);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Image(), form->DXImageList1->Items()->Find(units[i].picture));
    EXPECT_EQ(u->X, units[i].x);
    EXPECT_EQ(u->Y, units[i].y);
    EXPECT_EQ(u->Z(), 2);
    EXPECT_EQ(u->Width, fixture::kSoldierWidth);
    EXPECT_EQ(u->Height, fixture::kSoldierHeight);
  }
  // Drawing order: grass, pebbles, wall, then the soldiers from the fifth to the archer.
  const TList<TSprite*>& order = *e.DrawList();
  // These are indices into Items. Within one Z the later sprite is drawn first: the layers at Z 0
  // go from grass to wall, then the soldiers at Z 2 from item 7 down to the archer.
  const int32_t expected[] = {kGrass, kPebbles, kWall, 7, 6, 5, 4, kArcher};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(order[i], e.Items(expected[i])) << i;
}

TEST_F(SceneTest, FirstFrameShowsTheScene) {
  Start();
  ASSERT_NE(form, nullptr);
  Tick();
  EXPECT_EQ(Engine().DrawCount(), 8);
  const uint32_t grassA = Shown(fixture::kGrassA), grassB = Shown(fixture::kGrassB);
  // The points lie outside the pebbles, the wall and the soldiers. Those near the surface's edges
  // show that the single grass cell is tiled across it; either grass colour may fall on a point.
  for (TPoint p : {TPoint{590, 590}, TPoint{5, 590}, TPoint{590, 240}, TPoint{250, 300}}) {
    const uint32_t c = SurfaceRGB(p.X, p.Y);
    EXPECT_TRUE(c == grassA || c == grassB) << p.X << "," << p.Y;
  }
  // Pebble cells are 16 pixels wide and high, so this is the middle of column 0, row 7: (28, 140).
  EXPECT_EQ(SurfaceRGB(20 + 8, 20 + 16 * 7 + 8), Shown(fixture::kPebble)) << "last pebble row";
  const uint32_t between = SurfaceRGB(20 + 16 * 3 + 1, 20 + 16 * 7 + 1);
  EXPECT_TRUE(between == grassA || between == grassB) << "grass between the pebbles";
  // The wall ends at x 364 and y 84, so x 362 is still inside it and x 365 is just past it.
  EXPECT_EQ(SurfaceRGB(362, 82), Shown(fixture::kWall));
  EXPECT_NE(SurfaceRGB(365, 82), Shown(fixture::kWall));
  // Soldiers are probed 20 right and 25 down from their place: the archer at (430, 250) gives
  // (450, 275).
  EXPECT_EQ(SurfaceRGB(450, 275), Shown(fixture::SoldierColor(true, 0)));
  for (TPoint p : {TPoint{370, 355}, TPoint{450, 355}, TPoint{370, 435}, TPoint{450, 435}})
    EXPECT_EQ(SurfaceRGB(p.X, p.Y), Shown(fixture::SoldierColor(false, 0)));
}

struct MissingFile : TNamedCase {
  fixture::TFixtureOptions options;
  const char* message;
  // What each list and the engine must still hold after the stop; a step that was not reached
  // leaves 0.
  int32_t scenePictures, cursors, sounds, sprites;
};

class MissingFileTest : public GameTest, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(MissingFileTest, FormCreateStopsAtTheFailingStepAndTheGameGoesOn) {
  const MissingFile& c = GetParam();
  Start(c.name, c.options);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
  EXPECT_EQ(form->DXImageList1->Items()->Count(), c.scenePictures);
  EXPECT_EQ(form->DXCurseurList->Items()->Count(), c.cursors);
  EXPECT_EQ(form->DXWaveList1->Items()->Count(), c.sounds);
  EXPECT_EQ(Engine().AllCount(), c.sprites);
  // Frames still run, poll, draw the overlay and present, without failing again (the
  // mouse moves, so that each frame differs from the one before).
  const int32_t presented = hb->PresentCount();
  for (int32_t i = 0; i < 3; ++i) {
    Move(300 + i, 300);
    Tick();
  }
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_GE(hb->PresentCount(), presented + 3);
  EXPECT_EQ(form->OverlayLines.size(), 6u);
}

// Each flag tells whether that archive is present, so false is what leaves it out.
fixture::TFixtureOptions Without(bool scene, bool cursors, bool sounds) {
  fixture::TFixtureOptions o;
  o.SceneArchive = scene;
  o.CursorArchive = cursors;
  o.SoundArchive = sounds;
  return o;
}

// The counts show the loading order: without cursors the 5 pictures are already there but no
// sounds, and without sounds the 3 cursors are there too. Sprites stay at 0 in every row because
// they are made after all three archives.
INSTANTIATE_TEST_SUITE_P(Steps, MissingFileTest,
                         ::testing::Values(MissingFile{"noanim", Without(false, true, true),
                                                       "Cannot open file Anim.DXG.", 0, 0, 0, 0},
                                           MissingFile{"nocursors", Without(true, false, true),
                                                       "Cannot open file Curseurs.DXG.", 5, 0, 0,
                                                       0},
                                           MissingFile{"nosounds", Without(true, true, false),
                                                       "Cannot open file SND1.dxw.", 5, 3, 0, 0}),
                         CaseName());

// The archive itself loads here; only the lookup of one picture by name fails, so creation stops
// in the middle of building the layers.
TEST_F(SceneTest, UnknownPictureNameStopsAtThatLayer) {
  fixture::TFixtureOptions o;
  o.PebbleName = "autre";
  Start("nopebbles", o);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Image 'gallet' not found."});
  EXPECT_EQ(Engine().Count(), 2) << "the wall and the pebbles' layer, made before the lookup";
  EXPECT_EQ(dynamic_cast<TBackgroundSprite*>(Engine().Items(kPebbles))->Image(), nullptr);
}

}  // namespace
}  // namespace vd::test
