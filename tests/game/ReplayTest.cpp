// The replay driver: the game played from scripts on the headless backend, checked through
// its state dumps and screenshots.
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/game/GameTestUtil.h"

namespace vd::test {
namespace {

using Json = nlohmann::json;

#ifdef REPLAY_PROGRAM

// Scripts are run by the replay program in a child process, and the tests judge its exit status,
// its error output and the files it wrote. Run() writes the script, starts the program in a folder
// of assets and keeps the error output in err; State() then parses a dump the script asked for.
// Nothing is shared with the game inside this process, so one test may run the program several
// times. The tests are compiled only where REPLAY_PROGRAM is defined. A file that cannot be opened
// reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    work = std::filesystem::temp_directory_path() /
           ("valdrune-replay-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, so that a check for a missing
    // file cannot be misled by an old one.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
  }
  void TearDown() override { std::filesystem::remove_all(work); }

  // Runs the script ("$OUT/" names files in the test's own folder) in a folder of assets;
  // answers the exit status.
  int Run(std::string script, const std::string& tag = "full",
          const fixture::TFixtureOptions& options = {}) {
    // Each pass replaces the first "$OUT/" still in the script and the loop ends when none is
    // found.
    for (size_t at; (at = script.find("$OUT/")) != std::string::npos;)
      script.replace(at, 5, work.string() + "/");
    // The temporary stream is closed at the end of this statement, so the script is fully written
    // before the program reads it.
    std::ofstream(work / "script.txt") << script;
    // The cd happens in the shell that system() starts, so the test's own working directory does
    // not change. REPLAY_PROGRAM is a string literal joined to its neighbours, and the single
    // quotes let paths contain spaces.
    const std::string command = "cd '" + AssetFolder(tag, options) + "' && '" REPLAY_PROGRAM "' '" +
                                (work / "script.txt").string() + "' 2>'" +
                                (work / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    err = ReadFile(work / "stderr.txt");
    // system() answers a wait status, not the exit code itself. A program ended by a signal gives
    // -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // An absent dump reads as empty text, on which parse throws, so the test fails instead of going
  // on with no data.
  Json State(const std::string& name) { return Json::parse(ReadFile(work / name)); }
  // The dump lists sprites in the engine's order, so the archer comes after the three layers, at
  // index 3.
  static const Json& Archer(const Json& s) { return s.at("sprites").at(kArcher); }

  std::filesystem::path work;
  std::string err;
};

// Selects the archer at (430, 250): a click on its middle.
constexpr const char* kSelectArcher = "move 450 275\ndown left 450 275\nup left 450 275\n";

TEST_F(ReplayTest, HoldingAnArrowScrollsTenTicks) {
  ASSERT_EQ(Run("tick 1\n"
                "down left 733 277   # the right arrow\n"
                "tick 10\n"
                "state $OUT/held.json\n"
                "up left 733 277\n"
                "tick 1\n"
                "state $OUT/released.json\n"),
            0)
      << err;
  // Ten ticks at -8 each give -80. The release stops the scroll before the next tick, so the later
  // dump still has -80.
  const Json held = State("held.json");
  EXPECT_EQ(held.at("engine").at("x").get<double>(), -80);
  EXPECT_EQ(held.at("engine").at("y").get<double>(), 0);
  EXPECT_EQ(held.at("scroll").at("dx").get<int64_t>(), -8);
  EXPECT_EQ(Archer(held).at("x").get<double>(), 430) << "the sprites' own places stay";
  const Json released = State("released.json");
  EXPECT_EQ(released.at("engine").at("x").get<double>(), -80);
  EXPECT_EQ(released.at("scroll").at("dx").get<int64_t>(), 0);
  // The ticks of the whole script are counted: 1 + 10 + 1.
  EXPECT_EQ(released.at("tick").get<int64_t>(), 12);
}

TEST_F(ReplayTest, RightClickTargetsCentreTheSoldierOnTheMouse) {
  ASSERT_EQ(Run(std::string(kSelectArcher) +
                "move 200 100\ndown right 200 100\nup right 200 100\n"
                "state $OUT/first.json\n"
                "down left 634 280\ntick 1\nup left 634 280   # the world 8 pixels right\n"
                "move 3 7\ndown right 3 7\nup right 3 7\n"
                "state $OUT/second.json\n"),
            0)
      << err;
  const Json first = State("first.json");
  EXPECT_EQ(first.at("selected").get<int64_t>(), kArcher);
  EXPECT_EQ(Archer(first).at("actionKind").get<int64_t>(), 2);
  // Half the soldier's size, 20 and 25, comes off the mouse's world position: 200 - 20 = 180, and
  // 100 - 25 = 75, which is brought to the even 74.
  EXPECT_EQ(Archer(first).at("targetX").get<double>(), 180);
  EXPECT_EQ(Archer(first).at("targetY").get<double>(), 74);
  // One tick on the left arrow moved the world 8 pixels right, so display x 3 is world x -5. The
  // target is then -5 - 20 = -25, cut toward zero to the even -24, and 7 - 25 = -18.
  const Json second = State("second.json");
  EXPECT_EQ(second.at("mouse").at("x").get<int64_t>(), -5);
  EXPECT_EQ(second.at("mouse").at("y").get<int64_t>(), 7);
  EXPECT_EQ(Archer(second).at("targetX").get<double>(), -24);
  EXPECT_EQ(Archer(second).at("targetY").get<double>(), -18);
}

// The target is (460 - 20, 279 - 25) = (440, 254). From (430, 250) the soldier takes two diagonal
// steps until y is reached, then three to the right.
TEST_F(ReplayTest, SoldierWalksTenRightAndFourDownToItsTarget) {
  std::string script =
      std::string(kSelectArcher) + "move 460 279\ndown right 460 279\nup right 460 279\n";
  for (int i = 1; i <= 6; ++i) script += "tick 1\nstate $OUT/t" + std::to_string(i) + ".json\n";
  ASSERT_EQ(Run(script), 0) << err;
  const struct {
    double x, y;
    int64_t animStart, direction, actionKind;
    // Direction is 6 for down and right, 2 for right and 0 at rest. Arrival is noticed one tick
    // after the last step: the fifth row is already at the target but still moving, and the sixth
    // clears the order and keeps the last animStart.
    bool moving;
  } expected[] = {{432, 252, 15, 6, 2, true}, {434, 254, 15, 6, 2, true},
                  {436, 254, 10, 2, 2, true}, {438, 254, 10, 2, 2, true},
                  {440, 254, 10, 2, 2, true}, {440, 254, 10, 0, 0, false}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    const Json a = Archer(State("t" + std::to_string(i + 1) + ".json"));
    EXPECT_EQ(a.at("x").get<double>(), expected[i].x);
    EXPECT_EQ(a.at("y").get<double>(), expected[i].y);
    EXPECT_EQ(a.at("animStart").get<int64_t>(), expected[i].animStart);
    EXPECT_EQ(a.at("direction").get<int64_t>(), expected[i].direction);
    EXPECT_EQ(a.at("actionKind").get<int64_t>(), expected[i].actionKind);
    EXPECT_EQ(a.at("moving").get<bool>(), expected[i].moving);
    EXPECT_EQ(a.at("duration").get<int64_t>(), 0);
  }
}

// Walks the archer to (306, 84), just under the wall (300..364, 20..84), then sends it on.
const std::string kUnderTheWall = std::string(kSelectArcher) +
                                  "move 326 109\ndown right 326 109\nup right 326 109\n"
                                  "tick 90\nstate $OUT/under.json\n";

TEST_F(ReplayTest, SoldierSlidesAlongTheWall) {
  ASSERT_EQ(Run(kUnderTheWall + "move 440 25\ndown right 440 25\nup right 440 25   # up and right\n"
                                "tick 5\nstate $OUT/sliding.json\n"
                                "tick 24\nstate $OUT/past.json\n"),
            0)
      << err;
  const Json under = Archer(State("under.json"));
  // The longer way is 250 - 84 = 166 pixels, or 83 steps of 2, so 90 ticks are enough to arrive
  // and to finish the order. These are assertions because the walk along the wall makes sense only
  // from here.
  ASSERT_EQ(under.at("x").get<double>(), 306);
  ASSERT_EQ(under.at("y").get<double>(), 84);
  ASSERT_EQ(under.at("actionKind").get<int64_t>(), 0);
  const Json sliding = Archer(State("sliding.json"));
  // Five ticks add 10 to x while the wall holds y at 84. The order and its diagonal direction, 3,
  // stay in force.
  EXPECT_EQ(sliding.at("x").get<double>(), 316);
  EXPECT_EQ(sliding.at("y").get<double>(), 84);
  EXPECT_TRUE(sliding.at("obstacle").get<bool>());
  EXPECT_EQ(sliding.at("actionKind").get<int64_t>(), 2);
  EXPECT_EQ(sliding.at("direction").get<int64_t>(), 3);
  const Json past = Archer(State("past.json"));
  // 29 ticks after the order x is 306 + 58 = 364, the wall's right edge, so the last tick can also
  // take y up by 2.
  EXPECT_EQ(past.at("x").get<double>(), 364);
  EXPECT_EQ(past.at("y").get<double>(), 82) << "free of the wall, it goes diagonally again";
  EXPECT_FALSE(past.at("obstacle").get<bool>());
}

// The target is straight above, at x 326 - 20 = 306, so there is no sideways step to slide by. The
// blocked soldier does not give up: its order stays, and it keeps counting as moving with its
// animation running.
TEST_F(ReplayTest, SoldierSentUpIntoTheWallWalksOnTheSpot) {
  ASSERT_EQ(Run(kUnderTheWall + "move 326 25\ndown right 326 25\nup right 326 25\n"
                                "tick 10\nstate $OUT/spot.json\n"),
            0)
      << err;
  const Json a = Archer(State("spot.json"));
  EXPECT_EQ(a.at("x").get<double>(), 306);
  EXPECT_EQ(a.at("y").get<double>(), 84);
  EXPECT_EQ(a.at("actionKind").get<int64_t>(), 2);
  EXPECT_EQ(a.at("direction").get<int64_t>(), 1);
  EXPECT_TRUE(a.at("moving").get<bool>());
  EXPECT_TRUE(a.at("obstacle").get<bool>());
  EXPECT_EQ(a.at("animStart").get<int64_t>(), 0);
  EXPECT_GT(a.at("animPos").get<double>(), 0);
}

TEST_F(ReplayTest, OverlayLinesOfAFrame) {
  ASSERT_EQ(Run(std::string(kSelectArcher) +
                "tick 60\nstate $OUT/s.json\n"
                "move 25 25\ndown left 25 25\nup left 25 25\ntick 1\nstate $OUT/ground.json\n"),
            0)
      << err;
  // Sixty ticks of 20 ms are 1.2 seconds, which gives the clock its one second past twelve and the
  // rate its first full count of 50. In the dump the accented letter is UTF-8, two bytes, where
  // the form's own line holds one.
  const std::vector<std::string> expected = {
      "Valdrune 1.03b - http://valdrune.example",
      "01/01/00 12:00:01" /* the pinned C locale */,
      "FPS /max =   50 /   50",
      "SELECT : X=000430  Y=000250  WorldX=000430  WorldY=000250",
      "En Mvt=0  Obstacle=0  AnimLooped=1  AnimStart=000  AnimPos=000",
      "Action : Nom=00 Valeur=00 Dur\xC3\xA9"
      "e=00000000",
      "Mouse move: Mouse_X=0450  Mouse_Y=0275  START:  X=0450  Y=0275  END: X=0450  Y=0275",
      "Mouse_Abs_X=0450  Mouse_Abs_Y=0275",
      "DXSpriteEngine : Count=08  AllCount=08  DrawCount=08"};
  EXPECT_EQ(State("s.json").at("overlay").get<std::vector<std::string>>(), expected);
  const Json ground = State("ground.json");
  // The selection is dumped as an index into the sprites. A layer can be selected, but then the
  // soldier's flag is off and the overlay drops its three lines.
  EXPECT_EQ(ground.at("selected").get<int64_t>(), kPebbles);
  EXPECT_EQ(ground.at("overlay").size(), 6u);
  EXPECT_FALSE(Archer(ground).at("selected").get<bool>());
}

TEST_F(ReplayTest, ZTwentyOneTimesStopsAtZeroWithAnOverflowError) {
  std::string script = "tick 1\n";
  // Key 90 is Z. Twenty presses take the interval from 20 to 0, and the twenty-first causes the
  // one error.
  for (int i = 0; i < 21; ++i) script += "press 90\nrelease 90\n";
  script += "tick 3\nstate $OUT/s.json\n";
  ASSERT_EQ(Run(script), 0) << err;
  const Json s = State("s.json");
  EXPECT_EQ(s.at("interval").get<int64_t>(), 0);
  EXPECT_EQ(s.at("errors").get<std::vector<std::string>>(),
            std::vector<std::string>{"Integer overflow."});
  EXPECT_EQ(s.at("overlay").at(2).get<std::string>(), "FPS /max =    0 /    0");
  // With an interval of 0 the ticks still go on: 1 before the keys and 3 after.
  EXPECT_EQ(s.at("tick").get<int64_t>(), 4) << "the game goes on";
  // The error also reaches the error output, headed by the application's title.
  EXPECT_NE(err.find("Dezuve_VoZ: Integer overflow."), std::string::npos);
}

TEST_F(ReplayTest, MissingSampleIsReportedAndTheGameGoesOn) {
  fixture::TFixtureOptions o;
  // My_Lord, the sample of key 114, is left out. The tag "nolord" gives these assets a folder of
  // their own.
  o.SampleNames = {"Arghh", "Your_Eminence", "Your_orders"};
  ASSERT_EQ(Run("press 114\nrelease 114\ntick 1\npress 115\nrelease 115\npress 117\n"
                "release 117\ntick 1\nstate $OUT/s.json\n",
                "nolord", o),
            0)
      << err;
  const Json s = State("s.json");
  EXPECT_EQ(s.at("errors").get<std::vector<std::string>>(),
            std::vector<std::string>{"Wave 'My_Lord' not found."});
  // Sounds are listed in the order they were started, and the failed one is not among them.
  EXPECT_EQ(s.at("sounds").get<std::vector<std::string>>(),
            (std::vector<std::string>{"Your_Eminence", "Arghh"}));
  EXPECT_EQ(s.at("tick").get<int64_t>(), 2);
  EXPECT_EQ(s.at("overlay").size(), 6u) << "frames are still drawn";
}

TEST_F(ReplayTest, F12PausesAndResumesTheMusic) {
  ASSERT_EQ(Run("tick 5\nstate $OUT/a.json\npress 123\nrelease 123\ntick 5\nstate $OUT/b.json\n"
                "press 123\nrelease 123\nstate $OUT/c.json\n"),
            0)
      << err;
  EXPECT_EQ(State("a.json").at("midi").get<std::string>(), "playing");
  EXPECT_EQ(State("b.json").at("midi").get<std::string>(), "paused");
  // No tick runs between the key and this dump, so the music resumes on the key itself.
  EXPECT_EQ(State("c.json").at("midi").get<std::string>(), "playing");
}

TEST_F(ReplayTest, JoystickSteersTheSelectedSoldier) {
  ASSERT_EQ(Run(std::string(kSelectArcher) +
                "joy axis 16000 0   # inside the dead zone\ntick 2\nstate $OUT/a.json\n"
                "joy axis 32767 -32768\njoy button 1 down\ntick 2\nstate $OUT/b.json\n"
                "joy axis 0 0\ntick 2\nstate $OUT/c.json\n"),
            0)
      << err;
  // A deflection of 16000 is ignored, so two ticks leave the archer at 430.
  EXPECT_EQ(Archer(State("a.json")).at("x").get<double>(), 430);
  const Json b = Archer(State("b.json"));
  // Full deflection to the right and up moves 2 pixels a tick on both axes: 430 + 4 and 250 - 4.
  // Direction 3 is the diagonal up and right.
  EXPECT_EQ(b.at("x").get<double>(), 434);
  EXPECT_EQ(b.at("y").get<double>(), 246);
  EXPECT_EQ(b.at("direction").get<int64_t>(), 3);
  const Json c = Archer(State("c.json"));
  // With the stick centred the next two ticks add nothing.
  EXPECT_EQ(c.at("x").get<double>(), 434);
  EXPECT_FALSE(c.at("moving").get<bool>());
}

TEST_F(ReplayTest, LostFocusStopsTheTicksWithoutAJumpOnReturn) {
  ASSERT_EQ(Run(std::string(kSelectArcher) +
                "press 39   # right arrow held\ntick 2\nfocus lost\ntick 20\nstate $OUT/a.json\n"
                "focus gained\ntick 1\nstate $OUT/b.json\n"),
            0)
      << err;
  const Json a = State("a.json");
  EXPECT_EQ(Archer(a).at("x").get<double>(), 434);
  // The script's ticks are counted even without focus, 2 + 20, but the archer took two steps only.
  EXPECT_EQ(a.at("tick").get<int64_t>(), 22);
  // The key is still held, so one tick after the focus returns adds a single step of 2.
  EXPECT_EQ(Archer(State("b.json")).at("x").get<double>(), 436);
}

TEST_F(ReplayTest, ScreenshotIsTheWindowAsABmpFile) {
  ASSERT_EQ(Run("tick 1\nscreenshot $OUT/a.bmp\n"), 0) << err;
  const std::string bmp = ReadFile(work / "a.bmp");
  // 54 bytes of headers come before 800 by 600 pixels of 3 bytes. A row of 2400 bytes is already a
  // multiple of 4, so it has no padding.
  ASSERT_EQ(bmp.size(), 54u + 800 * 600 * 3);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  const auto at = [&](int x, int y) {  // 0x00RRGGBB of the pixel, rows stored bottom up
    // Row 599 is stored first, so y = 599 starts at byte 54. The bytes of a pixel run blue, green,
    // red.
    const size_t p = 54 + (599 - y) * 2400 + x * 3;
    return static_cast<uint32_t>(static_cast<uint8_t>(bmp[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bmp[p + 1])) << 8 |
           static_cast<uint8_t>(bmp[p]);
  };
  // Compares channel by channel with a tolerance of 8, because the 16-bit display drops the low
  // bits of each channel.
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
  };
  EXPECT_TRUE(near(at(450, 275), fixture::SoldierColor(true, 0)));
  // (340, 60) lies inside the wall, which covers 300 to 364 across and 20 to 84 down.
  EXPECT_TRUE(near(at(340, 60), fixture::kWall));
  EXPECT_FALSE(near(at(700, 500), fixture::kGrassA) || near(at(700, 500), fixture::kGrassB))
      << "the side panel's picture";
}

TEST_F(ReplayTest, SameScriptGivesTheSameFramesAndStates) {
  const std::string script = std::string(kSelectArcher) +
                             "move 200 500\ndown right 200 500\nup right 200 500\npress 114\n"
                             "tick 40\nstate $OUT/s.json\nscreenshot $OUT/s.bmp\n";
  ASSERT_EQ(Run(script), 0) << err;
  // Both files are read into memory here because the second run writes to the same names.
  const std::string state = ReadFile(work / "s.json"), shot = ReadFile(work / "s.bmp");
  ASSERT_EQ(Run(script), 0) << err;
  EXPECT_EQ(ReadFile(work / "s.json"), state);
  // A plain comparison keeps a failure from printing the whole picture, well over a megabyte.
  EXPECT_TRUE(ReadFile(work / "s.bmp") == shot);
}

TEST_F(ReplayTest, EscapeEndsTheRun) {
  // Ending by Escape is a normal exit with status 0, and the rest of the script is not carried
  // out.
  ASSERT_EQ(Run("tick 1\npress 27\nstate $OUT/after.json\n"), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(work / "after.json"));
}

TEST_F(ReplayTest, MalformedLineStopsWithItsNumber) {
  // The cases cover missing, negative and trailing-garbage arguments, unknown words, and numbers
  // just outside their type or range, such as 70000 for a 16-bit key and 40000 for an axis that
  // ends at 32767.
  const char* bad[] = {"tick",
                       "tick -1",
                       "tick 2x",
                       "move 1",
                       "down left 1",
                       "down top 1 1",
                       "press 70000",
                       "joy axis 40000 0",
                       "joy button 33 down",
                       "joy button 1 pressed",
                       "focus away",
                       "state",
                       "jump 3"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    // The bad line is the third, after a comment that counts as a line too, so the message must
    // carry ":3:". Status 2 stands for a malformed script.
    EXPECT_EQ(Run(std::string("tick 1\n# a comment\n") + line + "\nstate $OUT/s.json\n"), 2);
    EXPECT_NE(err.find(":3:"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(work / "s.json")) << "nothing ran";
  }
}

TEST_F(ReplayTest, WindowThatCannotBeCreatedEndsTheRun) {
  fixture::TFixtureOptions o;
  // Without the music file the form cannot be created. That ends with status 1, distinct from the
  // 2 of a bad script, and before the script's first dump.
  o.Music = false;
  EXPECT_EQ(Run("tick 1\nstate $OUT/s.json\n", "nomusic", o), 1);
  EXPECT_NE(err.find("Dezuve_VoZ: Cannot open SFX\\Track3.mid"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(work / "s.json"));
}

#endif  // REPLAY_PROGRAM

}  // namespace
}  // namespace vd::test
