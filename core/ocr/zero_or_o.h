// Telling a zero from a capital O by the ink, against the zeros of the page.
#ifndef NUVREL_CORE_OCR_ZERO_OR_O_H_
#define NUVREL_CORE_OCR_ZERO_OR_O_H_

#include <cstddef>
#include <span>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The characters of `path`, read over `box`, that were read as "0", "O" or "o"
// and stand in a run of ink of their own tall enough to measure, or in a
// piece of ink of their own in a run they share (a slanted face leans the
// K of "SK0O" over the foot of the O): their width, height, whether ink
// crosses their middle, and what their neighbours in the word are.
std::vector<RoundGlyph> measure_round_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink);

// A zero and a capital O differ by a mark or by their width, and the
// recognizer, which reads by shape and little by context, reads the O of a
// bank code ("X0LH", "PRI0") as the zero of the digits around it, and the
// IBAN rule then misses the whole number; now and then it reads a zero
// beside capitals as an O ("SW1A OAA"). How the page prints a zero shows
// in the zeros it reads among digits: a monospaced face marks the middle
// of its zero with a dot or a slash, where its O is empty; a proportional
// face leaves both empty, but its O is a third or more wider than its
// zero. So, measured against the page's zeros of its size:
// - a "0" read beside capitals only is read "O" where its ink is unlike
//   them in the way an O is: empty where they are marked, or empty and far
//   wider where they are not;
// - an "O" read beside capitals or digits only is read "0" where it
//   carries their mark. (An empty one as narrow as empty zeros is left an
//   O: a monospaced face with an unmarked zero draws its O as narrow.)
// Zeros read side by side between capitals ("00WY" for "OOWY") are each
// judged as a zero beside capitals, and are not taken for the page's
// zeros.
// In a word of letters the recognizer reads the O of a name ("0kafor") and
// now and then a small o ("Mate0") as a zero too. There:
// - a "0" as tall as the page's zeros is read "O" by the same ink test;
//   one as narrow as empty zeros stays a zero ("user0");
// - a "0" that stands as low as the small letters of its line, with an
//   empty middle, is read "o" where the recognizer scored an "o" next and
//   the page prints no zero that low; a zero reaches the cap height;
// - one as tall as the small letters is never read as a capital.
// The recognizer also reads a zero among letters as a letter ("usero",
// "userO", "abcodef"), and the capital O of a name as a small one in some
// monospaced faces ("okafor"). So, in a word of letters:
// - an "o" standing above the small letters of its line, or an "O", is
//   judged by the same ink test as a zero there: "0" where it carries the
//   page's mark, "O" where it is empty and the page marks its zeros or it
//   is far wider than empty ones; one as narrow as empty zeros is read "0"
//   only where the recognizer scored a zero next;
// - an "o" as tall as the small letters stays.
// An "o" standing as tall beside a digit ("ferrari7o") is judged by the
// same ink test, and one as narrow as empty zeros is a zero there.
// An apostrophe before a letter counts as a letter ("0'Neil"), and an "o"
// beside a zero may be the first of two zeros ("admino0").
// Where the page's zeros disagree on their middle (a bold face's plain
// zero, its strokes a third of its width, measures marked on one scan and
// empty or unclear on another), a "0" is still read "O" where it is empty
// and far wider than they all are ("B0QM" in a scan of DejaVu Serif Bold).
// Where they are too few, or the glyph is unclear, the reading stands; a
// zero beside a digit ("GB05") is never read as a letter. Returns the
// indices of the readings it changed.
std::vector<size_t> read_zero_or_o_by_shape(std::span<Reading* const> page);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_ZERO_OR_O_H_
