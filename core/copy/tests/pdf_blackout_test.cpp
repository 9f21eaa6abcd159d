#include "core/copy/pdf_blackout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/document.h"

namespace nuvrel {
namespace {

RgbRaster white(uint32_t w, uint32_t h) { return RgbRaster{w, h, std::vector<uint8_t>(size_t{w} * h * 3, 255)}; }

bool is_black(const RgbRaster& p, uint32_t x, uint32_t y) {
  const uint8_t* px = &p.pixels[(size_t{y} * p.width + x) * 3];
  return px[0] == 0 && px[1] == 0 && px[2] == 0;
}

// The black pixels' bounding box as {x0, y0, x1, y1} (exclusive ends), and
// whether every pixel inside it is black; all zero when none is black.
struct Filled {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool solid = true;
  bool operator==(const Filled&) const = default;
};

Filled filled(const RgbRaster& p) {
  Filled f{p.width, p.height, 0, 0, true};
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      if (!is_black(p, x, y)) continue;
      f.x0 = std::min(f.x0, x);
      f.y0 = std::min(f.y0, y);
      f.x1 = std::max(f.x1, x + 1);
      f.y1 = std::max(f.y1, y + 1);
    }
  }
  if (f.x1 == 0) return Filled{};
  for (uint32_t y = f.y0; y < f.y1; ++y) {
    for (uint32_t x = f.x0; x < f.x1; ++x) f.solid = f.solid && is_black(p, x, y);
  }
  return f;
}

TEST(BlackOut, FillsFromTheFloorToTheCeilingOfTheScaledBounds) {
  // s = 200/72: a line from 10 to 20 points, widened to 9 and 21, covers
  // columns 25 to 58; rows count from the top of a 100-point page.
  const float s = 200.0f / 72.0f;
  RgbRaster picture = white(278, 278);
  black_out(picture, {Rect{9, 49, 21, 61}}, s, 100);
  const uint32_t y0 = static_cast<uint32_t>(std::floor(s * (100.0f - 61)));
  const uint32_t y1 = static_cast<uint32_t>(std::ceil(s * (100.0f - 49)));
  EXPECT_EQ(filled(picture), (Filled{25, y0, 59, y1, true}));
}

