// Turning byte ranges of a document's text into rectangles on its pages.
#ifndef NUVREL_CORE_PAGE_GEOMETRY_H_
#define NUVREL_CORE_PAGE_GEOMETRY_H_

#include <cstddef>
#include <vector>

#include "core/ocr/char_box.h"

namespace nuvrel {

struct Document;

// Page units with the origin at the bottom left (PDF: points; image: pixels).
struct Rect {
  float l = 0, b = 0, r = 0, t = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct PageRect {
  size_t page = 0;  // 0-based
  Rect rect;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

// One rectangle per text line covering the boxes whose offsets lie in [from, to).
std::vector<Rect> collect_line_rects(const std::vector<CharBox>& boxes, size_t from, size_t to);

// The rectangles of the text range [from, to) on the document's pages.
std::vector<PageRect> span_rects(const Document& document, size_t from, size_t to);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PAGE_GEOMETRY_H_
