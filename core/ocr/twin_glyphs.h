// Two like glyphs the recognizer read as one character.
#ifndef NUVREL_CORE_OCR_TWIN_GLYPHS_H_
#define NUVREL_CORE_OCR_TWIN_GLYPHS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// The recognizer merges a character read in two steps running into one,
// so two like glyphs with no blank step between them come out as one. The
// glyphs that touch only below the baseline show it: in a serif face each
// J's hook runs under the glyph before it ("VJJT" at 32 pixels is one run
// of ink, read "VJT"); in DejaVu Sans the first J's hook joins the V and
// the second J stands alone (read "VJT" again). Above the baseline the
// glyphs of a run, or of two neighbouring runs, stand apart. Where they
// number one more than the characters read there, the one nothing was read
// for is the glyph that, left out, lets the characters lie nearest the
// glyphs they were read over, in order; and where it is the like of the
// glyph beside it (one size and build, and their ink cell by cell), that
// glyph's character was read once for two. The page need not hold other
// glyphs of the character: the pair shows how it prints. Of two runs, the
// pair must straddle them (within one run, the run alone shows it), and
// each run must hold a character read (one that holds none is a skipped
// glyph, read as the page shows it).
//
// Returns those glyphs of the line of `path`, read over `box`, each with
// the character it doubles (InkGlyph::twin_of) and its place; `runs` and
// `run_of` are the line's runs of ink and where its characters were read
// (ink_runs, runs_read_in).
std::vector<InkGlyph> measure_twin_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                          const std::vector<InkRun>& runs,
                                          const std::vector<std::optional<size_t>>& run_of);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_TWIN_GLYPHS_H_
