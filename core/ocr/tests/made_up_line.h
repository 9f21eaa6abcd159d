// Lines made up glyph by glyph, with what the recognizer read in each and
// the rows its ink spans, for the stages that read the ink of a line.
#ifndef NUVREL_CORE_OCR_TESTS_MADE_UP_LINE_H_
#define NUVREL_CORE_OCR_TESTS_MADE_UP_LINE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr::testing {

// How a glyph's ink fills the rows and columns it spans: wholly, as a
// ring two pixels thick, as a ring with a block across its middle (the dot
// of a marked zero), or as an upright stroke down its middle two columns
// with a flag at the top left and a foot across the bottom (a one), a flag
// and a tail to the right (an l), or a bar across the top and the bottom
// (an I), a stroke down its middle with a dot standing three rows apart
// above it (an i or a j), or a stroke with a bar two rows thick across its
// middle from edge to edge (a plus, or a 4 whose bar reaches the next 4).
enum class Shape { kSolid, kRing, kMarkedRing, kOne, kEll, kEye, kDotted, kCross };

// One glyph: what the recognizer read there ("" for ink it read nothing
// in) and what it scored next, the rows its ink spans from the box's top,
// and its width in columns. " " is a word gap.
struct Glyph {
  std::string_view text;
  uint32_t top = 0;
  uint32_t bottom = 0;
  bool touches_next = false;
  uint32_t columns = 6;
  Shape shape = Shape::kSolid;
  std::string_view runner_up = {};
  std::string_view read_too = {};  // a second character read there, a step after `text`
  bool hairline_after = false;     // one column of paper after it, narrower than the letters' gaps
  // Where nonzero: its stem reaches this many rows below its foot and ends
  // in a bar two rows thick running left to its own first column (a J's
  // hook); with `hooks_under`, on under the glyph before to its middle.
  uint32_t hook = 0;
  bool hooks_under = false;
  // Set with no gap before the next glyph, its last column inked only above
  // the middle of its rows and the next glyph's first column only below:
  // one run of columns, two pieces of ink, as a slanted face leans them.
  bool leans_into_next = false;
};

inline constexpr uint32_t kBoxHeight = 50;

inline constexpr uint32_t kLetterGap = 2;
inline constexpr uint32_t kWordGap = 8;

// Capitals stand 30 rows on the baseline at row 39; small letters 22.
constexpr Glyph cap(std::string_view t) { return {t, 10, 39}; }
constexpr Glyph small(std::string_view t) { return {t, 18, 39}; }
inline constexpr Glyph kSpace{" "};

struct Line {
  GreedyPath path;
  TextBox box;
  InkColumns ink;
  std::vector<uint32_t> first_columns;  // where each glyph (or word gap) starts
};

