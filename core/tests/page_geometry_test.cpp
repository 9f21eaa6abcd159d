#include "core/page_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document.h"

namespace nuvrel {

void PrintTo(const Rect& r, std::ostream* os) { *os << "{l=" << r.l << " b=" << r.b << " r=" << r.r << " t=" << r.t << "}"; }

namespace {

// Boxes of "Ann Lee" on one line (offsets 0..6, the space at 3 with a box of
// its own) and "Bob" on the line below (offsets 8..10), listed lower line
// first so that the order of the result cannot come from the input order.
std::vector<CharBox> two_lines() {
  return {
      {8, 10, 50, 18, 60}, {9, 18, 50, 26, 60}, {10, 26, 50, 34, 60},                          // Bob
      {0, 10, 80, 18, 92}, {1, 18, 81, 26, 90}, {2, 26, 80, 34, 91}, {3, 34, 80, 40, 90},   // Ann + space
      {4, 60, 80, 68, 92}, {5, 68, 80, 76, 90}, {6, 76, 79, 84, 90},                           // Lee
  };
}

struct LineCase {
  const char* name;
  std::vector<CharBox> boxes;
  size_t from, to;
  std::vector<Rect> expected;
};

TEST(CollectLineRects, MergesBoxesIntoOneRectanglePerLine) {
  const std::vector<LineCase> cases = {
      {"range covering no box", two_lines(), 20, 30, {}},
      {"empty range", two_lines(), 4, 4, {}},
      {"reversed range", two_lines(), 6, 2, {}},
      {"two words on one line span the gap", two_lines(), 0, 7, {{10, 79, 84, 92}}},
      {"range end is exclusive", two_lines(), 0, 4, {{10, 80, 40, 92}}},
      {"two lines, upper first", two_lines(), 4, 11, {{60, 79, 84, 92}, {10, 50, 34, 60}}},
      {"boxes without area are dropped",
       {{0, 5, 5, 5, 10}, {1, 5, 5, 9, 5}, {2, 7, 5, 3, 10}, {3, 5, 10, 5, 5}},
       0,
       10,
       {}},
      {"zero-area line break between lines adds nothing",
       {{0, 0, 50, 10, 60}, {1, 10, 0, 10, 60}, {2, 0, 0, 10, 10}},
       0,
       3,
       {{0, 50, 10, 60}, {0, 0, 10, 10}}},
      // A superscript 4 high whose overlap with the line (2) is exactly half
      // its height stays apart; a hair more overlap joins it to the line.
      {"superscript overlapping by half stays apart",
       {{0, 0, 10, 10, 20}, {1, 10, 18, 13, 22}},
       0,
       2,
       {{10, 18, 13, 22}, {0, 10, 10, 20}}},
      {"superscript overlapping by more than half joins the line",
       {{0, 0, 10, 10, 20}, {1, 10, 17.9f, 13, 22}},
       0,
       2,
       {{0, 10, 13, 22}}},
      // The third box overlaps the first line only once that line has grown
      // by the second: lines are tested with their current extent.
      {"a line is tested with its grown extent",
       {{0, 0, 10, 10, 20}, {1, 10, 4, 20, 16}, {2, 20, 0, 30, 9}},
       0,
       3,
       {{0, 0, 30, 20}}},
      // The third box qualifies for both lines and joins the older one.
      {"the oldest qualifying line takes a box",
       {{0, 0, 10, 10, 20}, {1, 20, 0, 30, 12}, {2, 40, 9.5f, 50, 11.5f}},
       0,
       3,
       {{0, 9.5f, 50, 20}, {20, 0, 30, 12}}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(collect_line_rects(c.boxes, c.from, c.to), c.expected) << c.name;
  }
}

Document pdf_document() {
  // Page 0 holds "Ann\n" at bytes 0..3 and page 1 "Bob" at 5..8 (two line
  // feeds between pages, without boxes). Offsets of boxes count from the page.
  PdfContent pdf;
  pdf.text = "Ann\n\n\nBob";
  PdfPage p0;
  p0.start = 0;
  p0.end = 4;
  p0.boxes = {{0, 10, 700, 18, 712}, {1, 18, 700, 26, 712}, {2, 26, 700, 34, 712}, {3, 34, 700, 34, 700}};
  PdfPage p1;
  p1.start = 6;
  p1.end = 9;
  p1.boxes = {{0, 10, 700, 18, 712}, {1, 18, 700, 26, 712}, {2, 26, 700, 34, 712}};
  pdf.pages = {p0, p1};
  return Document{"x.pdf", pdf.text, pdf};
}

struct PageCase {
  const char* name;
  size_t from, to;
  std::vector<std::pair<size_t, Rect>> expected;
};

TEST(SpanRects, PdfRangesAreCutPerPageInPageOrder) {
  const Document doc = pdf_document();
  const std::vector<PageCase> cases = {
      {"range crossing the page break", 1, 8, {{0, {18, 700, 34, 712}}, {1, {10, 700, 26, 712}}}},
      {"range ending exactly at a page's start", 0, 6, {{0, {10, 700, 34, 712}}}},
      {"range within the line feeds between pages", 4, 6, {}},
      {"range past the end of the text", 7, 100, {{1, {18, 700, 34, 712}}}},
  };
  for (const PageCase& c : cases) {
    const std::vector<PageRect> got = span_rects(doc, c.from, c.to);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].page, c.expected[i].first) << c.name;
      EXPECT_EQ(got[i].rect, c.expected[i].second) << c.name;
    }
  }
}

TEST(SpanRects, ImageRangesStopAtTheEndOfTheText) {
  ImageContent image;
  image.text = "AB\n";
  // A stray box beyond the text must never be reached by a range that runs past it.
  image.boxes = {{0, 0, 10, 5, 20}, {1, 5, 10, 10, 20}, {3, 50, 50, 60, 60}};
  const Document doc{"x.png", image.text, image};
  const std::vector<PageRect> got = span_rects(doc, 1, 10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].page, 0u);
  EXPECT_EQ(got[0].rect, (Rect{5, 10, 10, 20}));
}

TEST(SpanRects, DocumentsWithoutPagesHaveNoRectangles) {
  const Document plain{"x.txt", "Ann Lee", PlainText{"Ann Lee"}};
  EXPECT_TRUE(span_rects(plain, 0, 7).empty());
  DocxContent docx;
  docx.text = "Ann Lee";
  const Document word{"x.docx", "Ann Lee", docx};
  EXPECT_TRUE(span_rects(word, 0, 7).empty());
}

}  // namespace
}  // namespace nuvrel
