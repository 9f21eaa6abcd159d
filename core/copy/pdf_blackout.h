// Where a redacted PDF page is blacked out: the rectangles of the redacted
// text on each page, and their filling on the page's picture.
#ifndef NUVREL_CORE_COPY_PDF_BLACKOUT_H_
#define NUVREL_CORE_COPY_PDF_BLACKOUT_H_

#include <vector>

#include "core/base/raster.h"
#include "core/copy/redacted_copy.h"
#include "core/page_geometry.h"

namespace nuvrel {

struct Document;

// For every page of the PDF document, in order, the line rectangles of the
// merged spans' text on it and, on a page read by OCR, the strips that carry
// them over the whole of each range's end characters (core/copy/ocr_end_strips.h),
// each widened by one point on every side. Where a span's text on a page
// yields no line rectangle although it holds characters that are not white
// space, those characters' own boxes, widened the same way, stand in, so that
// such a page is never left as it was. A span that reaches into a form
// field's value adds the field's whole widget rectangle, widened the same
// way. A page whose list is empty is left as it is.
std::vector<std::vector<Rect>> page_rectangles(const Document& document, const std::vector<Span>& merged);

// Fills `rects` (points, origin at the bottom left of a page `page_height`
// points high) black on `picture`, drawn at `scale` pixels per point. Parts
// outside the picture are dropped.
void black_out(RgbRaster& picture, const std::vector<Rect>& rects, float scale, float page_height);
void black_out(RgbxRaster& picture, const std::vector<Rect>& rects, float scale, float page_height);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_BLACKOUT_H_
