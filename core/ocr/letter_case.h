// The case of letters whose capital and small forms share one shape.
#ifndef NUVREL_CORE_OCR_LETTER_CASE_H_
#define NUVREL_CORE_OCR_LETTER_CASE_H_

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// A small "c o s u v w x z" is its capital drawn lower, and the recognizer,
// which sees every line squeezed to 48 pixels, tells the two apart by
// little more than their neighbours: in a run of capitals it often reads
// one of them small ("IosN", "sPVY" for the bank codes "IOSN", "SPVY"), and
// a rule that wants capitals then misses the whole number. So in a word of
// `path` (characters between spaces read, or between gaps of ink as wide as
// a word gap by the line's letters) whose other letters are capitals, such
// a letter is read as a capital when its ink, on the same baseline, stands
// as tall as theirs. A small letter of print stands at the face's x-height,
// at most four fifths of the capitals' height in the common faces, so the
// "s" of "URLs" stays small. Where too few of the word's own capitals can
// be measured, because they touch ("WA") or it holds one ("wDcw" for the
// bank code "WDCW"), the line's capitals are. A word with another small
// letter, or no capital, is left as read (an "l" beside capitals only is
// not another small letter: a sans face's I is read so, "QsAl" for "QSAI",
// and is told by the page's glyphs later); so is a letter whose ink runs
// into a neighbour's above their feet, unless that neighbour is read as
// such a letter too: glyphs of one width that touch ("PQww" for "PQWW" in
// a monospaced face) are measured each by its share of their run. One that
// shares its columns with a capital or a digit, as a slanted face leans
// them, or joins it only at the feet, where serifs and a scan's blur run
// together ("RxSI" for "RXSI"), is measured by its own piece of ink above
// the capitals' bottom quarter, from that piece's top to their baseline,
// where the piece reaches down that far. A small "j" in such a word
// ("KUWj") is a capital J where its ink is one stroke, with no dot standing
// apart above it, from the capitals' top down to their baseline or below
// it: a J reaches below the line in some faces, and its hook under the
// letter before it. A small "g p q y" reaches below the baseline, where
// its capital stands on it: in such a word, one whose ink, in a run of its
// own, stands on the capitals' baseline as tall as they is the capital
// ("JyQs" for "JYQS").
void read_case_by_height(GreedyPath& path, const TextBox& box, const InkColumns& ink);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_LETTER_CASE_H_
