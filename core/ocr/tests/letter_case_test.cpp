#include "core/ocr/letter_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::ocr {
namespace {

// One glyph of a made-up line: what the recognizer read there and the rows
// its ink spans (from the box's top). " " is a word gap.
struct Glyph {
  std::string_view text;
  uint32_t top = 0;
  uint32_t bottom = 0;
  bool touches_next = false;
};

constexpr uint32_t kGlyphColumns = 6;
constexpr uint32_t kLetterGap = 2;
constexpr uint32_t kWordGap = 8;

// Capitals stand 30 rows on the baseline at row 39; small letters 22.
constexpr Glyph cap(std::string_view t) { return {t, 10, 39}; }
constexpr Glyph small(std::string_view t) { return {t, 18, 39}; }
// A small letter of the path whose ink is a capital's, overshooting a row.
constexpr Glyph tall(std::string_view t) { return {t, 9, 40}; }
constexpr Glyph kSpace{" "};

struct Line {
  GreedyPath path;
  TextBox box;
  InkColumns ink;
};

// The glyphs laid out left to right, one recognizer step per column, each
// character read at its glyph's middle column.
Line lay_out(const std::vector<Glyph>& glyphs) {
  Line line;
  uint32_t x = 0;
  auto columns = [&](uint32_t n, bool inked, const Glyph& g) {
    for (uint32_t i = 0; i < n; ++i, ++x) {
      line.ink.ink.push_back(inked ? 1 : 0);
      line.ink.top.push_back(inked ? g.top : 0);
      line.ink.bottom.push_back(inked ? g.bottom : 0);
    }
  };
  for (const Glyph& g : glyphs) {
    if (g.text == " ") {
      line.path.chars.push_back(PathChar{x + kWordGap / 2, " ", std::nullopt});
      columns(kWordGap, false, g);
      continue;
    }
    line.path.chars.push_back(PathChar{x + kGlyphColumns / 2, g.text, std::nullopt});
    columns(kGlyphColumns, true, g);
    columns(g.touches_next ? 0 : kLetterGap, false, g);
  }
  line.path.steps = x;
  line.box = TextBox{0, 0, static_cast<float>(x), 50};
  return line;
}

std::string text_of(const GreedyPath& path) {
  std::string s;
  for (const PathChar& c : path.chars) s += c.text;
  return s;
}

TEST(LetterCase, ASmallLetterAsTallAsTheCapitalsOfItsWordIsReadAsACapital) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    const char* read;
  };
  Glyph touching = tall("o");
  touching.touches_next = true;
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
      {"each word on its own", {small("a"), small("b"), kSpace, cap("I"), tall("o"), cap("N")}, "ab ION"},
      {"a small word beside capitals", {cap("I"), cap("D"), kSpace, tall("o"), small("f")}, "ID of"},
  };
  for (const Case& c : cases) {
    Line line = lay_out(c.glyphs);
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
