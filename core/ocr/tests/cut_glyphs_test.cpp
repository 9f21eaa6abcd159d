// A box widened over the glyphs its ends cut, and when its reading is kept.
#include "core/ocr/cut_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::ocr {
namespace {

// Paper 10 rows high with dark glyphs in columns 10-15, 18-23, 26-31 and a
// rule from column 60 to the raster's right edge.
RgbRaster page() {
  constexpr uint32_t kWidth = 120, kHeight = 10;
  RgbRaster r{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 3, 230)};
  auto inked = [](uint32_t x) { return (x >= 10 && x <= 15) || (x >= 18 && x <= 23) || (x >= 26 && x <= 31) || x >= 60; };
  for (uint32_t y = 3; y < 7; ++y) {  // print leaves most of a box paper
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (!inked(x)) continue;
      for (int c = 0; c < 3; ++c) r.pixels[(size_t{y} * kWidth + x) * 3 + c] = 30;
    }
  }
  return r;
}

TEST(CutGlyphs, AnEndInsideAGlyphMovesOutToThePaperBeyondIt) {
  struct Case {
    const char* what;
    TextBox box;
    TextBox want;
    bool left, right;
  };
  const Case cases[] = {
      // The crop holds columns 10-28 (it truncates): the last glyph is cut.
      {"right end cut", {10.0f, 0, 29.4f, 10}, {10, 0, 33, 10}, false, true},
      // The unmoved end becomes the whole column the crop began at.
      {"right end cut, left end between pixels", {9.7f, 0, 29.0f, 10}, {9, 0, 33, 10}, false, true},
      {"left end cut", {20.5f, 0, 32.5f, 10}, {17, 0, 32, 10}, true, false},
      {"both ends cut", {20.5f, 0, 28.0f, 10}, {17, 0, 33, 10}, true, true},
      {"ends on paper", {9.0f, 0, 33.0f, 10}, {9.0f, 0, 33.0f, 10}, false, false},
      {"last column of a glyph is the crop's last", {10.0f, 0, 32.0f, 10}, {10.0f, 0, 32.0f, 10}, false, false},
      // Ink running on for more than the box's height is no cut glyph.
      {"inside a long rule", {75.0f, 0, 90.0f, 10}, {75.0f, 0, 90.0f, 10}, false, false},
      {"ends at the raster's edge", {100.0f, 0, 120.0f, 10}, {100.0f, 0, 120.0f, 10}, false, false},
  };
  const RgbRaster raster = page();
  for (const Case& c : cases) {
    const WidenedBox got = widen_over_cut_glyphs(raster, c.box);
    EXPECT_EQ(got.left, c.left) << c.what;
    EXPECT_EQ(got.right, c.right) << c.what;
    EXPECT_FLOAT_EQ(got.box.x0, c.want.x0) << c.what;
    EXPECT_FLOAT_EQ(got.box.x1, c.want.x1) << c.what;
    EXPECT_FLOAT_EQ(got.box.y0, c.box.y0) << c.what;
    EXPECT_FLOAT_EQ(got.box.y1, c.box.y1) << c.what;
  }
  // Paper alone: nothing told from it, nothing moves.
  const RgbRaster blank{40, 10, std::vector<uint8_t>(40 * 10 * 3, 230)};
  EXPECT_FALSE(widen_over_cut_glyphs(blank, TextBox{5, 0, 20, 10}).right);
}

// One character per byte, as the recognizer's characters of ASCII text.
OcrLine line_of(std::string_view text) {
  OcrLine line;
  line.text = text;
  for (size_t i = 0; i < text.size(); ++i) line.chars.push_back(OcrChar{i, static_cast<float>(i), static_cast<float>(i + 1)});
  return line;
}

TEST(CutGlyphs, AWiderReadingIsKeptOnlyWhereItChangesTheCutGlyphs) {
  struct Case {
    const char* read;
    const char* wider;
    bool left, right;
    bool kept;
  };
  const Case cases[] = {
      {"Johnsor", "Johnson", false, true, true},
      {"lette", "letter", false, true, true},        // the cut glyph was not read at all
      {"fo1", "for.", false, true, true},            // one character read as two
      {"ohn", "John", true, false, true},
      {"Iohn", "John", true, false, true},
      {"ohnsor", "Johnson", true, true, true},
      {"Johnsor", "Johnsor", false, true, false},    // nothing new
      {"Johnson", "Johnso", false, true, false},     // a wider crop reads no fewer
      {"lette", "letter.,", false, true, false},     // more than a glyph's worth
      {"nadia.silva40", "nadiasilva4O", false, true, false},  // a change far from the cut
      {"for file", "for fle", false, true, false},
      {"Johnsor", "Jobnson", false, true, false},
      {"ohnsor", "Johnson", false, true, false},     // the left end did not move
      {"Johnsor", "Johnson", true, false, false},    // the right end did not move
      {"Charged", "charged", true, false, false},  // a cut does not change a glyph's height
      {"lettex", "letteX", false, true, false},
      {"a", "ab", false, true, false},               // too short to keep anything
      {"", "J", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reads_only_cut_glyphs_anew(line_of(c.read), line_of(c.wider), c.left, c.right), c.kept)
        << c.read << " -> " << c.wider;
  }
  // Characters of several bytes count as one.
  OcrLine read = line_of("Mülle");
  read.chars = {{0}, {1}, {3}, {4}, {5}};
  OcrLine wider = line_of("Müller");
  wider.chars = {{0}, {1}, {3}, {4}, {5}, {6}};
  EXPECT_TRUE(reads_only_cut_glyphs_anew(read, wider, false, true));
}

}  // namespace
}  // namespace nuvrel::ocr
