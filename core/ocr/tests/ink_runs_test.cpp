#include "core/ocr/ink_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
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

// Columns in stretches of `count` alike, ink from `top` to `bottom` (none
// where `top` > `bottom`).
struct Stretch {
  uint32_t count, top, bottom;
};
InkColumns columns_of(const std::vector<Stretch>& stretches) {
  InkColumns ink;
  for (const Stretch& s : stretches) {
    for (uint32_t i = 0; i < s.count; ++i) {
      const bool inked = s.top <= s.bottom;
      ink.ink.push_back(inked ? 1 : 0);
      ink.top.push_back(inked ? s.top : 0);
      ink.bottom.push_back(inked ? s.bottom : 0);
    }
  }
  return ink;
}

TEST(InkRuns, AHyphensBarJoinedToAGlyphIsARunOfItsOwn) {
  // A digit 30 rows tall (10-39), 16 columns wide; a hyphen's bar rows
  // 28-30, a fifth of the way up.
  constexpr Stretch kDigit{16, 10, 39}, kBar{8, 28, 30}, kPaper{3, 1, 0};
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    std::vector<std::pair<int64_t, int64_t>> runs;  // first and last columns
  };
  const Case cases[] = {
      {"before the digit", {kBar, kDigit}, {{0, 7}, {8, 23}}},
      {"after the digit", {kDigit, kBar}, {{0, 15}, {16, 23}}},
      {"on both sides", {kBar, kDigit, kBar, kPaper, kDigit}, {{0, 7}, {8, 23}, {24, 31}, {35, 50}}},
      {"apart from the digit", {kBar, kPaper, kDigit}, {{0, 7}, {11, 26}}},
      {"a bar shorter than a quarter of the height", {{7, 28, 30}, kDigit}, {{0, 22}}},
      {"a glyph narrower than a quarter of the height", {kBar, {7, 10, 39}}, {{0, 14}}},
      {"thicker than 15 % of the height", {{8, 26, 30}, kDigit}, {{0, 23}}},
      {"at the top: the bar of a T", {{8, 10, 12}, kDigit, {8, 10, 12}}, {{0, 31}}},
      {"at the middle: the arm of a plus", {{8, 23, 25}, kDigit}, {{0, 23}}},
      {"a piece lower than a glyph: a broken-off foot", {{3, 20, 20}, {3, 16, 20}}, {{0, 5}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const InkRun& r : ink_runs(columns_of(c.stretches))) runs.emplace_back(r.first, r.last);
    EXPECT_EQ(runs, c.runs) << c.what;
  }
  const std::vector<InkRun> cut = ink_runs(columns_of({kBar, kDigit}));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].top, 28u);
  EXPECT_EQ(cut[0].bottom, 30u);
  EXPECT_EQ(cut[1].top, 10u);
  EXPECT_EQ(cut[1].bottom, 39u);
}

