// Double letters that a crowded line's reading ran into one.
#ifndef NUVREL_CORE_OCR_DOUBLED_LETTERS_H_
#define NUVREL_CORE_OCR_DOUBLED_LETTERS_H_

#include <cstddef>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The recognizer reads a line in steps of a fixed width and merges a
// character read in neighbouring steps into one: two like glyphs come out
// twice only with a blank step between them. Where a face sets its glyphs
// less than two steps apart, a double letter runs into one ("coffee" read
// "coffe" in Noto Sans Italic at 28 pixels, 1.7 steps a glyph; "letter",
// "Tallinn" and "committee" alike in narrow italic faces); read stretched,
// the same line reads it twice. A line is crowded where it holds at least
// kCrowded characters a step, spaces aside: on letter pages in upright
// faces nine lines in ten hold fewer, narrow italic lines 0.45 to 0.57.
inline constexpr float kCrowded = 0.45f;
// The crowded line's second read is stretched this much more than its
// first.
inline constexpr float kCrowdedStretch = 1.3f;

// Whether `path` is crowded.
bool crowded(const GreedyPath& path);

// Puts into `path`, read over `box`, each letter or digit that `stretched`,
// the same box read stretched, reads twice in a row where `path` reads it
// once between other characters, placed where `stretched` read the two;
// only where that is all the two readings differ in, spaces aside (a
// stretched read can differ in a space, or in a character where the
// recognizer is unsure, and the first read's are the ones the line's other
// measures were made for). Word gaps after the first of the two move with
// the characters after it. Returns how many it put in.
size_t put_in_doubled_letters(GreedyPath& path, const TextBox& box, const GreedyPath& stretched);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_DOUBLED_LETTERS_H_
