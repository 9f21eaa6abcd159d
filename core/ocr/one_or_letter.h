// Telling a one from an l or an I by the ink, against the page's own.
#ifndef NUVREL_CORE_OCR_ONE_OR_LETTER_H_
#define NUVREL_CORE_OCR_ONE_OR_LETTER_H_

#include <cstddef>
#include <span>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The characters of `path`, read over `box`, that were read as "1", "l" or
// "I" and stand in a run of ink of their own tall enough to measure: their
// size, their ink on a grid, and what their neighbours in the word are.
std::vector<StrokeGlyph> measure_stroke_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink);

// A one, a small l and a capital I are each an upright stroke, told apart
// by a flag, a foot or a tail a few pixels wide, and the recognizer reads
// one for another where the context misleads it: "+l (616)" and
// "keller3l@" for a printed "+1" and "keller31@", "JCA1" for the bank code
// "JCAI". The page shows how it prints each: its ones among digits, its
// l's among small letters and its I's among capitals. So
// - an "l" or "I" read beside no letter (digits and marks) is read "1",
// - a "1" or "l" read beside capitals only, or with the ones, l's and I's
//   beside it between capitals only ("ON11" for the bank code "ONII"), is
//   read "I",
// - a "1" read beside small letters only is read "l" ("1ook" in
//   Liberation Mono, whose l and one differ by the one's flag),
// - an "l" that, with the ones, l's and I's beside it, stands between small
//   letters and something other than a letter is read "1" ("ruizll@" for
//   the address "ruiz11@": the recognizer carries the letters on),
// where its ink matches the page's glyphs of the new reading (of its size
// and proportions) far better than those of its own, cell by cell on a
// grid. A page of bank codes may print no I but the one read "1": there
// the page's glyphs of its own reading still show what those look like,
// and a glyph lying far outside them (three times further than any of them
// lies from the rest) takes the new reading where the recognizer itself
// scored it next. A sans face prints its l and its I as one bar, the l
// taller: an "l" read beside capitals, or with the strokes beside it
// between capitals only, that stands no taller than the capitals of its
// line, where most of the page's l's of its height stand taller and the
// recognizer scored an I next, is read "I". An "l" or a "1" between
// capitals whose ink is that of a stroke of its run read "I" there, or
// taken for one, is read "I" too ("HYll", "HYIl" and "HYI1" for the bank
// code "HYII": the recognizer scored an I next for one of the two, or
// read it so). Where the page shows too little, the reading stands.
// Returns the indices of the readings it changed.
std::vector<size_t> read_one_or_letter_by_shape(std::span<Reading* const> page);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_ONE_OR_LETTER_H_