// The glyphs laid out left to right, one recognizer step per column, each
// character read at its glyph's middle column.
inline Line lay_out(const std::vector<Glyph>& glyphs) {
  Line line;
  uint32_t x = 0;
  std::vector<std::vector<uint8_t>> pixels;  // column by column
  auto columns = [&](uint32_t n, bool inked, const Glyph& g) {
    for (uint32_t i = 0; i < n; ++i, ++x) {
      line.ink.ink.push_back(inked ? 1 : 0);
      line.ink.top.push_back(inked ? g.top : 0);
      line.ink.bottom.push_back(inked ? g.bottom : 0);
      std::vector<uint8_t>& column = pixels.emplace_back(kBoxHeight, 0);
      if (!inked) continue;
      const uint32_t middle = (g.top + g.bottom) / 2;
      const bool side = i < 2 || i + 2 >= n;
      const bool centre = i >= n / 2 - 1 && i <= n / 2;
      for (uint32_t y = g.top; y <= g.bottom; ++y) {
        const bool edge = side || y < g.top + 2 || y + 2 > g.bottom;
        const bool dot = centre && y + 2 >= middle && y <= middle + 2;
        const bool top = y < g.top + 6, flag = y < g.top + 8, foot = y + 6 > g.bottom;
        const bool left = i <= n / 2, right = i >= n / 2 - 1;
        switch (g.shape) {
          case Shape::kSolid: column[y] = 1; break;
          case Shape::kRing: column[y] = edge; break;
          case Shape::kMarkedRing: column[y] = edge || dot; break;
          case Shape::kOne: column[y] = centre || (flag && left) || foot; break;
          case Shape::kEll: column[y] = centre || (top && left) || (foot && right); break;
          case Shape::kEye: column[y] = centre || top || foot; break;
          case Shape::kDotted: column[y] = centre && (y < g.top + 3 || y >= g.top + 6); break;
          case Shape::kCross: column[y] = centre || y == middle || y == middle + 1; break;
        }
      }
    }
  };
  for (const Glyph& g : glyphs) {
    line.first_columns.push_back(x);
    if (g.text == " ") {
      line.path.chars.push_back(PathChar{x + kWordGap / 2, " ", std::nullopt, {}});
      columns(kWordGap, false, g);
      continue;
    }
    if (!g.text.empty()) line.path.chars.push_back(PathChar{x + g.columns / 2, g.text, std::nullopt, g.runner_up});
    if (!g.read_too.empty()) line.path.chars.push_back(PathChar{x + g.columns / 2 + 1, g.read_too, std::nullopt, {}});
    columns(g.columns, true, g);
    columns(g.touches_next || g.leans_into_next ? 0 : g.hairline_after ? 1 : kLetterGap, false, g);
  }
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (g.hook == 0) continue;
    const uint32_t from =
        g.hooks_under ? line.first_columns[i - 1] + glyphs[i - 1].columns / 2 : line.first_columns[i];
    const uint32_t middle = line.first_columns[i] + g.columns / 2;
    const uint32_t low = g.bottom + g.hook;
    auto ink_at = [&](uint32_t c, uint32_t y) {
      pixels[c][y] = 1;
      line.ink.top[c] = line.ink.ink[c] ? std::min(line.ink.top[c], y) : y;
      line.ink.bottom[c] = line.ink.ink[c] ? std::max(line.ink.bottom[c], y) : y;
      line.ink.ink[c] = 1;
    };
    for (uint32_t c = from; c <= middle; ++c) {
      ink_at(c, low - 1);
      ink_at(c, low);
    }
    for (uint32_t y = g.bottom; y <= low; ++y) {
      ink_at(middle - 1, y);
      ink_at(middle, y);
    }
  }
  for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (!g.leans_into_next) continue;
    const uint32_t middle = (g.top + g.bottom) / 2;
    auto keep_rows = [&](uint32_t c, uint32_t from, uint32_t to) {
      for (uint32_t y = 0; y < kBoxHeight; ++y) {
        if (y < from || y > to) pixels[c][y] = 0;
      }
      const auto inked = [](uint8_t v) { return v != 0; };
      const auto top = std::ranges::find_if(pixels[c], inked) - pixels[c].begin();
      const auto bottom = std::find_if(pixels[c].rbegin(), pixels[c].rend(), inked).base() - pixels[c].begin() - 1;
      line.ink.top[c] = static_cast<uint32_t>(top);
      line.ink.bottom[c] = static_cast<uint32_t>(bottom);
    };
    keep_rows(line.first_columns[i] + g.columns - 1, 0, middle - 3);
    keep_rows(line.first_columns[i + 1], middle + 2, kBoxHeight - 1);
  }
  line.ink.letter_gap = kLetterGap;
  line.path.steps = x;
  line.box = TextBox{0, 0, static_cast<float>(x), static_cast<float>(kBoxHeight)};
  line.ink.mask.resize(size_t{x} * kBoxHeight);
  for (uint32_t c = 0; c < x; ++c) {
    for (uint32_t y = 0; y < kBoxHeight; ++y) line.ink.mask[size_t{y} * x + c] = pixels[c][y];
  }
  return line;
}

inline std::string text_of(const GreedyPath& path) {
  std::string s;
  for (const PathChar& c : path.chars) s += c.text;
  return s;
}

// Reads a page of made-up lines: `measure(line)` fills each line's
// Reading, `read(readings)` reads the page and returns the indices of the
// lines it changed (into `changed` where given); returns what each line
// then reads.
template <class Measure, class Read>
std::vector<std::string> read_made_up_page(const std::vector<std::vector<Glyph>>& page, Measure measure, Read read,
                                           std::vector<size_t>* changed = nullptr) {
  std::vector<Reading> readings;
  std::vector<Reading*> pointers;
  readings.reserve(page.size());
  for (const auto& glyphs : page) {
    const Line line = lay_out(glyphs);
    Reading& r = readings.emplace_back();
    r.path = line.path;
    measure(line, r);
    pointers.push_back(&r);
  }
  std::vector<size_t> indices = read(std::span<Reading* const>(pointers));
  if (changed != nullptr) *changed = indices;
  std::vector<std::string> texts;
  for (const Reading& r : readings) texts.push_back(text_of(r.path));
  return texts;
}

// A line read first on a page with the rest of its lines, and what it must
// then read.
struct FirstLineCase {
  const char* what;
  std::vector<Glyph> line;
  std::vector<std::vector<Glyph>> rest_of_page;
  const char* read;
};

// Reads the page of each case with `read_page` (lines to what each then
// reads) and expects what its first line reads.
template <class ReadPage>
void expect_first_lines(std::span<const FirstLineCase> cases, ReadPage read_page) {
  for (const FirstLineCase& c : cases) {
    std::vector<std::vector<Glyph>> lines = c.rest_of_page;
    lines.insert(lines.begin(), c.line);
    EXPECT_EQ(read_page(lines).front(), c.read) << c.what;
  }
}

}  // namespace nuvrel::ocr::testing

#endif  // NUVREL_CORE_OCR_TESTS_MADE_UP_LINE_H_
