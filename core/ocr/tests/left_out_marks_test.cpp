#include "core/ocr/left_out_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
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
    const char* read;
  };
  const Case cases[] = {
      {"between two words of an address", {small("a"), small("b"), kStop, small("c"), small("d")}, "ab.cd"},
      {"between capitals and digits", {cap("A"), cap("B"), kStop, small("1"), small("2")}, "AB.12"},
      {"two of them", {small("a"), kStop, small("b"), small("c"), kStop, small("d")}, "a.bc.d"},
      {"one a pixel off the baseline", {small("a"), small("b"), speck(35, 38, 4), small("c"), small("d")}, "ab.cd"},
      {"read already", {small("a"), small("b"), {".", 36, 39, false, 4}, small("c"), small("d")}, "ab.cd"},
      {"beside a mark read", {small("a"), {"-", 28, 31, false, 4}, kStop, small("c"), small("d")}, "a-cd"},
      {"mid-height: the dot of a colon", {small("a"), small("b"), speck(28, 31, 4), small("c"), small("d")}, "abcd"},
      {"below the baseline: a comma", {small("a"), small("b"), speck(37, 44, 3), small("c"), small("d")}, "abcd"},
      {"too tall: a letter read over", {small("a"), small("b"), speck(10, 39, 3), small("c"), small("d")}, "abcd"},
      // A bold face's full stop is a third of its x-height or more.
      {"as big as a bold face's", {small("a"), small("b"), speck(32, 39, 8), small("c"), small("d")}, "ab.cd"},
      {"half the letters' height: a letter read over", {small("a"), small("b"), speck(29, 39, 11), small("c"),
       small("d")}, "abcd"},
      {"too flat: a rule", {small("a"), small("b"), speck(37, 39, 9), small("c"), small("d")}, "abcd"},
      {"too small: a speck of dust", {small("a"), small("b"), speck(39, 39, 1), small("c"), small("d")}, "abcd"},
      {"at the line's end", {small("a"), small("b"), small("c"), kStop}, "abc"},
      {"at the line's start", {kStop, small("a"), small("b"), small("c")}, "abc"},
      {"beside a space", {small("a"), small("b"), kSpace, kStop, small("c"), small("d")}, "ab cd"},
      {"too few glyphs to find the baseline", {small("a"), kStop, small("b")}, "ab"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// A small letter `drop` rows below the baseline: a turned line's.
constexpr Glyph dropped(std::string_view t, uint32_t drop) { return {t, 18 + drop, 39 + drop}; }
constexpr Glyph dropped_speck(uint32_t drop) { return speck(36 + drop, 39 + drop, 4); }

TEST(FullStops, OnATurnedLineAFullStopStandsOnTheBaselineWhereItIs) {
  // Ten letters whose feet fall a row a letter, from row 39 to 48: the
  // middle of them all lies 4 rows from the feet at either end, where a
  // full stop may lie 2.2 rows off the baseline.
  struct Case {
    const char* what;
    uint32_t early, late;  // how far the specks after the second and the ninth letter drop
    const char* read;
  };
  const Case cases[] = {
      {"full stops near either end, on the feet beside them", 1, 8, "ab.cdefghi.j"},
      {"specks on the middle of the feet, off those beside them", 4, 4, "abcdefghij"},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> glyphs;
    for (uint32_t i = 0; i < 10; ++i) {
      glyphs.push_back(dropped(std::string_view("abcdefghij").substr(i, 1), i));
      if (i == 1) glyphs.push_back(dropped_speck(c.early));
      if (i == 8) glyphs.push_back(dropped_speck(c.late));
    }
    Line line = lay_out(glyphs);
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// Ink across columns [from, to] in rows [top, bottom]: the arm of a glyph.
void paint(Line& line, uint32_t from, uint32_t to, uint32_t top, uint32_t bottom) {
  const size_t columns = line.ink.ink.size();
  for (uint32_t x = from; x <= to; ++x) {
    for (uint32_t y = top; y <= bottom; ++y) line.ink.mask[size_t{y} * columns + x] = 1;
    line.ink.top[x] = line.ink.ink[x] ? std::min(line.ink.top[x], top) : top;
    line.ink.bottom[x] = line.ink.ink[x] ? std::max(line.ink.bottom[x], bottom) : bottom;
    line.ink.ink[x] = 1;
  }
}

// In a serif face the arm of an "r" or an "f" reaches over a full stop
// printed after it, and the two share their columns.
TEST(FullStops, AFullStopUnderTheArmOfTheGlyphBeforeItIsFound) {
  const Glyph r = small("r");
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    uint32_t arm_bottom;   // the lowest row of an arm from glyph 1 to the middle of glyph 2 (a stop's top is 36)
    int read_off = 0;      // columns glyph 1's character is read right of its middle (left where negative)
    const char* read;
    int next_read_off = 0;  // the same for glyph 3's
    bool arm_past_it = false;  // the arm reaches on over the paper after glyph 2, as an italic one does
  };
  const Case cases[] = {
      {"under the arm of an r", {small("a"), r, kStop, small("s"), small("b")}, 20, 0, "ar.sb"},
      {"under the arm of a capital", {cap("A"), cap("T"), kStop, cap("S"), cap("B")}, 14, 0, "AT.SB"},
      // The same ink read as a glyph whose lower terminal ends at its right:
      // the terminal, broken off by a scan.
      {"under the upper terminal of an e", {small("a"), small("e"), kStop, small("s"), small("b")}, 20, 0, "aesb"},
      {"under the upper terminal of a C", {cap("A"), cap("C"), kStop, cap("S"), cap("B")}, 14, 0, "ACSB"},
      {"the arm ends just above it: a serif broken off", {small("a"), r, kStop, small("s"), small("b")}, 33, 0,
       "arsb"},
      {"joined to the glyph", {small("a"), {"r", 18, 39, true}, kStop, small("s"), small("b")}, 20, 0, "arsb"},
      {"a mark read after it", {small("a"), r, kStop, {"-", 28, 31, false, 4}, small("b")}, 20, 0, "ar-b"},
      {"what follows touches the glyph after it", {small("a"), r, kStop, {"s", 18, 39, true}, small("b"), small("c")},
       20, 0, "ar.sbc"},
      {"the glyph reaching over it read after it", {small("a"), r, kStop, small("s"), small("b")}, 20, 7, "arsb"},
      // The r read in the paper before its glyph, taken for the a's; the s
      // read in the paper after the full stop, taken for the r's.
      {"the glyph reaching over it read in the paper just before it",
       {small("a"), r, kStop, small("s"), small("b"), small("c")}, 20, -5, "ar.sbc", -5},
      {"read in the glyph before it", {small("a"), r, kStop, small("s"), small("b"), small("c")}, 20, -6, "arsbc", -5},
      {"too big for a full stop", {small("a"), r, speck(28, 39, 6), small("s"), small("b")}, 20, 0, "arsb"},
      {"a bold face's under a bold arm", {small("a"), r, speck(32, 39, 8), small("s"), small("b")}, 20, 0, "ar.sb"},
      {"under an arm reaching back from the glyph after it", {small("a"), kStop, r, small("s"), small("b")}, 20, 0,
       "arsb"},
      // The last column of the run is the arm's.
      {"under an italic arm reaching past it", {small("a"), r, kStop, small("s"), small("b")}, 20, 0, "ar.sb", 0,
       true},
      {"an italic arm ending just above it", {small("a"), r, kStop, small("s"), small("b")}, 33, 0, "arsb", 0, true},
      {"too big under an italic arm", {small("a"), r, speck(28, 39, 6), small("s"), small("b")}, 20, 0, "arsb", 0,
       true},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    const uint32_t from = line.first_columns[1] + c.glyphs[1].columns / 2;
    const uint32_t to = line.first_columns[2] + (c.arm_past_it ? c.glyphs[2].columns : c.glyphs[2].columns / 2);
    paint(line, from, to, c.arm_bottom - 2, c.arm_bottom);
    line.path.chars[1].step = static_cast<size_t>(static_cast<int64_t>(line.path.chars[1].step) + c.read_off);
    line.path.chars[2].step = static_cast<size_t>(static_cast<int64_t>(line.path.chars[2].step) + c.next_read_off);
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// An italic r's arm ends in a terminal right above a full stop printed
// after it, and the recognizer reads the two as a colon.
TEST(FullStops, AColonReadOverAFullStopUnderAnArmIsAFullStop) {
  const Glyph r = small("r");
  const Glyph colon{":", 36, 39, false, 4};  // the full stop's ink, read as a colon
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    bool upper_dot;  // a piece of its own above the full stop, between it and the arm
    const char* read;
    bool space_lost = false;  // the recognizer read no space in the word gap
  };
  const Case cases[] = {
      {"under the arm of an r", {small("a"), r, colon, small("s"), small("b")}, false, "ar.sb"},
      {"a colon's upper dot under the arm", {small("a"), r, colon, small("s"), small("b")}, true, "ar:sb"},
      {"under the terminal of an e", {small("a"), small("e"), colon, small("s"), small("b")}, false, "ae:sb"},
      {"before a word gap", {small("a"), r, colon, kSpace, small("b"), small("c")}, false, "ar: bc"},
      {"after a word gap", {small("a"), r, kSpace, colon, small("b")}, false, "ar :b"},
      // "Ref: victor" read "Ref:victor".
      {"a word gap after it, no space read", {small("a"), r, colon, kSpace, small("b"), small("c")}, false, "ar:bc",
       true},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    const uint32_t from = line.first_columns[1] + c.glyphs[1].columns / 2;
    paint(line, from, line.first_columns[2] + c.glyphs[2].columns - 1, 18, 20);
    if (c.upper_dot) paint(line, line.first_columns[2], line.first_columns[2] + 3, 27, 30);
    if (c.space_lost) std::erase_if(line.path.chars, [](const PathChar& p) { return p.text == " "; });
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// In a slanted face the glyph after a full stop can hook back under it
// (an italic f or j) while the arm of the glyph before reaches over it, so
// the three share one run of columns.
TEST(FullStops, AFullStopInsideARunOfGlyphsIsFoundClearOfTheirInk) {
  struct Case {
    const char* what;
    std::string_view before;  // the glyph before the speck, an r or an e
    bool arm = true;          // its arm reaches over the speck
    uint32_t hook = 6;        // how far below the baseline the next glyph's hook runs under the speck
    Glyph stop = kStop;
    const char* read = "";
    bool ink_beside = false;  // ink a column of paper right of the speck, in its rows
    std::string_view after = "f";  // the glyph whose hook runs under it
  };
  const Case cases[] = {
      {"between an arm above and a hook below", "r", true, 6, kStop, "acr.fbd"},
      {"over a hook alone", "r", false, 6, kStop, "acr.fbd"},
      {"the hook too near below it", "r", true, 4, kStop, "acrfbd"},
      {"too small: a bit of a broken hairline", "r", true, 6, speck(38, 39, 2), "acrfbd"},
      {"under the terminal of an e", "e", true, 6, kStop, "acefbd"},
      // A scan breaks a glyph's thin end off its body by a column or so.
      {"ink a column beside it: the broken end of a glyph", "r", true, 6, kStop, "acrfbd", true},
      // Digits hook under no full stop: the speck is a slanted digit's foot.
      {"between two digits", "7", true, 6, kStop, "ac79bd", false, "9"},
  };
  for (const Case& c : cases) {
    Glyph f = small(c.after);
    f.hook = c.hook;
    f.hooks_under = true;
    Line line = lay_out({small("a"), small("c"), small(c.before), c.stop, f, small("b"), small("d")});
    if (c.arm) paint(line, line.first_columns[2] + 3, line.first_columns[3] + c.stop.columns / 2, 18, 20);
    if (c.ink_beside) {
      const uint32_t x = line.first_columns[3] + c.stop.columns + 1;
      paint(line, x, x, 37, 39);
    }
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

TEST(FullStops, AFullStopPutBackSitsBetweenItsNeighboursAndMovesTheGapsAfterIt) {
  Line line = lay_out({small("a"), small("b"), kStop, small("c"), small("d")});
  // Where a space may be missing: between "a" and "b", and between "c" and "d".
  line.path.gaps = {GapCandidate{1, line.path.chars[1].step - 1, 0.5f, 9, std::nullopt},
                    GapCandidate{3, line.path.chars[3].step - 1, 0.5f, 9, std::nullopt}};
  put_back_left_out_marks(line.path, line.box, line.ink);
  ASSERT_EQ(text_of(line.path), "ab.cd");
  EXPECT_GT(line.path.chars[2].step, line.path.chars[1].step);
  EXPECT_LT(line.path.chars[2].step, line.path.chars[3].step);
  ASSERT_EQ(line.path.gaps.size(), 2u);
  EXPECT_EQ(line.path.gaps[0].before, 1u);
  EXPECT_EQ(line.path.gaps[1].before, 4u);
  const auto read = line_from_path(line.path, line.box, WordGapRule{0.04f, 0.1f});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "a b.c d");
}

TEST(Hyphens, ABarAboveTheBaselineThatNothingWasReadInIsAHyphen) {
  // The glyphs are 22 rows tall (capitals 30) on row 39.
  constexpr Glyph kBar = speck(29, 31, 10);
  Glyph joined = kBar;
  joined.touches_next = true;
  constexpr Glyph kFour{"4", 10, 39, false, 16};  // as wide as a digit of the height
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    const char* read;
  };
  const Case cases[] = {
      {"between two words", {small("a"), small("b"), kBar, small("c"), small("d")}, "ab-cd"},
      {"joined to the digit after it", {cap("1"), cap("7"), joined, kFour, cap("8")}, "17-48"},
      {"read already", {small("a"), small("b"), {"-", 29, 31, false, 8}, small("c"), small("d")}, "ab-cd"},
      {"beside a space", {small("a"), small("b"), kSpace, kBar, small("c"), small("d")}, "ab cd"},
      {"on the baseline: an underscore", {small("a"), small("b"), speck(37, 39, 8), small("c"), small("d")}, "abcd"},
      {"at the top of the small letters", {small("a"), small("b"), speck(18, 20, 8), small("c"), small("d")}, "abcd"},
      {"thickened and worn short by a scan", {small("a"), small("b"), speck(28, 32, 9), small("c"), small("d")},
       "ab-cd"},
      {"too thick", {small("a"), small("b"), speck(26, 33, 12), small("c"), small("d")}, "abcd"},
      // A bold face's bar is as thick as a quarter of the digits beside it,
      // more than a quarter of the small letters that make most of a line.
      {"between digits taller than the line's letters",
       {small("a"), small("b"), small("c"), cap("5"), speck(27, 33, 12), cap("3"), small("d"), small("e")}, "abc5-3de"},
      {"too thick for the digits beside it",
       {small("a"), small("b"), small("c"), cap("5"), speck(25, 33, 15), cap("3"), small("d"), small("e")}, "abc53de"},
      {"too near square: a blot", {small("a"), small("b"), speck(28, 32, 7), small("c"), small("d")}, "abcd"},
      {"too long: a dash", {small("a"), small("b"), speck(29, 31, 24), small("c"), small("d")}, "abcd"},
      {"too short: dust", {small("a"), small("b"), speck(30, 30, 3), small("c"), small("d")}, "abcd"},
      // Read as a full stop, a bar is a hyphen all the same; a speck is not.
      {"read as a full stop", {small("a"), small("b"), {".", 29, 31, false, 10}, small("c"), small("d")}, "ab-cd"},
      {"read as a full stop between digits", {cap("7"), cap("6"), {".", 29, 31, false, 10}, cap("4"), cap("8")},
       "76-48"},
      {"a full stop read on the baseline", {small("a"), small("b"), {".", 36, 39, false, 4}, small("c"), small("d")},
       "ab.cd"},
      {"a full stop read in a speck as high", {small("a"), small("b"), {".", 28, 31, false, 4}, small("c"), small("d")},
       "ab.cd"},
      {"a full stop read after a space", {small("a"), small("b"), kSpace, {".", 29, 31, false, 10}, small("c")},
       "ab .c"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    put_back_left_out_marks(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

TEST(FullStops, WithoutInkToMeasureNothingChanges) {
  Line line = lay_out({small("a"), small("b"), kStop, small("c"), small("d")});
  line.ink.top.clear();
  put_back_left_out_marks(line.path, line.box, line.ink);
  EXPECT_EQ(text_of(line.path), "abcd");
}

}  // namespace
}  // namespace nuvrel::ocr
