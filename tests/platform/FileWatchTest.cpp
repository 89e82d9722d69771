#include "valdrune/window/FileWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "valdrune/test/Headless.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

class FileWatchTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    test::InstallHeadless();
    Application().Reset();
  }
  void TearDown() override {
    PollFileWatches();  // nothing left over for the next test
    Application().Reset();
    TToolTest::TearDown();
  }
};

TEST_F(FileWatchTest, SeesWritesAndRenamesOfItsFileOnly) {
  test::WriteAll(Path("a.txt"), "1");
  int a = 0, b = 0;
  TFileWatch wa(Path("a.txt"), [&] { ++a; });
  TFileWatch wb(Path("b.txt"), [&] { ++b; });  // not there yet
  EXPECT_EQ(PollFileWatches(), 0);

  // Two writes before a poll: one call.
  test::WriteAll(Path("a.txt"), "2");
  test::WriteAll(Path("a.txt"), "3");
  test::WriteAll(Path("other.txt"), "x");
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(PollFileWatches(), 0);

  // Replaced by a rename, as editors save; created.
  test::WriteAll(Path("a.new"), "4");
  std::filesystem::rename(Path("a.new"), Path("a.txt"));
  test::WriteAll(Path("b.txt"), "5");
  EXPECT_EQ(PollFileWatches(), 2);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

TEST_F(FileWatchTest, AnEndedWatchIsNotCalledAndErrorsGoToTheErrorBox) {
  Application().Title = "W";
  int kept = 0;
  auto gone = std::make_unique<TFileWatch>(Path("a.txt"), [] { ADD_FAILURE() << "called"; });
  TFileWatch failing(Path("a.txt"), [] { throw EInvalidGraphic("Bitmap image is not valid"); });
  TFileWatch other(Path("a.txt"), [&] { ++kept; });
  test::WriteAll(Path("a.txt"), "1");
  gone.reset();  // after the change, before the poll
  EXPECT_EQ(PollFileWatches(), 2);
  EXPECT_EQ(kept, 1);  // the error of one handler does not stop the next
  ASSERT_EQ(test::Headless().ErrorBoxes().size(), 1u);
  EXPECT_EQ(test::Headless().ErrorBoxes()[0].Text, "Bitmap image is not valid.");
}

TEST_F(FileWatchTest, TheIdlePassPolls) {
  int calls = 0;
  TFileWatch w(Path("a.txt"), [&] { ++calls; });
  test::WriteAll(Path("a.txt"), "1");
  Application().Idle();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vd
