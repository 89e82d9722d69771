#include <gtest/gtest.h>

#include <string>

#include "tests/support/Headless.h"
#include "valdrune/backend/HeadlessBackend.h"

namespace vd {
namespace {

TEST(HeadlessErrorBoxTest, KeepsTheFirstBoxesAndCountsTheRest) {
  THeadlessBackend& b = test::InstallHeadless();
  const size_t shown = THeadlessBackend::kMaxErrorBoxes + 10;
  for (size_t i = 0; i < shown; ++i) b.ShowErrorBox("Z", "box " + std::to_string(i));
  ASSERT_EQ(b.ErrorBoxes().size(), THeadlessBackend::kMaxErrorBoxes);
  EXPECT_EQ(b.ErrorBoxes().front().Text, "box 0");
  EXPECT_EQ(b.ErrorBoxes().back().Text, "box 63");
  EXPECT_EQ(b.DroppedErrorBoxes(), 10u);
  b.ClearErrorBoxes();
  EXPECT_EQ(b.DroppedErrorBoxes(), 0u);
  b.ShowErrorBox("Z", "again");
  ASSERT_EQ(b.ErrorBoxes().size(), 1u);
  EXPECT_EQ(b.ErrorBoxes()[0].Text, "again");
}

}  // namespace
}  // namespace vd
