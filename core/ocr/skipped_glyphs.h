// Glyphs the recognizer read nothing for, read by the page's own.
#ifndef NUVREL_CORE_OCR_SKIPPED_GLYPHS_H_
#define NUVREL_CORE_OCR_SKIPPED_GLYPHS_H_

#include <cstddef>
#include <span>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The glyphs of the line of `path`, read over `box`, that stand in a run of
// ink of their own tall enough to measure: those read as one character,
// and those the recognizer read nothing for between glyphs that were each
// read as one. A glyph read as one character that a thin join splits
// carries its two parts (InkGlyph::halves). Also the glyphs nothing was
// read for beside their like, whose character was read once for both
// (measure_twin_glyphs).
std::vector<InkGlyph> measure_ink_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink);

// The recognizer reads a line in steps and merges a character read in two
// steps running into one: two like glyphs with too little paper between
// them for a blank step ("IILU" read "ILU") come out as one. It also drops
// a mark it finds unlikely where it stands ("(332)" read "332)"). The ink
// still shows the glyph, and the page shows how it prints each character.
// So a glyph in a run of its own that nothing was read for, between glyphs
// read one each, is read as the character whose glyphs on the page (of its
// size and build) its ink matches, cell by cell, where it matches those of
// no other character nearly as well. Where the page holds too few glyphs of
// that character, or prints it mostly at another size (the glyph may be a
// part of one: the last stroke of an italic m standing apart), the line
// stands as read. More ways the ink shows what the recognizer missed:
// - a character read once in a run that a thin join near its middle splits
//   into two glyphs, each clearly its like ("4440" read "440" where the bar
//   of a serif 4 reaches the next 4), is read twice;
// - a glyph nothing was read for beside its like, the two apart only above
//   the baseline ("VJJT" read "VJT": each J's hook runs under the glyph
//   before), is read as its like's character (measure_twin_glyphs);
// - a glyph left out of a stretch of runs that hold one glyph more than
//   characters read (measure_glyph_stretches in Reading::glyph_stretches),
//   where a character of the stretch was read over a glyph the page shows
//   to be another, is a run nothing was read in that, taken out, leaves no
//   other glyph of the stretch shown by the page to be other than read over
//   it, and those beside it shown to be what was read; it is read where the
//   page shows it clearly to be a letter or a digit that the page prints
//   mostly at its size, and the glyphs on either side of the stretch are
//   shown to be what was read there ("nadia.keller26" read "kel": nothing
//   in either l's run, the characters after read a glyph late). Only where
//   nothing else was found there;
// - a character read in the glyph beside the skipped one, whose own glyph
//   the page clearly shows to be another, while the skipped glyph is
//   clearly that character ("(477)" read "(477": the second 7 read where
//   the ")" stands), is moved into the skipped glyph, and its glyph read as
//   the page shows it.
// Two skipped glyphs side by side are read so together, or not at all
// ("(335)" read "35)": a 3 read where the "(" stands, nothing in either
// 3's glyph). And of two strokes (ones, l's, I's) read in one glyph
// ("rep1ly" for "reply"), only the one the page shows the glyph clearly to
// be is kept; not where the glyph holds two strokes side by side (two l's
// a slanted face leans into one run of columns).
// Returns the indices of the readings it changed.
std::vector<size_t> read_skipped_glyphs(std::span<Reading* const> page);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_SKIPPED_GLYPHS_H_
