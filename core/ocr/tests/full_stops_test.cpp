/*
 * Lays out lines of made-up glyphs in which some ink had no character read in it, runs
 * put_back_full_stops over each line's path, box and ink, and compares the text the path then
 * spells. The path is changed in place, so a case needs a freshly laid out line. The tests cover
 * which specks become a full stop, where the new character stands among the path's characters and
 * word gaps, and a line whose ink has no rows to measure.
 */
#include "core/ocr/full_stops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/tests/made_up_line.h"

namespace nuvrel::ocr {
namespace {

using namespace ocr::testing;  // the made-up line and its glyphs

// Ink the recognizer read nothing in: `columns` wide, rows top to bottom.
constexpr Glyph speck(uint32_t top, uint32_t bottom, uint32_t columns) { return {"", top, bottom, false, columns}; }
// A full stop of the made-up face: 4 x 4 on the baseline (row 39).
constexpr Glyph kStop = speck(36, 39, 4);

TEST(FullStops, ASpeckOnTheBaselineThatNothingWasReadInIsAFullStop) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    // The path's text after the call. A speck carries no text of its own, so one that is turned
    // down leaves just the characters around it, as in "abcd".
    const char* read;
  };
  // Size and height alone do not decide it: the same 4 x 4 speck stays out at either end of the
  // line, beside a space, beside a hyphen that was read, and between two lone letters.
  const Case cases[] = {
      {"between two words of an address", {small("a"), small("b"), kStop, small("c"), small("d")}, "ab.cd"},
      {"between capitals and digits", {cap("A"), cap("B"), kStop, small("1"), small("2")}, "AB.12"},
      {"two of them", {small("a"), kStop, small("b"), small("c"), kStop, small("d")}, "a.bc.d"},
      {"one a pixel off the baseline", {small("a"), small("b"), speck(35, 38, 4), small("c"), small("d")}, "ab.cd"},
      {"read already", {small("a"), small("b"), {".", 36, 39, false, 4}, small("c"), small("d")}, "ab.cd"},
      {"beside a mark read", {small("a"), {"-", 28, 31, false, 4}, kStop, small("c"), small("d")}, "a-cd"},
      {"mid-height: a hyphen", {small("a"), small("b"), speck(28, 31, 4), small("c"), small("d")}, "abcd"},
      {"below the baseline: a comma", {small("a"), small("b"), speck(37, 44, 3), small("c"), small("d")}, "abcd"},
      {"too tall: a letter read over", {small("a"), small("b"), speck(10, 39, 3), small("c"), small("d")}, "abcd"},
      {"too flat: a rule", {small("a"), small("b"), speck(37, 39, 9), small("c"), small("d")}, "abcd"},
      {"too small: a speck of dust", {small("a"), small("b"), speck(39, 39, 1), small("c"), small("d")}, "abcd"},
      {"at the line's end", {small("a"), small("b"), small("c"), kStop}, "abc"},
      {"at the line's start", {kStop, small("a"), small("b"), small("c")}, "abc"},
      {"beside a space", {small("a"), small("b"), kSpace, kStop, small("c"), small("d")}, "ab cd"},
      {"too few glyphs to find the baseline", {small("a"), kStop, small("b")}, "ab"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    put_back_full_stops(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

TEST(FullStops, AFullStopPutBackSitsBetweenItsNeighboursAndMovesTheGapsAfterIt) {
  // The path starts as a, b, c, d at indices 0 to 3. The full stop goes in at index 2, so a gap
  // before index 1 stays and the one before index 3 must become 4.
  Line line = lay_out({small("a"), small("b"), kStop, small("c"), small("d")});
  // Where a space may be missing: between "a" and "b", and between "c" and "d".
  line.path.gaps = {GapCandidate{1, line.path.chars[1].step - 1, 0.5f, 9},
                    GapCandidate{3, line.path.chars[3].step - 1, 0.5f, 9}};
  put_back_full_stops(line.path, line.box, line.ink);
  ASSERT_EQ(text_of(line.path), "ab.cd");
  EXPECT_GT(line.path.chars[2].step, line.path.chars[1].step);
  EXPECT_LT(line.path.chars[2].step, line.path.chars[3].step);
  ASSERT_EQ(line.path.gaps.size(), 2u);
  EXPECT_EQ(line.path.gaps[0].before, 1u);
  EXPECT_EQ(line.path.gaps[1].before, 4u);
  // Both gaps become spaces under this rule. Had the second stayed at 3, its space would fall
  // before the c.
  const auto read = line_from_path(line.path, line.box, WordGapRule{0.04f, 0.1f});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "a b.c d");
}

TEST(FullStops, WithoutInkToMeasureNothingChanges) {
  Line line = lay_out({small("a"), small("b"), kStop, small("c"), small("d")});
  // The same line gains its full stop in the test above; here the columns' top rows alone are
  // taken away.
  line.ink.top.clear();
  put_back_full_stops(line.path, line.box, line.ink);
  EXPECT_EQ(text_of(line.path), "abcd");
}

}  // namespace
}  // namespace nuvrel::ocr
