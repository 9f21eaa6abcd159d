// Full stops and hyphens the recognizer left out.
#ifndef NUVREL_CORE_OCR_LEFT_OUT_MARKS_H_
#define NUVREL_CORE_OCR_LEFT_OUT_MARKS_H_

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// A full stop is a speck of ink on the baseline, and the recognizer, which
// sees every line squeezed to 48 pixels, now and then reads straight over
// it: "priya.ivanova@example.com" as "priyaivanova@examplecom", an address
// the rules then miss. So where the ink of `box` holds a glyph that no
// character of `path` was read in, between two letters or digits, no
// taller than two fifths of the line's glyphs and about as wide as it is
// tall, standing on their baseline, a "." is put into the path there (and
// the gaps after it move up by one). So it is where such a speck stands
// clear below the arm of the glyph read just before it, which in a serif
// face reaches over it ("omar.silva", "peter.jones": the "r" and the full
// stop share their columns), and where it lies inside a run of glyphs,
// clear of their ink for its own height above and below and for half its
// height (two columns at least) either side: in a slanted face the glyph
// after a full stop can hook back under it ("victor.ferrari" in an italic
// face, whose f does). There it must be at least 0.15 of the glyphs'
// height, as a slanted face's hairlines break into smaller bits, and a
// scan breaks a glyph's thin end off by a column or so; and never between
// two digits, which hook under no full stop, where such a speck is the
// broken foot of a slanted digit ("7.946").
// Beside a mark the recognizer read, the speck is that mark; a speck below
// the baseline (a comma) is left alone, and so is any line whose baseline
// cannot be told from three glyphs.
//
// A hyphen is read over the same way where it joins the glyph beside it
// ("172-53-4786" read "172-534786": ink_runs cuts its bar off that glyph),
// so a bar in a run of its own that nothing was read in, between two
// letters or digits, thin, at least 1.6 times as wide as tall, and standing above the
// baseline by 15 to 60 % of the line's glyph height, is put in as a "-".
// Such a bar read as a "." is read as a "-" ("765.4840" in small type).
void put_back_left_out_marks(GreedyPath& path, const TextBox& box, const InkColumns& ink);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_LEFT_OUT_MARKS_H_