TEST(BlackOut, ClipsToThePictureAndIgnoresEmptyRectangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Rect rect;
    Filled expected;
  };
  // A 20x10 picture of a 20x10-point page at one pixel per point.
  const Case cases[] = {
      {"past every edge", Rect{-5, -5, 40, 30}, {0, 0, 20, 10, true}},
      {"past the right and bottom", Rect{15, -3, 25, 4}, {15, 6, 20, 10, true}},
      {"above the page", Rect{2, 12, 6, 20}, {}},
      {"reversed", Rect{8, 2, 4, 6}, {}},
      {"zero width", Rect{5, 2, 5, 6}, {}},
      {"not a number", Rect{nan, 2, nan, 6}, {}},
      {"huge", Rect{-1e30f, -1e30f, 1e30f, 1e30f}, {0, 0, 20, 10, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbRaster picture = white(20, 10);
    black_out(picture, {c.rect}, 1.0f, 10);
    EXPECT_EQ(filled(picture), c.expected);
    // The same pixels of a four-byte picture, as the renderer draws it.
    RgbxRaster drawn{20, 10, std::make_unique<uint8_t[]>(800), 800};
    std::fill_n(drawn.pixels.get(), 800, uint8_t{255});
    black_out(drawn, {c.rect}, 1.0f, 10);
    RgbRaster samples = white(20, 10);
    for (size_t i = 0; i < 200; ++i) std::copy_n(&drawn.pixels[4 * i], 3, &samples.pixels[3 * i]);
    EXPECT_EQ(filled(samples), c.expected);
  }
}

TEST(BlackOut, APictureSmallerThanThePageIsNeverOverrun) {
  // Rounding can leave the picture a pixel short of scale x page size.
  RgbRaster picture = white(10, 9);
  black_out(picture, {Rect{0, 0, 10, 10}}, 1.0f, 10);
  EXPECT_EQ(filled(picture), (Filled{0, 0, 10, 9, true}));
}

// A document of two pages: "ab  c" and "de", each character a 10x10 box on
// one line, the space at offset 3 without area.
Document two_pages() {
  PdfContent content;
  content.text = "ab  c\n\nde";
  PdfPage first;
  first.start = 0;
  first.end = 5;
  first.width = first.height = 100;
  first.boxes = {{0, 0, 50, 10, 60}, {1, 10, 50, 20, 60}, {2, 20, 50, 30, 60}, {3, 30, 50, 30, 50},
                 {4, 40, 50, 50, 60}};
  PdfPage second = first;
  second.start = 7;
  second.end = 9;
  second.boxes = {{0, 0, 80, 10, 90}, {1, 10, 80, 20, 90}};
  content.pages = {first, second};
  const std::string text = content.text;
  return Document{"two.pdf", text, std::move(content)};
}

void expect_rects(const std::vector<std::vector<Rect>>& rects, const std::vector<std::vector<Rect>>& expected) {
  ASSERT_EQ(rects.size(), expected.size());
  for (size_t page = 0; page < rects.size(); ++page) {
    ASSERT_EQ(rects[page].size(), expected[page].size()) << "page " << page;
    for (size_t i = 0; i < rects[page].size(); ++i) {
      const Rect& got = rects[page][i];
      const Rect& want = expected[page][i];
      EXPECT_EQ((std::array{got.l, got.b, got.r, got.t}), (std::array{want.l, want.b, want.r, want.t}));
    }
  }
}

TEST(PageRectangles, EachPageGetsItsOwnWidenedLinesOfTheSpan) {
  const Document doc = two_pages();
  struct Case {
    const char* name;
    std::vector<Span> spans;
    std::vector<std::vector<Rect>> expected;
  };
  const Case cases[] = {
      {"inside the first page", {{1, 2}}, {{Rect{9, 49, 21, 61}}, {}}},
      {"across the page break", {{4, 8}}, {{Rect{39, 49, 51, 61}}, {Rect{-1, 79, 11, 91}}}},
      {"two spans on one page", {{0, 1}, {4, 5}}, {{Rect{-1, 49, 11, 61}, Rect{39, 49, 51, 61}}, {}}},
      {"only the page separator", {{5, 7}}, {{}, {}}},
      {"only a space without area", {{3, 4}}, {{}, {}}},
      {"nothing", {}, {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_rects(page_rectangles(doc, c.spans), c.expected);
  }
}

// Characters whose boxes have no area (squashed or zero-size text) still
// leave the text layer readable, so a span over them must not leave their
// page as it was: their own boxes, widened, are blacked out instead.
TEST(PageRectangles, VisibleCharactersWithoutAreaStillMarkTheirPage) {
  PdfContent content;
  content.text = "x y\n\nzw";
  PdfPage first;
  first.start = 0;
  first.end = 3;
  first.width = first.height = 100;
  first.boxes = {{0, 10, 50, 20, 50}, {1, 20, 50, 20, 50}, {2, 25, 50, 30, 50}};
  PdfPage second = first;
  second.start = 5;
  second.end = 7;
  second.boxes = {{0, 0, 80, 10, 90}, {1, 10, 80, 10, 90}};
  content.pages = {first, second};
  const std::string text = content.text;
  const Document doc{"flat.pdf", text, std::move(content)};
  struct Case {
    const char* name;
    std::vector<Span> spans;
    std::vector<std::vector<Rect>> expected;
  };
  const Case cases[] = {
      {"squashed letters", {{0, 3}}, {{Rect{9, 49, 21, 51}, Rect{24, 49, 31, 51}}, {}}},
      {"only the squashed space", {{1, 2}}, {{}, {}}},
      // A line rectangle already covers the page; the squashed letter beside
      // it adds nothing of its own.
      {"beside a letter with area", {{5, 7}}, {{}, {Rect{-1, 79, 11, 91}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_rects(page_rectangles(doc, c.spans), c.expected);
  }
}

TEST(PageRectangles, PagesReadByOcrAlsoCoverTheirRangesEndCharacters) {
  // The same spans over the same boxes. A text layer's boxes are the glyphs'
  // own and its rectangles stay exact; where OCR read the page, the black
  // also reaches half the line's height (5) past the start of a line, and
  // from "b" on to the centre of the space read after it (25).
  struct Case {
    const char* name;
    bool ocr;
    std::vector<Span> spans;
    std::vector<std::vector<Rect>> expected;
  };
  const Case cases[] = {
      {"text layer, a line's first character", false, {{7, 8}}, {{}, {Rect{-1, 79, 11, 91}}}},
      {"OCR, a line's first character", true, {{7, 8}}, {{}, {Rect{-1, 79, 11, 91}, Rect{-6, 79, 1, 91}}}},
      {"text layer, before a space", false, {{1, 2}}, {{Rect{9, 49, 21, 61}}, {}}},
      {"OCR, before a space", true, {{1, 2}}, {{Rect{9, 49, 21, 61}, Rect{19, 49, 26, 61}}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = two_pages();
    for (PdfPage& page : std::get<PdfContent>(doc.layout).pages) page.ocr = c.ocr;
    const auto rects = page_rectangles(doc, c.spans);
    ASSERT_EQ(rects.size(), c.expected.size());
    for (size_t page = 0; page < rects.size(); ++page) EXPECT_EQ(rects[page], c.expected[page]) << "page " << page;
  }
}

}  // namespace
}  // namespace nuvrel
