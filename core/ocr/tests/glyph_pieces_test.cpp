#include "core/ocr/glyph_pieces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nuvrel::ocr {
namespace {

// The ink of a drawing, '#' for ink, row by row from the top.
InkColumns ink_of(const std::vector<std::string>& rows) {
  InkColumns ink;
  const size_t width = rows.front().size();
  ink.ink.assign(width, 0);
  ink.top.assign(width, 0);
  ink.bottom.assign(width, 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < width; ++x) {
      const bool inked = rows[y][x] == '#';
      ink.mask.push_back(inked ? 1 : 0);
      if (!inked) continue;
      if (ink.ink[x] == 0) ink.top[x] = static_cast<uint32_t>(y);
      ink.ink[x] = 1;
      ink.bottom[x] = static_cast<uint32_t>(y);
    }
  }
  ink.body = ink.ink;
  return ink;
}

// Two strokes `rows` tall leaning right by a column every `lean` rows,
// `paper` columns apart; with `spread`, the second leans the other way
// from the same top, as the two arms of an A broken at its top.
std::vector<std::string> two_strokes(size_t rows, size_t lean, size_t paper, bool spread = false) {
  constexpr size_t kThick = 3;
  const size_t width = rows / lean + 2 * kThick + paper + (spread ? rows / lean : 0) + 1;
  std::vector<std::string> drawing(rows, std::string(width, '.'));
  for (size_t y = 0; y < rows; ++y) {
    const size_t shift = (rows - 1 - y) / lean;
    const size_t second = spread ? shift + kThick + paper + (y / lean) : shift + kThick + paper;
    for (size_t k = 0; k < kThick; ++k) {
      drawing[y][shift + k] = '#';
      drawing[y][second + k] = '#';
    }
  }
  return drawing;
}

// A scan's broken glyphs leave their pieces a pixel or two apart, where
// glyphs a slanted face leans into one run of columns can stand as near:
// two strokes near each other all along are two glyphs.
TEST(GlyphColumns, StrokesStandingNearEachOtherAllAlongAreTwoGlyphs) {
  // An n whose arch a scan broke at the left: its stems below.
  std::vector<std::string> arch = {"###.######.", "###..######"};
  arch.resize(14, "###.....###");
  struct Case {
    const char* what;
    std::vector<std::string> drawing;
    size_t glyphs;
  };
  const Case cases[] = {
      {"two leaning strokes 2 columns apart", two_strokes(24, 5, 2), 2},
      {"3 columns apart", two_strokes(24, 5, 3), 2},
      {"upright, 2 columns apart", two_strokes(24, 100, 2), 2},
      {"touching: one piece of ink", two_strokes(24, 5, 0), 1},
      {"near at the top only, drawing apart (an A broken at its top)", two_strokes(24, 5, 1, true), 1},
      {"a stem and the arch beside it, near at the top only", arch, 1},
  };
  for (const Case& c : cases) {
    const InkColumns ink = ink_of(c.drawing);
    const auto last = static_cast<int64_t>(c.drawing.front().size()) - 1;
    EXPECT_EQ(glyph_columns(ink, 0, last, 0, c.drawing.size()).size(), c.glyphs) << c.what;
  }
}

}  // namespace
}  // namespace nuvrel::ocr