TEST(InkRuns, GlyphsOfOneSizeAndBuild) {
  struct Case {
    uint32_t width_a, height_a, width_b, height_b;
    bool alike;
  };
  const Case cases[] = {
      {10, 20, 12, 22, true},   // proportions within 1.3 times
      {10, 20, 14, 20, false},
      {10, 20, 10, 24, false},  // heights more than 1.15 times apart
      {2, 16, 3, 16, true},     // strokes a pixel apart
      {2, 16, 4, 16, false},
      {0, 16, 1, 16, true},
      {2, 0, 2, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyphs_alike(c.width_a, c.height_a, c.width_b, c.height_b), c.alike)
        << c.width_a << "x" << c.height_a << " and " << c.width_b << "x" << c.height_b;
  }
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

TEST(InkRuns, ALetterReadBetweenAGlyphAndASpeckIsTheGlyphsAFullStopTheSpecks) {
  // The second run is one row tall beside the first's eighteen: a full stop.
  const InkColumns ink = columns();
  const std::vector<InkRun> runs = ink_runs(ink);
  constexpr ReadThere kLetter = ReadThere::kLetterOrDigit;
  EXPECT_EQ(run_at(runs, ink, 14.4f, 2), 1u);  // another mark: the nearer middle
  EXPECT_EQ(run_at(runs, ink, 14.4f, 2, kLetter), 0u);
  EXPECT_EQ(run_at(runs, ink, 15.0f, 1, kLetter), 1u);  // the speck alone within reach
  EXPECT_EQ(run_at(runs, ink, 16.5f, 1, kLetter), 1u);  // read inside it
  // A full stop read nearer the glyph's middle is the speck's; inside the
  // glyph, the glyph's.
  EXPECT_EQ(run_at(runs, ink, 13.8f, 3), 0u);
  EXPECT_EQ(run_at(runs, ink, 13.8f, 3, ReadThere::kStopOrComma), 1u);
  EXPECT_EQ(run_at(runs, ink, 12.5f, 3, ReadThere::kStopOrComma), 0u);

  // Beside a glyph more than a third as tall, the nearer middle still holds.
  InkColumns low = columns();
  low.top[6] = 24;
  low.bottom[6] = 30;  // 7 rows
  EXPECT_EQ(run_at(ink_runs(low), low, 14.4f, 2, ReadThere::kLetterOrDigit), 1u);
}

// A line of glyphs given as their columns and rows, read in steps of 4
// columns, step t at column 4t + 2 + `offset`.
struct SteppedLine {
  std::vector<InkRun> glyphs;
  float offset = 0;
};

std::vector<std::optional<size_t>> runs_read(const SteppedLine& line,
                                             const std::vector<std::pair<std::string_view, size_t>>& read) {
  InkColumns ink;
  const auto width = static_cast<size_t>(line.glyphs.back().last + 1);
  ink.ink.assign(width, 0);
  ink.top.assign(width, 0);
  ink.bottom.assign(width, 0);
  for (const InkRun& g : line.glyphs) {
    for (int64_t c = g.first; c <= g.last; ++c) {
      ink.ink[static_cast<size_t>(c)] = 1;
      ink.top[static_cast<size_t>(c)] = g.top;
      ink.bottom[static_cast<size_t>(c)] = g.bottom;
    }
  }
  GreedyPath path;
  path.steps = width / 4;
  for (const auto& [text, step] : read) path.chars.push_back(PathChar{step, text, std::nullopt, {}});
  const TextBox box{line.offset, 0, line.offset + static_cast<float>(4 * path.steps), 40};
  return runs_read_in(path, box, ink_runs(ink), ink);
}

TEST(InkRuns, ACharacterReadJustInsideItsNeighboursGlyphIsReadInTheUnreadGlyphBeside) {
  // A wide small letter, a narrow tall one and another small letter.
  const SteppedLine wide_first{{{0, 9, 18, 39}, {12, 13, 10, 39}, {16, 23, 18, 39}}, -0.5f};
  const SteppedLine wide_last{{{0, 7, 18, 39}, {10, 11, 10, 39}, {14, 23, 18, 39}}, 0.5f};
  // A wide small letter, a full stop, a small letter.
  const SteppedLine stop{{{0, 9, 18, 39}, {12, 13, 36, 39}, {16, 23, 18, 39}}, -0.5f};
  // The narrow one further off: the i at step 2 lies as far from either
  // middle.
  const SteppedLine apart{{{0, 9, 18, 39}, {13, 14, 10, 39}, {17, 24, 18, 39}}, -0.5f};
  using Runs = std::vector<std::optional<size_t>>;
  struct Case {
    const char* what;
    const SteppedLine& line;
    std::vector<std::pair<std::string_view, size_t>> read;  // characters and their steps
    Runs runs;
  };
  const Case cases[] = {
      {"at the last column of the glyph before", wide_first, {{"s", 0}, {"i", 2}, {"v", 5}}, {0, 1, 2}},
      {"at the first column of the glyph after", wide_last, {{"a", 0}, {"i", 3}, {"w", 4}}, {0, 1, 2}},
      {"the glyph beside holds a character", wide_first, {{"s", 0}, {"i", 2}, {"l", 3}, {"v", 5}}, {0, 0, 1, 2}},
      {"nearer its own glyph's middle", wide_first, {{"s", 0}, {"i", 1}, {"v", 5}}, {0, 0, 2}},
      {"alone in its glyph", wide_first, {{"i", 2}, {"v", 5}}, {0, 2}},
      {"on the far side of a glyph's middle, the other on the near side", apart, {{"s", 0}, {"i", 2}, {"v", 5}},
       {0, 1, 2}},
      {"both on the far side", apart, {{"s", 1}, {"i", 2}, {"v", 5}}, {0, 0, 2}},
      {"a letter beside a speck", stop, {{"s", 0}, {"x", 2}, {"v", 5}}, {0, 0, 2}},
      {"a full stop beside a speck", stop, {{"s", 0}, {".", 2}, {"v", 5}}, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(runs_read(c.line, c.read), c.runs) << c.what;
}

}  // namespace
}  // namespace nuvrel::ocr
