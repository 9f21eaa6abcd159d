#include "core/ocr/skipped_glyphs.h"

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

// Glyphs 30 rows tall on the baseline, read as `t` ("" for ink nothing was
// read in): rings (an O), strokes with bars (an I), strokes with a flag and
// a foot (a one).
constexpr Glyph ring(std::string_view t) { return {t, 10, 39, false, 10, Shape::kRing}; }
constexpr Glyph eye(std::string_view t, uint32_t columns = 8) { return {t, 10, 39, false, columns, Shape::kEye}; }
constexpr Glyph one(std::string_view t) { return {t, 10, 39, false, 8, Shape::kOne}; }
// A stroke with a flag at its top left and a foot to its right, its last
// column inked at the foot only: two side by side with no gap stand in one
// run of columns without touching, as a slanted face leans two l's.
constexpr Glyph ell(std::string_view t, bool touches_next = false) {
  return {t, 10, 39, touches_next, 8, Shape::kEll};
}
// An I-like stroke two rows taller: how a sans face prints its l.
constexpr Glyph tall(std::string_view t) { return {t, 8, 39, false, 8, Shape::kEye}; }

// A full stop read on the baseline.
constexpr Glyph kFullStop{".", 36, 39, false, 4};

// A line that shows how the page prints an O, an I and a one.
const std::vector<Glyph> kPrinted = {ring("O"), eye("I"), ring("O"), kSpace, eye("I"), ring("O"),
                                     eye("I"),  kSpace,   one("1"),  ring("O"), one("1")};

void measure(const Line& line, Reading& r) { r.ink_glyphs = measure_ink_glyphs(line.path, line.box, line.ink); }

std::vector<std::string> read_page(const std::vector<std::vector<Glyph>>& page, std::vector<size_t>* changed = nullptr) {
  return read_made_up_page(page, measure, read_skipped_glyphs, changed);
}

