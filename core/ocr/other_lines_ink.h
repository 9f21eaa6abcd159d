// Ink of neighbouring lines that a line's box takes in.
#ifndef NUVREL_CORE_OCR_OTHER_LINES_INK_H_
#define NUVREL_CORE_OCR_OTHER_LINES_INK_H_

#include <cstdint>
#include <vector>

namespace nuvrel::ocr {

// Clears from `mask` (`width` x `height`, row by row, 1 for ink) the ink
// that belongs to the lines above and below: each piece of ink, its pixels
// joined by sides or corners, that crosses the top edge and ends in the
// upper half (the descenders of the line above), or crosses the bottom edge
// and begins in the lower half (the capitals and ascenders of the line
// below), in rows that hold none of the ink of the line's own letters
// (the pieces reaching into both halves). A box drawn
// round tightly set lines takes such ink in, and counted with the line's
// own it fills the gaps between words. A piece that reaches past the
// middle is the line's own, cut by its box, and so is one level with the
// line's letters (the dot of an "i" beside the tops of capitals).
void clear_other_lines_ink(std::vector<uint8_t>& mask, uint32_t width, uint32_t height);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_OTHER_LINES_INK_H_
