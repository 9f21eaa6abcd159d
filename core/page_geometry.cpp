/*
 * Picks the character boxes of a text range, sorts them from the top down and merges those that
 * overlap enough in height into one rectangle per line. Document ranges are first cut to each PDF
 * page and shifted to its own offsets, while an image counts as page 0.
 */
#include "core/page_geometry.h"

#include <algorithm>
#include <variant>

#include "core/document.h"

namespace nuvrel {

std::vector<Rect> collect_line_rects(const std::vector<CharBox>& boxes, size_t from, size_t to) {
  std::vector<Rect> selected;
  for (const CharBox& box : boxes) {
    if (box.offset < from || box.offset >= to) continue;
    // Generated characters (line breaks, spaces some producers insert) carry
    // boxes without area; they must not stretch a line.
    if (!(box.r > box.l) || !(box.t > box.b)) continue;
    selected.push_back(Rect{box.l, box.b, box.r, box.t});
  }
  // The area test above also drops NaN edges, which would break this ordering.
  std::stable_sort(selected.begin(), selected.end(), [](const Rect& a, const Rect& b) {
    if (a.t != b.t) return a.t > b.t;
    return a.l < b.l;
  });

  std::vector<Rect> lines;
  for (const Rect& box : selected) {
    // Heights 10 to 20 and 16 to 22 overlap by 4, more than half of the smaller height 6, so they
    // share a line.
    auto same_line = [&box](const Rect& line) {
      const float overlap = std::min(line.t, box.t) - std::max(line.b, box.b);
      const float smaller = std::min(line.t - line.b, box.t - box.b);
      return overlap > 0.5f * smaller;
    };
    auto line = std::find_if(lines.begin(), lines.end(), same_line);
    if (line == lines.end()) {
      lines.push_back(box);
      continue;
    }
    line->l = std::min(line->l, box.l);
    line->b = std::min(line->b, box.b);
    line->r = std::max(line->r, box.r);
    line->t = std::max(line->t, box.t);
  }
  return lines;
}

std::vector<PageRect> span_rects(const Document& document, size_t from, size_t to) {
  std::vector<PageRect> result;
  if (const auto* pdf = std::get_if<PdfContent>(&document.layout)) {
    for (size_t i = 0; i < pdf->pages.size(); ++i) {
      const PdfPage& page = pdf->pages[i];
      const size_t lo = std::max(from, page.start);
      const size_t hi = std::min(to, page.end);
      // Skipping empty overlaps here keeps the unsigned subtractions below from wrapping. For page
      // 100 to 200, range 150 to 250 becomes 50 to 100.
      if (lo >= hi) continue;
      for (const Rect& rect : collect_line_rects(page.boxes, lo - page.start, hi - page.start)) {
        result.push_back(PageRect{i, rect});
      }
    }
  } else if (const auto* image = std::get_if<ImageContent>(&document.layout)) {
    for (const Rect& rect : collect_line_rects(image->boxes, from, std::min(to, image->text.size()))) {
      result.push_back(PageRect{0, rect});
    }
  }
  return result;
}

}  // namespace nuvrel
