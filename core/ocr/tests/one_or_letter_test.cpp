#include "core/ocr/one_or_letter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/tests/made_up_line.h"

namespace nuvrel::ocr {
namespace {

using namespace ocr::testing;  // the made-up line and its glyphs

// Upright strokes 30 rows tall and 8 columns wide, read as `t`, inked as a
// one, an l or an I.
constexpr Glyph stroke(std::string_view t, Shape shape) { return {t, 10, 39, false, 8, shape}; }
constexpr Glyph kOne = stroke("1", Shape::kOne);
constexpr Glyph kEll = stroke("l", Shape::kEll);
constexpr Glyph kEye = stroke("I", Shape::kEye);

// Lines that show how the page prints each: among digits, small letters
// and capitals.
const std::vector<Glyph> kOnes = {cap("4"), kOne, cap("2"), kSpace, cap("7"), kOne, cap("5")};
const std::vector<Glyph> kElls = {small("a"), kEll, small("s"), kSpace, small("o"), kEll, small("d")};
const std::vector<Glyph> kEyes = {cap("B"), kEye, cap("N"), kSpace, cap("A"), kEye, cap("D")};

// `g` with `next` as what the recognizer scored second there.
constexpr Glyph scored_next(Glyph g, std::string_view next) {
  g.runner_up = next;
  return g;
}

std::vector<std::string> read_page(const std::vector<std::vector<Glyph>>& page, std::vector<size_t>* changed = nullptr) {
  return read_made_up_page(
      page, [](const Line& line, Reading& r) { r.stroke_glyphs = measure_stroke_glyphs(line.path, line.box, line.ink); },
      read_one_or_letter_by_shape, changed);
}

TEST(OneOrLetter, AStrokeReadAgainstItsNeighboursIsReadAsThePageShowsIt) {
  Glyph touching = stroke("l", Shape::kOne);
  touching.touches_next = true;
  Glyph short_one = stroke("l", Shape::kOne);
  short_one.top = 25;  // 15 rows: half the height of the page's glyphs
  const std::vector<std::vector<Glyph>> page = {kOnes, kElls, kEyes};
  const FirstLineCase cases[] = {
      {"a one read l beside a plus", {small("+"), stroke("l", Shape::kOne)}, page, "+1"},
      {"a one read l between a digit and a mark", {cap("3"), stroke("l", Shape::kOne), small("@")}, page, "31@"},
      {"a one read I beside digits", {cap("3"), stroke("I", Shape::kOne), cap("3")}, page, "313"},
      {"an l printed beside a digit stays", {cap("3"), kEll, small("@")}, page, "3l@"},
      {"an l among small letters is left alone", {small("a"), stroke("l", Shape::kOne), small("b")}, page, "alb"},
      {"an I read 1 among capitals", {cap("J"), cap("C"), cap("A"), stroke("1", Shape::kEye)}, page, "JCAI"},
      {"two I's read as ones between capitals",
       {cap("O"), cap("N"), stroke("1", Shape::kEye), stroke("1", Shape::kEye), cap("X")}, page, "ONIIX"},
      {"two I's read as l's between capitals", {cap("O"), stroke("l", Shape::kEye), stroke("l", Shape::kEye), cap("N")},
       page, "OIIN"},
      {"two ones printed after a capital stay", {cap("A"), kOne, kOne}, page, "A11"},
      {"an I read l among capitals", {cap("C"), stroke("l", Shape::kEye), cap("A")}, page, "CIA"},
      {"a one among capitals stays", {cap("A"), kOne}, page, "A1"},
      {"an l read 1 among small letters", {small("a"), stroke("1", Shape::kEll), small("s")}, page, "als"},
      {"at the start of a word", {stroke("1", Shape::kEll), small("o"), small("o"), small("k")}, page, "look"},
      {"a one among small letters stays", {small("x"), small("y"), kOne}, page, "xy1"},
      {"ones that end the name of an address read l's",
       {small("z"), stroke("l", Shape::kOne), stroke("l", Shape::kOne), small("@")}, page, "z11@"},
      {"ones before small letters read l's", {small("+"), stroke("l", Shape::kOne), small("a")}, page, "+1a"},
      {"l's printed at a word's end before a mark stay", {small("a"), kEll, kEll, small(".")}, page, "all."},
      {"a one read l between a capital and a mark", {cap("Z"), stroke("l", Shape::kOne), small("@")}, page, "Zl@"},
      {"a one read l between small letters and nothing", {small("a"), stroke("l", Shape::kOne)}, page, "al"},
      {"no l on the page to match", {small("a"), stroke("1", Shape::kEll), small("s")}, {kOnes, kEyes}, "a1s"},
      // Without the page's I's, its ones still show what a one is: four
      // alike, and an I-shaped glyph far from them all.
      {"no I on the page, an I scored next", {cap("J"), cap("C"), cap("A"), scored_next(stroke("1", Shape::kEye), "I")},
       {kOnes, kOnes, kElls}, "JCAI"},
      {"no I on the page, an l read among capitals, an I scored next",
       {cap("C"), scored_next(stroke("l", Shape::kEye), "I"), cap("A")}, {kOnes, kElls, kElls}, "CIA"},
      {"no I on the page, none scored next", {cap("J"), cap("C"), cap("A"), stroke("1", Shape::kEye)},
       {kOnes, kOnes, kElls}, "JCA1"},
      {"no I on the page, a one printed as the page's", {cap("A"), scored_next(kOne, "I")}, {kOnes, kOnes, kElls},
       "A1"},
      {"no I on the page, whose ones vary as much", {cap("J"), cap("C"), cap("A"), scored_next(stroke("1", Shape::kEye), "I")},
       {kOnes, kOnes, {cap("4"), stroke("1", Shape::kEye), cap("2")}, kElls}, "JCA1"},
      // Between capitals: a one read at a bank code's end, beside a digit,
      // shows how the page prints its ones ("GB11").
      {"no I on the page, two I's read as ones, an I scored next for one",
       {cap("J"), cap("C"), scored_next(stroke("1", Shape::kEye), "I"), stroke("1", Shape::kEye), cap("A")},
       {kOnes, kOnes, kElls}, "JCIIA"},
      {"no I on the page, an I and a one of another build read as ones",
       {cap("J"), cap("C"), scored_next(stroke("1", Shape::kEye), "I"), kOne, cap("A")}, {kOnes, kOnes, kElls},
       "JCI1A"},
      {"no I on the page, too few ones to show how they vary",
       {cap("J"), cap("C"), cap("A"), scored_next(stroke("1", Shape::kEye), "I")}, {kOnes, kElls}, "JCA1"},
      {"no one on the page", {small("+"), stroke("l", Shape::kOne)}, {kElls, kEyes}, "+l"},
      {"one one is too few", {small("+"), stroke("l", Shape::kOne)}, {{cap("4"), kOne, cap("2")}, kElls}, "+l"},
      {"no glyphs of its size", {small("+"), short_one}, page, "+l"},
      {"a glyph touching its neighbour", {small("+"), touching, small("(")}, page, "+l("},
      {"shapes the page draws alike", {small("+"), stroke("l", Shape::kOne)},
       {kOnes, {small("a"), stroke("l", Shape::kOne), small("s"), kSpace, small("o"), stroke("l", Shape::kOne)}},
       "+l"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

// An upright bar two columns wide from row `top` to the baseline, read as
// `t` with `next` scored next: a sans face prints its l and its I so, the
// l taller.
constexpr Glyph bar(std::string_view t, uint32_t top, std::string_view next = {}) {
  return scored_next({t, top, 39, false, 2, Shape::kSolid}, next);
}

TEST(OneOrLetter, AnLNoTallerThanTheCapitalsBesideItIsReadIWhereThePagesLsStandTaller) {
  // l's among small letters two rows above the capitals of their line.
  const std::vector<Glyph> tall_ells = {cap("B"), cap("D"), kSpace, small("a"), bar("l", 8), small("s"),
                                        kSpace,   small("o"), bar("l", 8), small("d")};
  const std::vector<Glyph> level_ells = {cap("B"), cap("D"), kSpace, small("a"), bar("l", 10), small("s"),
                                         kSpace,   small("o"), bar("l", 10), small("d")};
  const FirstLineCase cases[] = {
      {"level with the capitals", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")}, {tall_ells}, "HBAI"},
      {"as tall as the page's l's", {cap("H"), cap("B"), cap("A"), bar("l", 8, "I")}, {tall_ells}, "HBAl"},
      {"no I scored next", {cap("H"), cap("B"), cap("A"), bar("l", 10, "1")}, {tall_ells}, "HBAl"},
      {"the page's l's level with their capitals", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")}, {level_ells},
       "HBAl"},
      {"three of the page's l's taller to one level", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")},
       {tall_ells, {small("a"), bar("l", 8), small("s"), kSpace, small("o"), bar("l", 10), small("d")}}, "HBAI"},
      {"as many of the page's l's level as taller", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")},
       {tall_ells, level_ells}, "HBAl"},
      {"no l on the page", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")}, {kOnes}, "HBAl"},
      {"the page's l's of another size", {cap("H"), cap("B"), cap("A"), bar("l", 10, "I")},
       {{small("a"), bar("l", 0), small("s"), kSpace, small("o"), bar("l", 0), small("d")}}, "HBAl"},
      {"one capital to measure", {cap("C"), cap("A"), bar("l", 10, "I")}, {tall_ells}, "CAl"},
      // A pair of bars ending a bank code: the recognizer scored an I next
      // for one of them only. Each counts as an l of the page, read beside
      // the other: the page shows more.
      {"two bars after capitals, an I scored next for the second",
       {cap("H"), cap("B"), cap("Y"), bar("l", 10), bar("l", 10, "I")}, {tall_ells, tall_ells}, "HBYII"},
      {"two bars after capitals, an I scored next for the first",
       {cap("H"), cap("B"), cap("Y"), bar("l", 10, "I"), bar("l", 10), kSpace, cap("4")}, {tall_ells, tall_ells},
       "HBYII 4"},
      {"two bars, no I scored next", {cap("H"), cap("B"), cap("Y"), bar("l", 10), bar("l", 10)},
       {tall_ells, tall_ells}, "HBYll"},
      {"two bars, the other as tall as the page's l's",
       {cap("H"), cap("B"), cap("Y"), bar("l", 8), bar("l", 10, "I")}, {tall_ells, tall_ells}, "HBYlI"},
      {"two bars, the first read I", {cap("H"), cap("B"), cap("Y"), bar("I", 10), bar("l", 10)},
       {tall_ells, tall_ells}, "HBYII"},
      {"an I and an l of another build",
       {cap("H"), cap("B"), cap("Y"), stroke("I", Shape::kEye), stroke("l", Shape::kEll)}, {tall_ells, tall_ells},
       "HBYIl"},
      {"two bars after a small letter", {cap("H"), cap("B"), small("a"), bar("l", 10), bar("l", 10, "I")},
       {tall_ells, tall_ells}, "HBall"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

TEST(OneOrLetter, AStrokeBuiltUnlikeThePagesLsIsReadAsTheOneItMatches) {
  // A sans face's l is a bar; its one, with a foot and a flag, is four
  // times as wide, so no l of the page is of a one's build to compare with.
  const std::vector<Glyph> bar_ells = {small("a"), bar("l", 10), small("s"), kSpace, small("o"), bar("l", 10),
                                       small("d"), kSpace, small("e"), bar("l", 10), small("f")};
  const Glyph read_l = stroke("l", Shape::kOne);
  const FirstLineCase cases[] = {
      {"every l of its height a bar", {small("z"), read_l, read_l, small("@")}, {kOnes, bar_ells, bar_ells}, "z11@"},
      {"too few l's of its height", {small("z"), read_l, small("@")}, {kOnes, bar_ells}, "zl@"},
      {"one l of its build among the bars", {small("z"), read_l, small("@")},
       {kOnes, bar_ells, bar_ells, {small("a"), kEll, small("s")}}, "z1@"},
      {"two l's of its build, printed as it is", {small("z"), read_l, small("@")},
       {kOnes, bar_ells, bar_ells, {small("a"), read_l, small("s"), kSpace, small("o"), read_l, small("d")}}, "zl@"},
      {"unlike the page's ones too", {small("z"), stroke("l", Shape::kEye), small("@")}, {kOnes, bar_ells, bar_ells},
       "zl@"},
      {"bars of another height", {small("z"), read_l, small("@")},
       {kOnes, {small("a"), bar("l", 0), small("s"), kSpace, small("o"), bar("l", 0), small("d"), kSpace, small("e"),
                bar("l", 0), small("f"), kSpace, small("u"), bar("l", 0), small("v"), kSpace, small("w"), bar("l", 0),
                small("x")}},
       "zl@"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

TEST(OneOrLetter, OnlyTheLinesThatChangedAreReported) {
  std::vector<size_t> changed;
  const auto read = read_page({kOnes, {small("+"), stroke("l", Shape::kOne)}, kElls, {cap("3"), kEll}}, &changed);
  EXPECT_EQ(read[1], "+1");
  EXPECT_EQ(read[3], "3l");
  EXPECT_EQ(changed, (std::vector<size_t>{1}));
}

TEST(OneOrLetter, AWordGapTheRecognizerLeftOutEndsTheWord) {
  // "JCA1 4122" read with no space: the space put back at the word gap
  // (line_from_path) makes the "1" a character beside capitals only.
  Line line = lay_out({cap("J"), cap("C"), cap("A"), stroke("1", Shape::kEye), kSpace, cap("4"), kOne, cap("2")});
  const size_t space = 4;
  ASSERT_EQ(line.path.chars[space].text, " ");
  line.path.gaps.push_back(GapCandidate{space, line.path.chars[space].step, 1.0f, kWordGap, std::nullopt});
  line.path.chars.erase(line.path.chars.begin() + space);
  ASSERT_EQ(line_from_path(line.path, line.box)->text, "JCA1 412");

  std::vector<Reading> readings(4);
  readings[0].path = line.path;
  readings[0].stroke_glyphs = measure_stroke_glyphs(line.path, line.box, line.ink);
  const std::vector<Glyph>* others[] = {&kOnes, &kElls, &kEyes};
  for (size_t k = 0; k < 3; ++k) {
    const Line other = lay_out(*others[k]);
    readings[k + 1].path = other.path;
    readings[k + 1].stroke_glyphs = measure_stroke_glyphs(other.path, other.box, other.ink);
  }
  std::vector<Reading*> page = {&readings[0], &readings[1], &readings[2], &readings[3]};
  EXPECT_EQ(read_one_or_letter_by_shape(page), (std::vector<size_t>{0}));
  EXPECT_EQ(line_from_path(readings[0].path, line.box)->text, "JCAI 412");
}

TEST(OneOrLetter, WithoutPixelsNothingIsMeasured) {
  Line line = lay_out(kOnes);
  EXPECT_EQ(measure_stroke_glyphs(line.path, line.box, line.ink).size(), 2u);
  line.ink.mask.clear();
  EXPECT_TRUE(measure_stroke_glyphs(line.path, line.box, line.ink).empty());
}

}  // namespace
}  // namespace nuvrel::ocr
