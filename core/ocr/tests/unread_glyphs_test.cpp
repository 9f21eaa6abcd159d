#include "core/ocr/unread_glyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/skipped_glyphs.h"
#include "core/ocr/tests/made_up_line.h"

namespace nuvrel::ocr {
namespace {

using namespace ocr::testing;  // the made-up line and its glyphs

// Glyphs 30 rows tall on the baseline at row 39, read as `t` ("" for ink
// nothing was read in): a ring (an O, a V, a Q) and a stroke with bars
// whose stem ends in a hook kHook rows below the baseline (a J), under the
// glyph before it where `under`.
constexpr uint32_t kHook = 6;
constexpr Glyph ring(std::string_view t) { return {t, 10, 39, false, 10, Shape::kRing}; }
constexpr Glyph jay(std::string_view t, bool under = false) {
  Glyph g{t, 10, 39, false, 8, Shape::kEye};
  g.hook = kHook;
  g.hooks_under = under;
  return g;
}
// A stroke whose foot joins the glyph before two rows below the baseline:
// the round foot of a bowl, blurred.
constexpr Glyph dipped(std::string_view t) {
  Glyph g{t, 10, 39, false, 8, Shape::kEye};
  g.hook = 2;
  g.hooks_under = true;
  return g;
}
constexpr Glyph stroke(std::string_view t) { return {t, 10, 39, false, 8, Shape::kEye}; }
constexpr bool kUnder = true;
constexpr Glyph read_twice(Glyph g, std::string_view also) {
  g.read_too = also;
  return g;
}
// A glyph whose first column is inked at its top only and its last at its
// foot only: two side by side stand in one run of columns without touching
// ("AY" set close).
constexpr Glyph slant(std::string_view t, bool touches_next) { return {t, 10, 39, touches_next, 8, Shape::kEll}; }

std::vector<std::string> read_page(const std::vector<std::vector<Glyph>>& page) {
  return read_made_up_page(
      page,
      [](const Line& line, Reading& r) {
        r.ink_glyphs = measure_ink_glyphs(line.path, line.box, line.ink);
        r.glyph_stretches = measure_glyph_stretches(line.path, line.box, line.ink);
      },
      read_skipped_glyphs);
}

std::string read_line(const std::vector<Glyph>& glyphs) { return read_page({glyphs}).front(); }

// The page holds no other glyph of the doubled character, unless a case
// says: the pair alone shows how it prints.
TEST(TwinGlyphs, TwoLikeGlyphsReadAsOneCharacterWhereTheyStandApartAboveTheBaselineAreReadTwice) {
  const std::vector<std::vector<Glyph>> jays = {{ring("O"), jay("J"), ring("O"), jay("J"), ring("O"), jay("J")}};
  const FirstLineCase cases[] = {
      {"one run, each hook under the glyph before",
       {ring("O"), ring("V"), jay("J", kUnder), jay("", kUnder), ring("T"), ring("O")}, {}, "OVJJTO"},
      {"one run, the second glyph of the two read",
       {ring("O"), ring("V"), jay("", kUnder), jay("J", kUnder), ring("T"), ring("O")}, {}, "OVJJTO"},
      {"two runs: the first hooked under the V, the second clear of it",
       {ring("O"), ring("V"), jay("", kUnder), jay("J"), ring("T"), ring("O")}, {}, "OVJJTO"},
      {"two runs, the glyph before the pair read over its own",
       {ring("O"), ring("Q"), ring("Q"), jay("", kUnder), jay("J"), ring("O"), ring("O")}, {}, "OQQJJOO"},
      {"read twice already", {ring("O"), ring("V"), jay("J", kUnder), jay("J", kUnder), ring("T"), ring("O")}, {},
       "OVJJTO"},
      {"the glyph nothing was read for unlike those beside",
       {ring("O"), ring("V"), jay("J", kUnder), ring(""), ring("T"), ring("O")}, {}, "OVJTO"},
      {"joined a pixel or two below the baseline: a round foot, one glyph",
       {ring("O"), ring("V"), stroke("U"), dipped(""), ring("T"), ring("O")}, {}, "OVUTO"},
      {"apart in runs of their own: the page must show it",
       {ring("O"), ring("V"), jay("J"), jay(""), ring("T")}, {}, "OVJT"},
      {"too few glyphs on the baseline beside to find it", {jay("J"), jay("", kUnder)}, {}, "J"},
      {"the glyphs before the pair in one run of columns, not touching",
       {ring("O"), slant("A", true), slant("Y", false), jay("J", kUnder), jay("", kUnder), ring("T"), ring("O")}, {},
       "OAYJJTO"},
      {"two characters read in a run nearby: the reading may be shifted",
       {ring("O"), ring("V"), jay("J", kUnder), jay("", kUnder), ring("T"), read_twice(ring("O"), "C")}, {}, "OVJTOC"},
      {"the page showing the J's, and the two in one run",
       {ring("O"), ring("V"), jay(""), jay("J", kUnder), ring("T"), ring("O")}, jays, "OVJJTO"},
  };
  expect_first_lines(cases, read_page);
}

// A scan breaks the arch of an "n" or an "m" and leaves a pixel or two of
// paper inside it: pieces that near each other are one glyph, though they
// stand side by side in one run of columns.
TEST(TwinGlyphs, PiecesOfInkNearEachOtherAreOneGlyph) {
  const std::vector<Glyph> glyphs = {ring("O"), slant("A", true), slant("Y", false), jay("J", kUnder),
                                     jay("", kUnder), ring("T"), ring("O")};
  for (const uint32_t reach_up : {0u, 16u}) {
    Line line = lay_out(glyphs);
    // The A's last column inked `reach_up` rows further up from its foot:
    // 16 brings it 3 rows short of the Y's arm in the column beside it.
    const uint32_t x = line.first_columns[2] - 1;
    const uint32_t columns = line.path.steps;
    for (uint32_t y = glyphs[1].bottom - 5 - reach_up; y <= glyphs[1].bottom; ++y) line.ink.mask[y * columns + x] = 1;
    Reading r;
    r.path = line.path;
    r.ink_glyphs = measure_ink_glyphs(r.path, line.box, line.ink);
    Reading* page[] = {&r};
    read_skipped_glyphs(page);
    EXPECT_EQ(text_of(r.path), reach_up == 0 ? "OAYJJTO" : "OAYJTO") << reach_up;
  }
}

// A scan turned by a degree or two lifts the baseline across a line: the
// foot of a bowl at its own glyphs' baseline dips below where the glyphs
// at the line's other end stand, and is no descender.
TEST(TwinGlyphs, TheBaselineIsTakenBesideTheGlyphs) {
  auto raised = [](Glyph g) {
    g.top -= 8;
    g.bottom -= 8;
    return g;
  };
  const std::vector<Glyph> line = {raised(ring("O")), raised(ring("O")), raised(ring("O")), raised(ring("O")),
                                   raised(ring("O")), ring("O"),         ring("V"),         stroke("U"),
                                   dipped(""),        ring("T"),         ring("O")};
  EXPECT_EQ(read_line(line), "OOOOOOVUTO");
}

// A word gap the recognizer left out stays where the ink shows it: the
// glyph nothing was read for goes in on its side ("PJ Jayne" in DejaVu
// Sans: the first J's hook joins the P, the second J stands alone, and the
// J was read once).
TEST(TwinGlyphs, AWordGapLeftOutStaysOnItsSide) {
  struct Case {
    const char* what;
    std::vector<Glyph> line;  // its word gap read as nothing
    size_t gap_before;        // the character the word gap then stands before
  };
  const Case cases[] = {
      {"between the two", {ring("O"), ring("P"), jay("", kUnder), kSpace, jay("J"), ring("O"), ring("O")}, 3},
      {"before the two", {ring("O"), ring("P"), kSpace, jay(""), jay("J", kUnder), ring("O"), ring("O")}, 2},
  };
  for (const Case& c : cases) {
    const Line line = lay_out(c.line);
    Reading r;
    r.path = line.path;
    std::erase_if(r.path.chars, [](const PathChar& ch) { return ch.text == " "; });
    r.path.gaps.push_back(GapCandidate{2, 0, 0.0f, 0, std::nullopt});
    r.ink_glyphs = measure_ink_glyphs(r.path, line.box, line.ink);
    Reading* page[] = {&r};
    read_skipped_glyphs(page);
    EXPECT_EQ(text_of(r.path), "OPJJOO") << c.what;
    ASSERT_EQ(r.path.gaps.size(), 1u) << c.what;
    EXPECT_EQ(r.path.gaps[0].before, c.gap_before) << c.what;
  }
}

// A block: an O's ring filled in.
constexpr Glyph block(std::string_view t) { return {t, 10, 39, false, 10, Shape::kSolid}; }
constexpr Glyph ell(std::string_view t) { return slant(t, false); }
// A glyph in which `read` was read: the character of another.
constexpr Glyph misread(Glyph g, std::string_view read) {
  g.text = read;
  return g;
}

// "nadia.keller26" in Noto Sans Italic at 32 pixels read "kel": nothing in
// either l's run, the l read in the e's and the e in the r's, the r and the
// 2 read in the run of the two. Where the page shows every glyph but one to
// be what was read over it, the glyph left out is known, and what it is.
TEST(UnreadGlyphs, AGlyphLeftOutOfAStretchOfRunsIsReadAsThePageShowsIt) {
  // Enough glyphs of each that the glyph misread among them does not move
  // how the page prints them.
  const std::vector<std::vector<Glyph>> page(12, {ring("O"), ell("l"), block("D"), stroke("I")});
  const std::vector<std::vector<Glyph>> no_ells(12, {ring("O"), block("D"), stroke("I")});
  const Glyph late = read_twice(block("O"), "D");  // the O read late, in the D's glyph
  // A D broken in two: its bowl and a stroke apart, as the page's D's
  // break too, the D read in one part or the other.
  constexpr Glyph bowl{"", 10, 39, false, 10, Shape::kSolid};
  constexpr Glyph stem{"D", 10, 39, false, 4, Shape::kSolid};
  std::vector<std::vector<Glyph>> broken = page;
  broken.insert(broken.end(), 4, {ring("O"), stem, block("D"), stroke("I")});
  // A part of a glyph standing apart, read "i" twice on the page, whose
  // i's are dotted and taller.
  constexpr Glyph dotted_i{"i", 4, 39, false, 4, Shape::kDotted};
  constexpr Glyph tail{"", 18, 39, false, 4, Shape::kSolid};
  constexpr Glyph tail_read_i{"i", 18, 39, false, 4, Shape::kSolid};
  std::vector<std::vector<Glyph>> tails = page;
  tails.push_back(std::vector<Glyph>(6, dotted_i));
  tails.push_back({ring("O"), tail_read_i, ring("O"), tail_read_i});
  const FirstLineCase cases[] = {
      {"two l's read as nothing, the characters after placed a glyph late",
       {ring("O"), ell(""), ell(""), misread(ring(""), "l"), late, stroke("I")}, page, "OllODI"},
      {"characters placed a glyph late, none left out",
       {ring("O"), ell(""), misread(ring(""), "l"), late, stroke("I")}, page, "OlODI"},
      {"the glyph before the stretch shown to be other than read",
       {misread(ring(""), "D"), ell(""), ell(""), misread(ring(""), "l"), late, stroke("I")}, page, "DlODI"},
      {"the page holding no glyph like the l's",
       {ring("O"), ell(""), ell(""), misread(ring(""), "l"), late, stroke("I")}, no_ells, "OlODI"},
      {"a part of a broken glyph, its character read in the other part", {ring("O"), bowl, stem, stroke("I")}, broken,
       "ODI"},

      {"the page printing the character mostly at another size",
       {ring("O"), tail, ell(""), misread(ring(""), "l"), late, stroke("I")}, tails, "OlODI"},
      // "kindly" in the same face: the k and the i read in the k's run, the
      // i standing with the n.
      {"two characters read in the run before: they may be placed off",
       {ring("O"), read_twice(block("D"), "l"), ell(""), ring("O"), stroke("I")}, page, "ODlOI"},
  };
  expect_first_lines(cases, read_page);
}

// Where every character of a stretch stands over its own glyph, its
// skipped glyph is the skipped glyphs' own to read, by their checks (which
// refuse a part of a glyph a scan broke off): the stretch alone reads
// nothing there. Measured here without them.
TEST(UnreadGlyphs, AStretchWhoseCharactersStandOverTheirOwnGlyphsIsLeftAsRead) {
  const std::vector<std::vector<Glyph>> page(12, {ring("O"), ell("l"), block("D"), stroke("I")});
  auto stretches_alone = [](const std::vector<std::vector<Glyph>>& lines) {
    return read_made_up_page(
        lines,
        [](const Line& line, Reading& r) {
          r.ink_glyphs = measure_ink_glyphs(line.path, line.box, line.ink);
          std::erase_if(r.ink_glyphs, [](const InkGlyph& g) { return g.skipped; });
          r.glyph_stretches = measure_glyph_stretches(line.path, line.box, line.ink);
        },
        read_skipped_glyphs);
  };
  std::vector<std::vector<Glyph>> lines = page;
  lines.insert(lines.begin(), {ring("O"), ell(""), ring("O"), block("D"), stroke("I")});
  EXPECT_EQ(stretches_alone(lines).front(), "OODI");
  // Read a glyph off, the same ink is read.
  lines.front() = {ring("O"), ell(""), ell(""), misread(ring(""), "l"), read_twice(block("O"), "D"), stroke("I")};
  EXPECT_EQ(stretches_alone(lines).front(), "OllODI");
}

}  // namespace
}  // namespace nuvrel::ocr
