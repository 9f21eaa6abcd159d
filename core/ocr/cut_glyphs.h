// A line's box widened over the glyphs its ends cut through, and when the
// reading of the widened box is kept.
#ifndef NUVREL_CORE_OCR_CUT_GLYPHS_H_
#define NUVREL_CORE_OCR_CUT_GLYPHS_H_

#include "core/ocr/ocr_pipeline.h"
#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

struct WidenedBox {
  TextBox box;
  bool left = false;   // its left end moved out
  bool right = false;  // its right end moved out
};

// The detector's map of where text lies fades at the outer edge of a
// line's first and last strokes, so a box can end a pixel or two inside
// its last glyph: cut there, the right stem of a final "n" is lost and the
// recognizer reads "r" ("Johnsor"). Where ink in the box's rows runs on
// across either end of `box` (the columns its crop holds), that end is
// moved out to the first column of paper beyond, which the crop then holds
// too. Where no paper comes within the box's height (a glyph is no wider),
// ink that runs on is more than a cut glyph and the end stays; so does
// every end without ink, and a box whose ink cannot be told from paper.
WidenedBox widen_over_cut_glyphs(const RgbRaster& raster, const TextBox& box);

// Whether `wider`, the line read again from its box widened at the ends
// `left` and `right`, replaces `read`. The recognizer weighs the whole
// line at once, so a crop a few pixels wider can change characters far
// from the cut glyph ("nadia.silva40@" losing its full stop); the wider
// reading is kept only where it differs from the first in the cut glyphs
// alone: at each moved end, the first reading's outermost character may
// become one or two, though not the same letter in the other case, and
// everything between is read alike, spaces too.
bool reads_only_cut_glyphs_anew(const OcrLine& read, const OcrLine& wider, bool left, bool right);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_CUT_GLYPHS_H_
