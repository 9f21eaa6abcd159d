#include "core/ocr/letter_case.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/tests/made_up_line.h"

namespace nuvrel::ocr {
namespace {

using namespace ocr::testing;  // the made-up line and its glyphs

// A small letter of the path whose ink is a capital's, overshooting a row.
constexpr Glyph tall(std::string_view t) { return {t, 9, 40}; }

TEST(LetterCase, ASmallLetterAsTallAsTheCapitalsOfItsWordIsReadAsACapital) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    const char* read;
  };
  Glyph touching = tall("o");
  touching.touches_next = true;
  Glyph touching_w = cap("W");
  touching_w.touches_next = true;
  Glyph touching_tall_w = tall("w");
  touching_tall_w.touches_next = true;
  Glyph touching_small_w = small("w");
  touching_small_w.touches_next = true;
  Glyph descends = tall("s");
  descends.top = 17;
  descends.bottom = 48;
  const Case cases[] = {
      {"a bank code read with small letters", {cap("I"), tall("o"), tall("s"), cap("N")}, "IOSN"},
      {"every shared shape", {cap("A"), tall("c"), tall("o"), tall("s"), tall("u"), tall("v"), tall("w"), tall("x"),
                              tall("z"), cap("B")}, "ACOSUVWXZB"},
      {"digits and marks do not break the word", {cap("G"), cap("B"), small("1"), tall("w"), small("-")}, "GB1W-"},
      {"printed small: the plural of an abbreviation", {cap("U"), cap("R"), cap("L"), small("s")}, "URLs"},
      {"another small letter in the word", {cap("W"), tall("o"), tall("k"), cap("N")}, "WokN"},
      {"one capital is too few to measure against", {cap("I"), tall("o")}, "Io"},
      {"J and Q do not measure", {cap("J"), cap("Q"), tall("o")}, "JQo"},
      {"a glyph touching its neighbour", {cap("I"), touching, cap("N"), cap("X")}, "IoNX"},
      {"ink off the capitals' baseline", {cap("I"), descends, cap("N")}, "IsN"},
      // A small g, p, q or y reaches below the baseline, its capital not.
      {"a small y on the capitals' baseline", {cap("J"), tall("y"), cap("K"), cap("A"), tall("s")}, "JYKAS"},
      {"every one", {cap("A"), tall("g"), tall("p"), tall("q"), tall("y"), cap("B")}, "AGPQYB"},
      {"reaching below it", {cap("J"), {"y", 17, 48}, cap("K"), cap("A"), tall("s")}, "JyKAs"},
      {"standing as low as the small letters", {cap("J"), small("p"), cap("K"), cap("A")}, "JpKA"},
      {"each word on its own", {small("a"), small("b"), kSpace, cap("I"), tall("o"), cap("N")}, "ab ION"},
      {"a small word beside capitals", {cap("I"), cap("D"), kSpace, tall("o"), small("f")}, "ID of"},
      {"capitals that touch: the line's measure", {cap("G"), cap("B"), kSpace, cap("N"), touching_w, cap("A"), tall("s")},
       "GB NWAS"},
      {"one capital in the word: the line's measure",
       {cap("N"), cap("L"), kSpace, tall("w"), cap("D"), tall("c"), tall("w")}, "NL WDCW"},
      {"a small letter beside the word's one capital", {cap("G"), cap("B"), kSpace, cap("S"), small("o")}, "GB So"},
      {"no capital in the word", {cap("G"), cap("B"), kSpace, tall("o"), tall("x")}, "GB ox"},
      {"such letters that touch: each by its part", {cap("G"), cap("B"), kSpace, cap("P"), cap("Q"), touching_tall_w, tall("w")},
       "GB PQWW"},
      {"a small one touching a capital read small", {cap("P"), cap("K"), touching_tall_w, small("w"), cap("B")},
       "PKWwB"},
      {"touching small ones", {cap("P"), cap("K"), touching_small_w, small("w")}, "PKww"},
      {"an l beside capitals: a sans face's I", {cap("N"), cap("L"), kSpace, cap("Q"), tall("s"), cap("A"), cap("l")},
       "NL QSAl"},
      {"an l beside a small letter is one", {cap("Q"), cap("A"), tall("s"), cap("l")}, "QAsl"},
      {"an l between capitals", {cap("A"), tall("o"), cap("B"), cap("l"), cap("C")}, "AOBlC"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    read_case_by_height(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// The line of `glyphs` with none of its word gaps read as a space, as a
// line read again stretched comes out.
Line without_spaces_read(const std::vector<Glyph>& glyphs) {
  Line line = lay_out(glyphs);
  std::erase_if(line.path.chars, [](const PathChar& c) { return c.text == " "; });
  return line;
}

TEST(LetterCase, WordsEndWhereTheInkLeavesAWordGapThoughNoSpaceWasRead) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    const char* read;
  };
  const Case cases[] = {
      {"a bank code after small words", {small("a"), small("b"), kSpace, cap("I"), tall("o"), cap("N")}, "abION"},
      {"and before them", {cap("I"), tall("o"), cap("N"), kSpace, small("a")}, "IONa"},
      {"a small word beside capitals", {cap("I"), cap("D"), kSpace, tall("o"), small("f")}, "IDof"},
      {"no word gap in the ink", {small("a"), small("b"), cap("I"), tall("o"), cap("N")}, "abIoN"},
  };
  for (const Case& c : cases) {
    Line line = without_spaces_read(c.glyphs);
    read_case_by_height(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

// A small j has a dot and stands at the x-height; a J is one stroke from
// the capitals' top, and in some faces reaches below the baseline.
TEST(LetterCase, AJReadSmallInAWordOfCapitalsIsReadByItsInk) {
  struct Case {
    const char* what;
    Glyph j;
    const char* read;
  };
  const Case cases[] = {
      {"one stroke from the capitals' top to their baseline", {"j", 10, 39}, "KUWJ"},
      {"reaching below the baseline", {"j", 10, 47}, "KUWJ"},
      {"a dot above its stem", {"j", 10, 47, false, 6, Shape::kDotted}, "KUWj"},
      {"short of the capitals' top", {"j", 18, 47}, "KUWj"},
      {"far above it", {"j", 2, 39}, "KUWj"},
      {"standing above the baseline", {"j", 4, 30}, "KUWj"},
  };
  for (const Case& c : cases) {
    Line line = lay_out({cap("K"), cap("U"), cap("W"), c.j});
    read_case_by_height(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
  // The hook of a J reaching under the W before it: one run of columns,
  // two pieces of ink. Where the two touch, neither can be measured.
  // The recognizer may place the j a glyph late, in the run of the B after
  // it.
  Glyph touching_w = cap("W");
  touching_w.touches_next = true;
  Glyph j_in_b = cap("j");
  j_in_b.read_too = "B";
  for (const bool apart : {true, false}) {
    for (const bool late : {false, true}) {
      Line line = late ? lay_out({cap("K"), cap("U"), touching_w, {"", 10, 47}, j_in_b})
                       : lay_out({cap("K"), cap("U"), touching_w, {"j", 10, 47}});
      const uint32_t w_last = line.first_columns[2] + touching_w.columns - 1;
      for (uint32_t y = 0; apart && y < kBoxHeight; ++y) line.ink.mask[size_t{y} * line.ink.ink.size() + w_last] = 0;
      read_case_by_height(line.path, line.box, line.ink);
      const std::string read = apart ? "KUWJ" : "KUWj";
      EXPECT_EQ(text_of(line.path), late ? read + "B" : read)
          << (apart ? "in one run apart" : "touching") << (late ? ", read a glyph late" : "");
    }
  }
  // Placed late, the j's glyph must be the run before's last piece.
  Line late_beside_o = lay_out({cap("K"), cap("U"), cap("W"), cap("O"), j_in_b});
  read_case_by_height(late_beside_o.path, late_beside_o.box, late_beside_o.ink);
  EXPECT_EQ(text_of(late_beside_o.path), "KUWOjB") << "read a glyph late, no J before";
  Line with_small = lay_out({cap("K"), small("a"), cap("W"), {"j", 10, 39}});
  read_case_by_height(with_small.path, with_small.box, with_small.ink);
  EXPECT_EQ(text_of(with_small.path), "KaWj") << "another small letter in the word";
}

// Joins glyph `g` of `line` to the next by a bar across the letter gap
// between them, two rows thick at the capitals' baseline: serifs that a
// scan's blur runs together, as a slanted face sets them.
void join_feet(Line& line, size_t g) {
  const size_t columns = line.ink.ink.size();
  const uint32_t gap_end = line.first_columns[g + 1];
  for (uint32_t c = gap_end - kLetterGap; c < gap_end; ++c) {
    line.ink.ink[c] = 1;
    line.ink.top[c] = 38;
    line.ink.bottom[c] = 39;
    for (const uint32_t y : {38u, 39u}) line.ink.mask[y * columns + c] = 1;
  }
}

TEST(LetterCase, ALetterJoinedToItsNeighbourAtTheFeetIsMeasuredAboveThem) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    std::vector<size_t> joined;  // glyphs joined at the feet to the next
    const char* read;
  };
  Glyph touching_x = tall("x");
  touching_x.touches_next = true;
  auto leaning = [](Glyph g) {
    g.leans_into_next = true;
    return g;
  };
  const Case cases[] = {
      {"capitals all leaning into each other, each measured by its own ink",
       {leaning(tall("x")), leaning(cap("E")), leaning(cap("X")), cap("D")}, {}, "XEXD"},
      {"a capital read small, leaning into the capital before", {leaning(cap("R")), tall("x"), cap("S"), cap("I")}, {},
       "RXSI"},
      {"a capital read small, its foot joined to the capital before", {cap("R"), tall("x"), cap("S"), cap("I")}, {0},
       "RXSI"},
      {"joined on both sides", {cap("M"), cap("T"), cap("O"), tall("x"), cap("D")}, {2, 3}, "MTOXD"},
      {"a small letter printed small stays", {cap("N"), cap("O"), small("x")}, {1}, "NOx"},
      {"one joined to its neighbour above the feet too", {cap("R"), touching_x, cap("S"), cap("I")}, {}, "RxSI"},
      {"the word's other small letter", {cap("R"), tall("x"), small("e"), cap("I")}, {0}, "RxeI"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
    for (const size_t g : c.joined) join_feet(line, g);
    read_case_by_height(line.path, line.box, line.ink);
    EXPECT_EQ(text_of(line.path), c.read) << c.what;
  }
}

TEST(LetterCase, WithoutInkToMeasureNothingChanges) {
  Line line = lay_out({cap("I"), tall("o"), cap("N")});
  line.ink.top.clear();
  line.ink.bottom.clear();
  read_case_by_height(line.path, line.box, line.ink);
  EXPECT_EQ(text_of(line.path), "IoN");
  line.path.steps = 0;
  read_case_by_height(line.path, line.box, line.ink);
  EXPECT_EQ(text_of(line.path), "IoN");
}

}  // namespace
}  // namespace nuvrel::ocr
