// Where the black of a redaction must reach beyond the character boxes that
// OCR gives: text read from a picture (an image document, a scanned PDF
// page), never text with a layer of its own, whose boxes are the glyphs'.
#ifndef NUVREL_CORE_COPY_OCR_END_STRIPS_H_
#define NUVREL_CORE_COPY_OCR_END_STRIPS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/ocr/char_box.h"
#include "core/page_geometry.h"

namespace nuvrel {

// OCR gives a character the extent of a few recognition steps around where
// it was read, which need not reach the far edge of a wide glyph: with the
// line rectangles alone a sliver of a range's first or last character can
// stay visible. These strips carry the black on from each end of the range
// [from, to) on every line it touches: to the centre of a neighbouring space
// (OCR reads it in the gap; on the right, where OCR's early placing can
// leave a wide glyph's edge beyond it, halfway to the glyph beyond the
// space when that is further), halfway to the centre of a neighbouring
// character (where the gap between two glyphs lies when OCR read no space),
// or, where the line ends, half the line's height further.
//
// `text` is the text the boxes' offsets count in (OCR lines each followed by
// a line feed), `boxes` its character boxes in text order; strips are in the
// boxes' units, origin at the bottom left.
std::vector<Rect> ocr_end_strips(std::string_view text, const std::vector<CharBox>& boxes, size_t from, size_t to);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_OCR_END_STRIPS_H_
