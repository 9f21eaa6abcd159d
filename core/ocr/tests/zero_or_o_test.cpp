#include "core/ocr/zero_or_o.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/tests/made_up_line.h"

namespace nuvrel::ocr {
namespace {

using namespace ocr::testing;  // the made-up line and its glyphs

// Round glyphs standing 30 rows on the baseline, as capitals do: a zero
// of a proportional face (narrow, empty), of a monospaced one (marked),
// and capital O's, wide or as narrow as a monospaced face draws them.
constexpr Glyph round(std::string_view t, Shape shape, uint32_t columns) {
  return {t, 10, 39, false, columns, shape};
}
constexpr Glyph kEmptyZero = round("0", Shape::kRing, 6);
constexpr Glyph kMarkedZero = round("0", Shape::kMarkedRing, 6);
constexpr Glyph kWideO = round("0", Shape::kRing, 9);       // read "0"
constexpr Glyph kNarrowO = round("0", Shape::kRing, 6);     // read "0"
constexpr Glyph kBarelyWider = round("0", Shape::kRing, 7);  // 1.17 times a zero's width
constexpr Glyph kMarkedO = round("O", Shape::kMarkedRing, 6);  // a zero read "O"
constexpr Glyph kEmptyO = round("O", Shape::kRing, 6);

std::vector<Glyph> digits_with(Glyph zero) { return {cap("4"), zero, zero, cap("5"), kSpace, cap("2"), zero, cap("1")}; }

// A page of made-up lines, and what each must read once the page's zeros
// have been weighed.
struct PageCase {
  const char* what;
  std::vector<std::vector<Glyph>> page;
  std::vector<std::string> read;
};

std::vector<Glyph> with(std::vector<Glyph> word, Glyph g) {
  word.push_back(g);
  return word;
}

std::vector<std::string> read_page(const std::vector<std::vector<Glyph>>& page, std::vector<size_t>* changed = nullptr) {
  return read_made_up_page(
      page, [](const Line& line, Reading& r) { r.round_glyphs = measure_round_glyphs(line.path, line.box, line.ink); },
      read_zero_or_o_by_shape, changed);
}

TEST(ZeroOrO, AZeroAmongCapitalsIsReadOWhereItsInkIsUnlikeThePagesZeros) {
  Glyph touching = kNarrowO;
  touching.touches_next = true;
  Glyph small_zero = round("0", Shape::kMarkedRing, 6);
  small_zero.top = 25;  // 15 rows: half the size of the O read beside it
  Glyph blot = round("0", Shape::kSolid, 6);
  Glyph leaning_x = cap("X");
  leaning_x.leans_into_next = true;
  const PageCase cases[] = {
      {"marked zeros: an empty one is an O",
       {{cap("X"), kNarrowO, cap("L"), cap("H"), kSpace}, digits_with(kMarkedZero)},
       {"XOLH ", "4005 201"}},
      {"at either end of the word", {{kNarrowO, cap("V"), kSpace, cap("I"), kNarrowO}, digits_with(kMarkedZero)},
       {"OV IO", "4005 201"}},
      {"marked zeros: a marked one stays a zero", {{kMarkedZero, cap("A"), cap("A")}, digits_with(kMarkedZero)},
       {"0AA", "4005 201"}},
      {"empty zeros: a far wider one is an O", {{cap("P"), cap("R"), cap("I"), kWideO}, digits_with(kEmptyZero)},
       {"PRIO", "4005 201"}},
      {"empty zeros: one as narrow stays a zero", {{kNarrowO, cap("A"), cap("A")}, digits_with(kEmptyZero)},
       {"0AA", "4005 201"}},
      {"empty zeros: a little wider is not enough", {{kBarelyWider, cap("A"), cap("A")}, digits_with(kEmptyZero)},
       {"0AA", "4005 201"}},
      {"beside a digit it is a zero", {{cap("G"), cap("B"), kNarrowO, cap("5")}, digits_with(kMarkedZero)},
       {"GB05", "4005 201"}},
      {"beside a small letter too", {{cap("X"), kNarrowO, small("a")}, digits_with(kMarkedZero)},
       {"XOa", "4005 201"}},
      {"the page's zeros disagree",
       {{cap("X"), kNarrowO, cap("L")}, {cap("4"), kMarkedZero, cap("5"), kSpace, cap("2"), kEmptyZero, cap("1")}},
       {"X0L", "405 201"}},
      // A bold face's plain zeros on a scan: some measure marked, some empty.
      {"the page's zeros disagree: a far wider empty one is an O",
       {{cap("X"), kWideO, cap("L")}, {cap("4"), kMarkedZero, cap("5"), kSpace, cap("2"), kEmptyZero, cap("1")}},
       {"XOL", "405 201"}},
      {"the page's zeros disagree: a far wider marked one stays a zero",
       {{cap("X"), round("0", Shape::kMarkedRing, 9), cap("L")},
        {cap("4"), kMarkedZero, cap("5"), kSpace, cap("2"), kEmptyZero, cap("1")}},
       {"X0L", "405 201"}},
      {"one zero is too few", {{cap("X"), kNarrowO, cap("L")}, {cap("4"), kMarkedZero, cap("5")}}, {"X0L", "405"}},
      {"no zeros of its size", {{cap("X"), kNarrowO, cap("L")}, digits_with(small_zero)}, {"X0L", "4005 201"}},
      {"a glyph touching its neighbour", {{cap("X"), touching, cap("L")}, digits_with(kMarkedZero)},
       {"X0L", "4005 201"}},
      {"a glyph leaning into its neighbour's columns, its ink apart", {{leaning_x, kNarrowO, cap("L")},
       digits_with(kMarkedZero)}, {"XOL", "4005 201"}},
      {"a blot is no O", {{cap("X"), blot, cap("L")}, digits_with(kMarkedZero)}, {"X0L", "4005 201"}},
      {"an O read with the page's mark is a zero",
       {{cap("S"), cap("W"), cap("1"), cap("A"), kSpace, kMarkedO, cap("A"), cap("A")}, digits_with(kMarkedZero)},
       {"SW1A 0AA", "4005 201"}},
      {"beside capitals and digits too", {{cap("N"), cap("L"), kMarkedO, cap("9")}, digits_with(kMarkedZero)},
       {"NL09", "4005 201"}},
      {"an empty O stays", {{kEmptyO, cap("K")}, digits_with(kMarkedZero)}, {"OK", "4005 201"}},
      {"an O as narrow as empty zeros stays: a monospaced O is",
       {{kEmptyO, cap("K")}, digits_with(kEmptyZero)}, {"OK", "4005 201"}},
      {"beside a small letter too", {{kMarkedO, small("n")}, digits_with(kMarkedZero)}, {"0n", "4005 201"}},
      {"an O read among digits does not show the page's zeros",
       {{cap("X"), kNarrowO, cap("L")}, {cap("4"), kMarkedO, kMarkedO, cap("5")}}, {"X0L", "4OO5"}},
      {"no page but its own line", {{cap("X"), kNarrowO, cap("L"), kSpace, cap("4"), kMarkedZero, kMarkedZero}},
       {"XOL 400"}},
      // Two O's of a bank code read as zeros side by side: each is beside
      // capitals, whatever the other was read.
      {"two side by side among capitals",
       {{cap("G"), cap("B"), cap("5"), cap("7"), kSpace, kWideO, kWideO, cap("W"), cap("Y")}, digits_with(kEmptyZero)},
       {"GB57 OOWY", "4005 201"}},
      {"two side by side, marked zeros", {{cap("D"), kNarrowO, kNarrowO, cap("Z")}, digits_with(kMarkedZero)},
       {"DOOZ", "4005 201"}},
      {"two side by side as narrow as the page's zeros", {{kNarrowO, kNarrowO, cap("W")}, digits_with(kEmptyZero)},
       {"00W", "4005 201"}},
      {"two side by side beside a digit", {{cap("A"), kWideO, kWideO, cap("7")}, digits_with(kEmptyZero)},
       {"A007", "4005 201"}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(read_page(c.page), c.read) << c.what;
}

// A "0" read in a word of letters: the capital O of a name ("Okafor"),
// the small o of one ("Mateo"), or a zero that is one ("user0").
TEST(ZeroOrO, AZeroAmongLettersIsReadAsTheLetterItsHeightAndInkShow) {
  // A small o (22 rows, as the small letters) read "0", the recognizer's
  // next choice an "o" or nothing.
  constexpr Glyph kSmallO{"0", 18, 39, false, 6, Shape::kRing, "o"};
  constexpr Glyph kSmallOUnscored{"0", 18, 39, false, 6, Shape::kRing};
  constexpr Glyph kMarkedSmallO{"0", 18, 39, false, 6, Shape::kMarkedRing, "o"};
  // Zeros that stand as low as the small letters (figures at the x-height),
  // and zeros 24 rows tall, barely taller than the small letters.
  constexpr Glyph kLowZero{"0", 18, 39, false, 6, Shape::kRing};
  constexpr Glyph kShortZero{"0", 16, 39, false, 6, Shape::kMarkedRing};
  const std::vector<Glyph> mate = {cap("M"), small("a"), small("t"), small("e")};
  const PageCase cases[] = {
      {"a capital O far wider than the page's empty zeros",
       {{kWideO, small("k"), small("a"), small("f")}, digits_with(kEmptyZero)}, {"Okaf", "4005 201"}},
      {"an empty capital O among marked zeros", {{small("t"), small("e"), kNarrowO}, digits_with(kMarkedZero)},
       {"teO", "4005 201"}},
      {"a zero as narrow as the page's stays a zero",
       {{small("u"), small("s"), small("e"), small("r"), kNarrowO}, digits_with(kEmptyZero)}, {"user0", "4005 201"}},
      {"a small o, as tall as the small letters and scored o next", {with(mate, kSmallO), digits_with(kMarkedZero)},
       {"Mateo", "4005 201"}},
      {"before a mark too", {with(with(mate, kSmallO), cap(".")), digits_with(kEmptyZero)},
       {"Mateo.", "4005 201"}},
      {"not scored o next", {with(mate, kSmallOUnscored), digits_with(kMarkedZero)}, {"Mate0", "4005 201"}},
      {"a marked one is no o", {with(mate, kMarkedSmallO), digits_with(kMarkedZero)}, {"Mate0", "4005 201"}},
      {"the page's zeros stand as low", {with(mate, kSmallO), digits_with(kLowZero)}, {"Mate0", "4005 201"}},
      {"too few small letters to measure", {{cap("M"), small("t"), kSmallO}, digits_with(kMarkedZero)},
       {"Mt0", "4005 201"}},
      {"as tall as the small letters, the zeros barely taller: no capital either",
       {with(mate, kSmallOUnscored), digits_with(kShortZero)}, {"Mate0", "4005 201"}},
      {"beside a digit", {{small("x"), small("e"), kSmallO, cap("1")}, digits_with(kMarkedZero)},
       {"xe01", "4005 201"}},
      {"a page with no zeros among digits", {with(mate, kSmallO), {cap("4"), cap("1"), cap("5")}},
       {"Mateo", "415"}},
      {"and a page of one line", {with(mate, kSmallO)}, {"Mateo"}},
      {"but not where one zero as low stands among digits",
       {with(mate, kSmallO), {cap("4"), kLowZero, cap("5")}}, {"Mate0", "405"}},
      {"and a capital O by the page's zeros needs two of them",
       {{kWideO, small("k"), small("a"), small("f")}, {cap("4"), kEmptyZero, cap("5")}}, {"0kaf", "405"}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(read_page(c.page), c.read) << c.what;
}

// A round glyph read as a letter in a word of letters, standing above its
// line's small letters as tall as the page's zeros: the zero of a user
// name ("usero", "userO") or the capital of a name read small ("okafor").
TEST(ZeroOrO, ALetterOAboveTheSmallLettersIsReadByThePagesZeros) {
  constexpr Glyph kTallO{"o", 10, 39, false, 6, Shape::kRing};
  constexpr Glyph kTallMarkedO{"o", 10, 39, false, 6, Shape::kMarkedRing};
  constexpr Glyph kTallWideO{"o", 10, 39, false, 9, Shape::kRing};
  constexpr Glyph kTallOScoredZero{"o", 10, 39, false, 6, Shape::kRing, "0"};
  constexpr Glyph kCapitalScoredZero{"O", 10, 39, false, 6, Shape::kRing, "0"};
  constexpr Glyph kLowMarkedO{"o", 18, 39, false, 6, Shape::kMarkedRing};
  constexpr Glyph kApostrophe{"'", 10, 16, false, 2};
  // 40 rows, 1.8 times the small letters, as the page's zeros measured alike.
  constexpr Glyph kOverTallMarkedO{"o", 0, 39, false, 8, Shape::kMarkedRing};
  constexpr Glyph kOverTallZero{"0", 0, 39, false, 8, Shape::kMarkedRing};
  const std::vector<Glyph> user = {small("u"), small("s"), small("e"), small("r")};
  const PageCase cases[] = {
      {"marked zeros: a marked one is a zero", {with(user, kTallMarkedO), digits_with(kMarkedZero)},
       {"user0", "4005 201"}},
      {"marked zeros: an empty one is a capital",
       {{kTallO, small("k"), small("a"), small("f"), small("o"), small("r")}, digits_with(kMarkedZero)},
       {"Okafor", "4005 201"}},
      {"between letters, a digit further on",
       {{small("a"), small("x"), kTallMarkedO, small("y"), cap("1")}, digits_with(kMarkedZero)},
       {"ax0y1", "4005 201"}},
      {"empty zeros: a far wider one is a capital",
       {{kTallWideO, small("s"), small("c"), small("a"), small("r")}, digits_with(kEmptyZero)},
       {"Oscar", "4005 201"}},
      {"empty zeros: one as narrow that the recognizer scored a zero next is one",
       {with(user, kTallOScoredZero), digits_with(kEmptyZero)}, {"user0", "4005 201"}},
      {"so is an O read so", {with(user, kCapitalScoredZero), digits_with(kEmptyZero)}, {"user0", "4005 201"}},
      {"not scored a zero next, it stays", {with(user, kTallO), digits_with(kEmptyZero)}, {"usero", "4005 201"}},
      {"an O not scored a zero next stays", {with(user, kEmptyO), digits_with(kEmptyZero)}, {"userO", "4005 201"}},
      {"as low as the small letters, a small o stays, marked or not",
       {with(user, kLowMarkedO), digits_with(kMarkedZero)}, {"usero", "4005 201"}},
      {"no small letters to measure", {{small("k"), kTallMarkedO}, digits_with(kMarkedZero)}, {"ko", "4005 201"}},
      {"far taller than the small letters: ink of the lines around taken in",
       {with(user, kOverTallMarkedO), digits_with(kOverTallZero)}, {"usero", "4005 201"}},
      {"after a digit, marked zeros: a marked one is a zero",
       {with(with(user, cap("7")), kTallMarkedO), digits_with(kMarkedZero)}, {"user70", "4005 201"}},
      {"before one, empty zeros: one as narrow is a zero though not scored one next",
       {with(with(user, kTallO), cap("7")), digits_with(kEmptyZero)}, {"user07", "4005 201"}},
      {"beside a digit, a far wider one is a capital",
       {{cap("7"), kTallWideO, small("s"), small("c"), small("a"), small("r")}, digits_with(kEmptyZero)},
       {"7Oscar", "4005 201"}},
      {"beside a digit, as low as the small letters, it stays",
       {with(with(user, cap("7")), kLowMarkedO), digits_with(kMarkedZero)}, {"user7o", "4005 201"}},
      {"beside a digit, no small letters to measure", {{cap("7"), kTallMarkedO}, digits_with(kMarkedZero)},
       {"7o", "4005 201"}},
      {"beside a zero, the first of two", {with(with(user, kTallMarkedO), kMarkedZero), digits_with(kMarkedZero)},
       {"user00", "4005 201"}},
      {"a zero before an apostrophe and a letter",
       {{kNarrowO, kApostrophe, cap("N"), small("e"), small("i"), small("l")}, digits_with(kMarkedZero)},
       {"O'Neil", "4005 201"}},
      {"before an apostrophe and a digit", {{kNarrowO, kApostrophe, cap("5")}, digits_with(kMarkedZero)},
       {"0'5", "4005 201"}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(read_page(c.page), c.read) << c.what;
}

TEST(ZeroOrO, OnlyTheLinesThatChangedAreReported) {
  std::vector<size_t> changed;
  const auto read = read_page({digits_with(kMarkedZero), {cap("X"), kNarrowO, cap("L")}, {cap("A"), cap("B")},
                               {kNarrowO, cap("Y")}},
                              &changed);
  EXPECT_EQ(read, (std::vector<std::string>{"4005 201", "XOL", "AB", "OY"}));
  EXPECT_EQ(changed, (std::vector<size_t>{1, 3}));
}

TEST(ZeroOrO, WithoutPixelsNothingIsMeasured) {
  Line line = lay_out({cap("X"), kNarrowO, cap("L"), kSpace, cap("4"), kMarkedZero, kMarkedZero});
  EXPECT_EQ(measure_round_glyphs(line.path, line.box, line.ink).size(), 3u);
  line.ink.mask.clear();
  EXPECT_TRUE(measure_round_glyphs(line.path, line.box, line.ink).empty());
  line = lay_out({cap("X"), kNarrowO, cap("L")});
  line.ink.top.clear();
  EXPECT_TRUE(measure_round_glyphs(line.path, line.box, line.ink).empty());
}

}  // namespace
}  // namespace nuvrel::ocr
