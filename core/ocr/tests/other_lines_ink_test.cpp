// Ink of the lines above and below, taken in by a line's box.
#include "core/ocr/other_lines_ink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvrel::ocr {
namespace {

// A mask drawn row by row: '#' ink, anything else paper.
struct Drawn {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> mask;
};

Drawn draw(const std::vector<std::string>& rows) {
  Drawn d{static_cast<uint32_t>(rows.front().size()), static_cast<uint32_t>(rows.size()), {}};
  for (const std::string& row : rows) {
    for (char c : row) d.mask.push_back(c == '#' ? 1 : 0);
  }
  return d;
}

TEST(OtherLinesInk, InkCrossingAnEdgeThatStaysInItsHalfIsCleared) {
  struct Case {
    const char* what;
    std::vector<std::string> box;
    std::vector<std::string> kept;
  };
  // Eight rows: the upper half is rows 0-3, the lower rows 4-7.
  const Case cases[] = {
      {"a descender of the line above and a capital of the line below",
       {"..#.....", "..#.....", ".....#..", "....###.", "....###.", "........", ".#......", ".#......"},
       {"........", "........", ".....#..", "....###.", "....###.", "........", "........", "........"}},
      {"the line's own glyph, its top cut by the box",
       {".#......", ".#......", ".#......", ".#......", ".#......", "........", "........", "........"},
       {".#......", ".#......", ".#......", ".#......", ".#......", "........", "........", "........"}},
      {"its own descender, its foot cut by the box",
       {"........", "........", "........", ".##.....", ".##.....", ".#......", ".#......", ".#......"},
       {"........", "........", "........", ".##.....", ".##.....", ".#......", ".#......", ".#......"}},
      {"a piece ending on the last row of the upper half",
       {"#.......", "#.......", "#.......", "#.......", "........", "........", "........", "........"},
       {"........", "........", "........", "........", "........", "........", "........", "........"}},
      {"a piece beginning on the first row of the lower half",
       {"........", "........", "........", "........", "......#.", "......#.", "......#.", "......#."},
       {"........", "........", "........", "........", "........", "........", "........", "........"}},
      {"a descender from above touching a letter at a corner is one piece with it",
       {"...#....", "...#....", "....#...", ".....##.", ".....##.", "........", "........", "........"},
       {"...#....", "...#....", "....#...", ".....##.", ".....##.", "........", "........", "........"}},
      {"a dot cut by the top edge, level with the tops of the line's capitals",
       {"..#..#..", ".....#..", "..#..#..", "..#..#..", "..#..###", "........", "........", "........"},
       {"..#..#..", ".....#..", "..#..#..", "..#..#..", "..#..###", "........", "........", "........"}},
      {"ink near an edge that does not cross it stays",
       {"........", "..#.....", "........", "..###...", "..###...", "........", ".....#..", "........"},
       {"........", "..#.....", "........", "..###...", "..###...", "........", ".....#..", "........"}},
  };
  for (const Case& c : cases) {
    Drawn d = draw(c.box);
    clear_other_lines_ink(d.mask, d.width, d.height);
    EXPECT_EQ(d.mask, draw(c.kept).mask) << c.what;
  }
}

TEST(OtherLinesInk, AMaskOfTheWrongSizeOrOneRowIsLeftAlone) {
  std::vector<uint8_t> one_row = {1, 1, 0, 1};
  clear_other_lines_ink(one_row, 4, 1);
  EXPECT_EQ(one_row, (std::vector<uint8_t>{1, 1, 0, 1}));
  std::vector<uint8_t> short_mask = {1, 1, 1};
  clear_other_lines_ink(short_mask, 2, 2);
  EXPECT_EQ(short_mask, (std::vector<uint8_t>{1, 1, 1}));
}

}  // namespace
}  // namespace nuvrel::ocr