TEST(SkippedGlyphs, AGlyphNothingWasReadForIsReadAsThePageShowsIt) {
  Glyph touching = eye("");
  touching.touches_next = true;
  Glyph touching_a = cap("A");
  touching_a.touches_next = true;
  Glyph low = eye("");
  low.top = 30;  // 10 rows: too few to tell characters apart
  const Glyph low_x{"x", 30, 39};
  const std::vector<Glyph> many_i(20, eye("I"));
  // The page's O's are rings but one solid among five (a ring differs from
  // them in 0.08 to 0.1 of its cells, as a scan's blur leaves a glyph) or
  // among four (more).
  const Glyph solid_o{"O", 10, 39, false, 10, Shape::kSolid};
  const std::vector<Glyph> one_in_five = {ring("O"), solid_o};
  const std::vector<Glyph> one_in_four = {solid_o};
  const std::vector<Glyph> seventeen_i(17, eye("I"));  // and the three of kPrinted
  const std::vector<Glyph> sixteen_i(16, eye("I"));
  auto short_eye = [](std::string_view t) { return Glyph{t, 18, 39, false, 8, Shape::kEye}; };
  const std::vector<std::vector<Glyph>> page = {kPrinted};
  const FirstLineCase cases[] = {
      {"a doubled I read once", {ring("O"), kSpace, eye(""), eye("I"), ring("O")}, page, "O IIO"},
      {"a one dropped before an O", {ring("O"), kSpace, one(""), ring("O"), ring("O")}, page, "O 1OO"},
      {"at the end of the line", {ring("O"), eye("I"), eye("")}, page, "OII"},
      {"at the start of the line", {eye(""), ring("O")}, page, "IO"},
      {"one glyph of its like is too few",
       {ring("O"), one(""), ring("O")}, {{ring("O"), eye("I", 6), ring("O"), eye("I", 6), one("1")}}, "OO"},
      {"two are enough", {ring("O"), tall(""), ring("O")}, {kPrinted, {tall("l"), ring("O"), tall("l")}}, "OlO"},
      {"nothing on the page like it", {ring("O"), cap(""), ring("O")}, page, "OO"},
      {"a little unlike the page's glyphs of it", {eye("I"), ring(""), eye("I")}, {kPrinted, one_in_five}, "IOI"},
      {"less like them", {eye("I"), ring(""), eye("I")}, {kPrinted, one_in_four}, "II"},
      // Its neighbours must be shown to be what was read by a closer match,
      // or, where the page prints its character in 20 glyphs of its size,
      // be nearer the page's glyphs of theirs than of any other character.
      {"beside glyphs a little unlike the page's glyphs of theirs",
       {ring("O"), eye(""), ring("O")}, {kPrinted, one_in_four}, "OO"},
      {"so, where the page prints its character in 20 glyphs",
       {ring("O"), eye(""), ring("O")}, {kPrinted, seventeen_i, one_in_four}, "OIO"},
      {"so, in 19", {ring("O"), eye(""), ring("O")}, {kPrinted, sixteen_i, one_in_four}, "OO"},
      {"so, at the end of the line", {ring("O"), ring("O"), eye("")}, {kPrinted, seventeen_i, one_in_four}, "OOI"},
      {"so, beside a glyph nearer the page's glyphs of another character",
       {ring("O"), eye(""), {"O", 10, 39, false, 8, Shape::kCross}}, {kPrinted, seventeen_i, one_in_four}, "OO"},
      {"two characters the page prints alike",
       {ring("O"), eye(""), ring("O")}, {kPrinted, {eye("l"), ring("O"), eye("l")}}, "OO"},
      {"two characters printed alike, one a tenth as often: misreads of the other",
       {ring("O"), eye(""), ring("O")}, {many_i, {eye("l"), ring("O"), eye("l")}}, "OIO"},
      {"an I told from a taller l by its height",
       {ring("O"), eye(""), ring("O")}, {kPrinted, {tall("l"), ring("O"), tall("l")}}, "OIO"},
      {"an l told from a lower I by its height",
       {ring("O"), tall(""), ring("O")}, {kPrinted, {tall("l"), ring("O"), tall("l")}}, "OlO"},
      {"a neighbour the page shows to be another character", {eye("I"), ring(""), ring("I")}, page, "II"},
      {"a glyph beyond the neighbours the page shows to be another character",
       {ring("1"), eye("I"), eye(""), ring("O")}, page, "1IO"},
      {"two characters read in one glyph beyond the neighbours",
       {touching_a, cap("B"), ring("O"), kSpace, eye(""), eye("I")}, page, "ABO I"},
      {"neighbours the page cannot vouch for", {cap("X"), eye(""), cap("Y")}, page, "XY"},
      {"beside a glyph of the same reading but another build",
       {ring("O"), eye("", 6), eye("I", 8)}, {{eye("I", 7), ring("O"), eye("I", 7), ring("O")}}, "OI"},
      {"beside its twin", {ring("O"), eye("", 7), eye("I", 7)}, {{eye("I", 7), ring("O"), eye("I", 7), ring("O")}},
       "OII"},
      {"beside its twin a little unlike it, as a scan leaves two like glyphs", {ring("O"), eye(""), one("I")},
       {{ring("O"), eye("I"), ring("O"), eye("I")}}, "OII"},
      {"touching the glyph beside it", {ring("O"), kSpace, touching, eye("I")}, page, "O I"},
      // A glyph too low to measure holds the place where the other
      // neighbour shows what it is; a mark holds it even beyond.
      {"after a letter too low to measure", {ring("O"), low_x, eye(""), eye("I")}, page, "OxII"},
      {"between two letters too low to measure", {ring("O"), low_x, eye(""), low_x}, page, "Oxx"},
      {"beside a glyph too low to measure read as what it would be: its other half",
       {ring("O"), {"I", 30, 39, false, 6}, eye(""), ring("O")}, page, "OIO"},
      {"after a letter too low to measure, beyond two characters read in one glyph",
       {touching_a, cap("B"), low_x, eye(""), eye("I")}, page, "ABxI"},
      {"after a full stop, beyond two characters read in one glyph",
       {touching_a, cap("B"), kFullStop, eye(""), eye("I")}, page, "AB.II"},
      {"before a hyphen, beyond it two characters read in one glyph",
       {eye("I"), eye(""), {"-", 28, 31, false, 6}, touching_a, cap("B")}, page, "II-AB"},
      {"after a speck nothing was read in", {ring("O"), {"", 36, 39, false, 4}, eye(""), eye("I")}, page, "OI"},
      {"too low to measure", {ring("O"), low, ring("O")}, page, "OO"},
      {"eleven rows are enough", {ring("O"), {"", 29, 39, false, 8, Shape::kRing}, ring("O")},
       {kPrinted, {{"o", 29, 39, false, 8, Shape::kRing}, ring("O"), {"o", 29, 39, false, 8, Shape::kRing}}}, "OoO"},
      // A part of a glyph standing apart (an italic m's last stroke) is like
      // the page's glyphs of a character where the recognizer read such
      // parts so, but few of them are of its size.
      {"the page printing the character mostly at another size",
       {ring("O"), short_eye(""), ring("O")}, {kPrinted, {short_eye("I"), ring("O"), short_eye("I")}}, "OO"},
      {"half of its glyphs of its size", {ring("O"), short_eye(""), ring("O")},
       {kPrinted, {short_eye("I"), ring("O"), short_eye("I"), ring("O"), short_eye("I")}}, "OIO"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

TEST(SkippedGlyphs, AGlyphNothingWasReadForBesideItsLikeReadIsReadSoThoughBlurred) {
  // The page's O's are rings, its I's strokes with bars but one in `n` a
  // solid block: a stroke differs from them as a scan's blur leaves a glyph.
  auto page_with = [](size_t n) {
    std::vector<Glyph> is(n - 1, eye("I"));
    is.push_back({"I", 10, 39, false, 8, Shape::kSolid});
    is.push_back(ring("O"));
    return std::vector<std::vector<Glyph>>{{ring("O"), ring("O"), ring("O")}, is};
  };
  // At the end of the line, the glyph beside it alone can vouch for its
  // place.
  const FirstLineCase cases[] = {
      {"a little unlike the page's glyphs of its character", {ring("O"), eye("I"), eye("")}, page_with(5), "OII"},
      {"less like them", {ring("O"), eye("I"), eye("")}, page_with(4), "OI"},
      {"beside a glyph read so of another build", {ring("O"), eye("I", 6), eye("")}, page_with(5), "OI"},
      {"beside a glyph read so that the page shows to be another", {ring("O"), ring("I"), eye("")}, page_with(5),
       "OI"},
      {"beyond it a glyph the page shows to be another", {ring("I"), eye("I"), eye("")}, page_with(5), "II"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

TEST(SkippedGlyphs, AStemBrokenOffTheLetterReadBesideItIsThatLettersOwn) {
  // An h whose stem a hairline breaks off its arch: the arch, read "h",
  // rises only as high as the small letters, the stem as high as an l.
  Glyph stem = tall("");
  stem.hairline_after = true;
  const Glyph arch = small("h");
  const Glyph whole_h{"h", 8, 39, false, 8, Shape::kEll};
  // A p whose stem a hairline breaks off its bowl: the bowl, read "p",
  // reaches only as low as the small letters, the stem 8 rows lower, as
  // long as an l.
  Glyph descender{"", 18, 49, false, 8, Shape::kEye};
  descender.hairline_after = true;
  const Glyph bowl{"p", 18, 39, false, 8, Shape::kRing};
  const Glyph whole_p{"p", 18, 49, false, 8, Shape::kCross};
  const std::vector<std::vector<Glyph>> page = {
      kPrinted, {tall("l"), ring("O"), tall("l")}, {arch, ring("O"), arch, whole_h, ring("O"), whole_h},
      {bowl, ring("O"), bowl, whole_p, ring("O"), whole_p}};
  const FirstLineCase cases[] = {
      {"a hairline from the arch", {ring("O"), stem, arch, ring("O")}, page, "OhO"},
      {"as far from it as the letters stand", {ring("O"), tall(""), arch, ring("O")}, page, "OlhO"},
      {"beside an h that rises as high", {ring("O"), stem, whole_h, ring("O")}, page, "OlhO"},
      {"beside a capital", {ring("O"), stem, ring("O")}, page, "OlO"},
      {"a hairline from the bowl", {ring("O"), descender, bowl, ring("O")}, page, "OpO"},
      {"as far from it as the letters stand, no wider",
       {ring("O"), {"", 18, 49, false, 8, Shape::kEye}, bowl, ring("O")}, page, "OpO"},
      {"beside a p that reaches as low", {ring("O"), descender, whole_p, ring("O")}, page, "OlpO"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

// Two glyphs that touch where a thin join links them, read as one
// character.
TEST(SkippedGlyphs, ACharacterReadOnceInTwoLikeGlyphsThatTouchIsReadTwice) {
  auto cross = [](std::string_view t, bool touches_next = false) {
    return Glyph{t, 10, 39, touches_next, 8, Shape::kCross};
  };
  Glyph touching_o = ring("O");
  touching_o.touches_next = true;
  const std::vector<std::vector<Glyph>> page = {kPrinted, {cross("+"), ring("O"), cross("+")}};
  const FirstLineCase cases[] = {
      {"read once", {ring("O"), cross("+", true), cross(""), ring("O")}, page, "O++O"},
      {"at the end of the line", {ring("O"), cross("+", true), cross("")}, page, "O++"},
      {"beside a skipped glyph after it", {ring("O"), cross("+", true), cross(""), eye(""), eye("I")}, page,
       "O++II"},
      {"read twice already", {ring("O"), cross("+", true), cross("+"), ring("O")}, page, "O++O"},
      {"the glyph beside holding two characters, one maybe the second",
       {ring("O"), cross("+", true), cross(""), touching_o, {"+", 10, 39, false, 6}}, page, "O+O+"},
      {"the glyph beyond holding two", {ring("O"), cross("+", true), cross(""), eye("I"), touching_o, eye("I")},
       page, "O+IOI"},
      {"the glyph beside shown to be other than read: characters placed a glyph off",
       {ring("O"), cross("+", true), cross(""), eye("O"), ring("O")}, page, "O+OO"},
      {"the other glyph unlike the reading", {ring("O"), cross("+", true), eye(""), ring("O")}, page, "O+O"},
      {"the page holds too few of its like", {ring("O"), cross("+", true), cross(""), ring("O")}, {kPrinted},
       "O+O"},
      {"joined by whole strokes: one glyph", {eye("I"), touching_o, ring(""), eye("I")}, page, "IOI"},
      // A page that prints the character so: one glyph with a thin waist.
      {"the page's glyphs of it are such pairs",
       {ring("O"), cross("+", true), cross(""), ring("O")},
       {kPrinted, {cross("+"), ring("O"), cross("+")},
        {ring("O"), cross("+", true), cross(""), ring("O"), cross("+", true), cross(""), ring("O"), cross("+", true),
         cross("")}},
       "O+O"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

// The recognizer read a character in the glyph beside its own ("(477)"
// read "(477": the second 7 read where the ")" stands) and nothing in its
// own.
TEST(SkippedGlyphs, ACharacterReadAGlyphOffIsPutBackInItsOwn) {
  Glyph touching_a = cap("A");
  touching_a.touches_next = true;
  // Enough glyphs that the one misread weighs little among the page's O's.
  const std::vector<std::vector<Glyph>> page = {kPrinted, kPrinted, kPrinted};
  const FirstLineCase cases[] = {
      {"read in the glyph after its own", {eye("I"), ring("O"), ring(""), eye("O")}, page, "IOOI"},
      {"read in the glyph before its own", {eye("O"), ring(""), ring("O"), eye("I")}, page, "IOOI"},
      {"glyphs that touch beyond the other neighbour", {touching_a, cap("B"), ring("O"), ring(""), eye("O")}, page,
       "ABOOI"},
      {"glyphs that touch beyond the glyph it was read in",
       {ring("O"), ring(""), eye("O"), touching_a, cap("B")}, page, "OOAB"},
      {"the glyph it was read in not clearly another", {ring("O"), ring(""), cap("O")}, page, "OO"},
      {"the other neighbour not shown to be as read", {cap("X"), ring(""), eye("O")}, page, "XO"},
      {"the character read beyond is the one its glyph shows: placed a glyph off",
       {cap("I"), eye("O"), ring(""), eye("I")}, page, "IOI"},
      // A glyph of no O's build cannot be shown other than an O by the
      // page's O's, but the page's narrow I's show it clearly an I.
      {"the glyph it was read in of none of its reading's build",
       {eye("O", 6), ring(""), ring("O"), eye("I")},
       {kPrinted, kPrinted, {eye("I", 6), ring("O"), eye("I", 6), ring("O"), eye("I", 6)}}, "IOOI"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

// "(335)" read "35)": the first 3 read where the "(" stands, and nothing
// in the glyphs of either 3.
TEST(SkippedGlyphs, TwoGlyphsSkippedSideBySideAreReadTogether) {
  const std::vector<std::vector<Glyph>> page = {kPrinted, kPrinted, kPrinted};
  const FirstLineCase cases[] = {
      {"between glyphs read as printed", {ring("O"), eye(""), one(""), ring("O")}, page, "OI1O"},
      {"at the end of the line", {ring("O"), eye("I"), one(""), eye("")}, page, "OI1I"},
      {"the first read in the glyph before", {eye("O"), ring(""), ring(""), one("1")}, page, "IOO1"},
      {"the second read in the glyph after", {one("1"), ring(""), ring(""), eye("O")}, page, "1OOI"},
      {"a space read between the glyphs beside goes into the widest gap",
       {ring("O"), eye(""), kSpace, one(""), ring("O")}, page, "OI 1O"},
      {"one of the two not on the page", {ring("O"), eye(""), cap(""), ring("O")}, page, "OO"},
      {"three are too many", {ring("O"), eye(""), one(""), eye(""), ring("O")}, page, "OO"},
      {"a neighbour the page shows to be another", {ring("O"), eye(""), one(""), ring("I")}, page, "OI"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

// "ruiz11@" read "ruizl1l@": a one and an l read in the second one's glyph.
TEST(SkippedGlyphs, AStrokeReadTwiceInOneGlyphIsReadOnce) {
  auto twice = [](Glyph g, std::string_view first, std::string_view second) {
    g.text = first;
    g.read_too = second;
    return g;
  };
  Glyph touching = one("1");
  touching.touches_next = true;
  const std::vector<std::vector<Glyph>> page = {kPrinted, kPrinted};
  // Two l's leaning into one run of columns without touching, and a page
  // that read each such pair as one l: its l's show the pair as an l.
  const Glyph leaning_l = ell("l", true);
  const std::vector<Glyph> pair_read_once = {ring("O"), leaning_l, ell(""), ring("O"), kSpace,
                                              ring("O"), leaning_l, ell(""), ring("O")};
  const std::vector<std::vector<Glyph>> pairs_read_once = {pair_read_once, pair_read_once};
  const FirstLineCase cases[] = {
      {"the second read beside the first", {ring("O"), twice(one(""), "1", "l"), ring("O")}, page, "O1O"},
      {"the first read beside the second", {ring("O"), twice(one(""), "I", "1"), ring("O")}, page, "O1O"},
      {"both strokes read alike", {ring("O"), twice(one(""), "1", "1"), ring("O")}, page, "O1O"},
      {"beside a skipped glyph, which stays", {ring("O"), eye(""), twice(one(""), "l", "1"), ring("O")}, page, "O1O"},
      {"after a skipped glyph put back",
       {ring("O"), eye(""), ring("O"), kSpace, ring("O"), twice(one(""), "l", "1"), ring("O")}, page, "OIO O1O"},
      {"neither is what the page shows", {ring("O"), twice(one(""), "l", "I"), ring("O")}, page, "OlIO"},
      {"not strokes", {ring("O"), twice(one(""), "1", "O"), ring("O")}, page, "O1OO"},
      {"a glyph of no stroke's build: two that touch", {ring("O"), twice(touching, "1", "l"), one(""), ring("O")},
       page, "O1lO"},
      {"a neighbour the page shows to be another", {ring("I"), twice(one(""), "1", "l"), ring("O")}, page, "I1lO"},
      {"two glyphs in one run of columns, as a slanted face leans two l's", {ring("O"), leaning_l, ell("l"), ring("O")},
       pairs_read_once, "OllO"},
  };
  expect_first_lines(cases, [](const auto& lines) { return read_page(lines); });
}

TEST(SkippedGlyphs, OnlyTheLinesThatChangedAreReported) {
  std::vector<size_t> changed;
  const auto read = read_page({kPrinted, {ring("O"), eye(""), ring("O")}, {cap("X"), eye(""), cap("Y")}}, &changed);
  EXPECT_EQ(read[1], "OIO");
  EXPECT_EQ(read[2], "XY");
  EXPECT_EQ(changed, (std::vector<size_t>{1}));
}

TEST(SkippedGlyphs, AWordGapTheRecognizerLeftOutStaysOnItsSide) {
  // The recognizer read no space at the word gap: it stands in the path as
  // a place where one may be put back, before the character after the gap.
  // A glyph put in beside the gap goes on the side it was printed on.
  struct Case {
    const char* what;
    std::vector<Glyph> line;
    const char* read;
    size_t gap_before;  // the character the gap now stands before
  };
  const Case cases[] = {
      {"after the gap", {ring("O"), kSpace, eye(""), eye("I")}, "OII", 1},
      {"before the gap", {eye("I"), eye(""), kSpace, ring("O")}, "IIO", 2},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.line);
    size_t space = 0;
    while (line.path.chars[space].text != " ") ++space;
    line.path.gaps.push_back(GapCandidate{space, line.path.chars[space].step, 1.0f, kWordGap, std::nullopt});
    line.path.chars.erase(line.path.chars.begin() + static_cast<std::ptrdiff_t>(space));
    Reading printed;
    measure(lay_out(kPrinted), printed);
    printed.path = lay_out(kPrinted).path;
    Reading r;
    r.path = line.path;
    measure(line, r);
    std::vector<Reading*> page = {&printed, &r};
    EXPECT_EQ(read_skipped_glyphs(page), (std::vector<size_t>{1})) << c.what;
    EXPECT_EQ(text_of(r.path), c.read) << c.what;
    ASSERT_EQ(r.path.gaps.size(), 1u) << c.what;
    EXPECT_EQ(r.path.gaps[0].before, c.gap_before) << c.what;
  }
}

TEST(SkippedGlyphs, WithoutPixelsNothingIsMeasured) {
  Line line = lay_out({ring("O"), eye(""), ring("O")});
  EXPECT_EQ(measure_ink_glyphs(line.path, line.box, line.ink).size(), 3u);
  line.ink.mask.clear();
  EXPECT_TRUE(measure_ink_glyphs(line.path, line.box, line.ink).empty());
}

}  // namespace
}  // namespace nuvrel::ocr
