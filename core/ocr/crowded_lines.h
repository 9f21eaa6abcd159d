// Letters that a crowded line's reading lost and a stretched read finds.
#ifndef NUVREL_CORE_OCR_CROWDED_LINES_H_
#define NUVREL_CORE_OCR_CROWDED_LINES_H_

#include <cstddef>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The recognizer reads a line in steps of a fixed width and merges a
// character read in neighbouring steps into one: two like glyphs come out
// twice only with a blank step between them. Where a face sets its glyphs
// less than two steps apart, a double letter runs into one ("coffee" read
// "coffe" in Noto Sans Italic at 28 pixels, 1.7 steps a glyph; "letter",
// "Tallinn" and "committee" alike in narrow italic faces), and a narrow
// glyph between two others is lost ("fle", "kndly", "amara.siva" for
// "amara.silva"); read stretched, the same line reads them. A line is
// crowded where it holds at least kCrowded characters a step, spaces
// aside: on letter pages in upright faces nine lines in ten hold fewer,
// narrow italic lines 0.45 to 0.57.
inline constexpr float kCrowded = 0.45f;
// The crowded line's second read is stretched this much more than its
// first.
inline constexpr float kCrowdedStretch = 1.3f;

// Whether `path` is crowded.
bool crowded(const GreedyPath& path);

// Puts into `path`, read over `box`, the letters and digits that
// `stretched`, the same box read stretched, reads and `path` does not,
// the two readings aligned character by character (fewest edits, spaces
// aside) and the two characters on either side of each read alike in both
// (elsewhere the recognizer is unsure, and the first read's characters are
// the ones the line's other measures were made for). Each is put in
// - where it doubles the like character beside it, the two read with no
//   space between, and `path` reads that character once between other
//   characters ("coffe" read stretched "coffee"); or
// - where it is a letter beside a letter of its word, or a digit beside a
//   digit (an o beside a digit counts as both, as its glyph may be a
//   zero), and it is not a stroke beside a stroke, nor a stroke, i, j or r
//   beside an m: a stretched read can read one stroke twice ("rep1y" read
//   "rep1ly") and the arches of an m apart ("payiment"). Where a like
//   character stands beside it, a digit in its number is put in, a letter
//   is not (a stretched read can read a letter three times); across a
//   space the readings do not say which word lost it, unless the path
//   reads that space after the like character ("Mail i.ruiz" read
//   stretched "Mail li.ruiz": the path's l ends "Mail").
// Each is placed where `stretched` read it, between the characters of
// `path` beside it; the path's one of a double is placed anew too, as it
// may stand over either glyph. Word gaps after the place move with the
// characters after it. Returns how many it put in.
size_t put_in_lost_letters(GreedyPath& path, const TextBox& box, const GreedyPath& stretched);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_CROWDED_LINES_H_
