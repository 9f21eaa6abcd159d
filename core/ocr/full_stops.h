// Full stops the recognizer left out.
#ifndef NUVREL_CORE_OCR_FULL_STOPS_H_
#define NUVREL_CORE_OCR_FULL_STOPS_H_

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// A full stop is a speck of ink on the baseline, and the recognizer, which
// sees every line squeezed to 48 pixels, now and then reads straight over
// it: "priya.ivanova@example.com" as "priyaivanova@examplecom", an address
// the rules then miss. So where the ink of `box` holds a glyph that no
// character of `path` was read in, between two letters or digits, no
// taller than a third of the line's glyphs and about as wide as it is
// tall, standing on their baseline, a "." is put into the path there (and
// the gaps after it move up by one). So it is where such a speck stands
// clear below the arm of the glyph read just before it, which in a serif
// face reaches over it ("omar.silva", "peter.jones": the "r" and the full
// stop share their columns). Beside a mark the recognizer read, the speck
// is that mark; a speck off the baseline (the dot of a colon, a hyphen) or
// below it (a comma) is left alone, and so is any line whose baseline
// cannot be told from three glyphs.
void put_back_full_stops(GreedyPath& path, const TextBox& box, const InkColumns& ink);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_FULL_STOPS_H_
