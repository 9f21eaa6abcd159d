#include "core/ocr/ink_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace nuvrel::ocr {
namespace {

// Columns 10.. of a box: ink in 10-12 (rows 5-20 and 3-18) and 16 (row 30),
// none in 13-15 and 17-19.
InkColumns columns() {
  InkColumns ink;
  ink.left = 10;
  ink.ink = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0};
  ink.top = {5, 3, 4, 0, 0, 0, 30, 0, 0, 0};
  ink.bottom = {20, 18, 19, 0, 0, 0, 30, 0, 0, 0};
  return ink;
}

TEST(InkRuns, RunsAreTheColumnsOfInkBetweenInkFreeOnesWithTheirRows) {
  const std::vector<InkRun> runs = ink_runs(columns());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_EQ(runs[0].last, 2);
  EXPECT_EQ(runs[0].top, 3u);
  EXPECT_EQ(runs[0].bottom, 20u);
  EXPECT_EQ(runs[0].height(), 18u);
  EXPECT_EQ(runs[0].width(), 3u);
  EXPECT_EQ(runs[1].first, 6);
  EXPECT_EQ(runs[1].height(), 1u);

  InkColumns unmeasured = columns();
  unmeasured.top.clear();
  EXPECT_TRUE(ink_runs(unmeasured).empty());
}

TEST(InkRuns, TheRunAtAPlaceIsTheOneHoldingItOrTheNearestWithinReach) {
  const InkColumns ink = columns();
  const std::vector<InkRun> runs = ink_runs(ink);
  struct Case {
    float x;
    float reach;
    std::optional<size_t> run;
  };
  const Case cases[] = {
      {11.5f, 0, 0},             // inside the first
      {16.9f, 0, 1},             // inside the second
      {14.0f, 2, 0},             // as far from the middle of each: the one on the left
      {15.0f, 1, 1},             // only the second within reach
      {14.5f, 1.4f, std::nullopt},  // out of reach of both
      {14.4f, 2, 1},             // nearer the first's edge, but the second's middle
      {14.0f, 0.5f, std::nullopt},
      {19.0f, 3, 1},             // after the last
      {5.0f, 5, 0},              // before the box: the first column is 5 away
      {5.0f, 4.9f, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(run_at(runs, ink, c.x, c.reach), c.run) << c.x << " within " << c.reach;
  EXPECT_EQ(run_at({}, ink, 11, 5), std::nullopt);
}

}  // namespace
}  // namespace nuvrel::ocr
