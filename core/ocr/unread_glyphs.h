// Glyphs the recognizer read nothing for where they share runs of ink, or
// stand between runs, with glyphs it read.
#ifndef NUVREL_CORE_OCR_UNREAD_GLYPHS_H_
#define NUVREL_CORE_OCR_UNREAD_GLYPHS_H_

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

// Where the recognizer skips a glyph, it can place the characters after
// it a glyph late ("nadia.keller26" in Noto Sans Italic at 32 pixels, 200
// dpi, read "kel": nothing in either l's run, the l read in the e's, and
// the e, the r and the 2 in the run of the r and the 2). That is neither a
// skipped glyph between glyphs read one each nor a twin beside its like.
// Where the glyphs of neighbouring runs, as they stand above the baseline
// (glyphs a slanted face leans into each other's columns counting as the
// pieces they are), number one more than the characters read in them, the
// runs on either side each hold one character read (tall enough to
// measure, or a full stop, a comma or a hyphen), and nothing else was read
// between those two, the stretch is kept for the page to tell which glyph
// was left out and what it is (read_skipped_glyphs). At most kStretchRuns
// runs, the shortest from each run; none where nothing at all was read (a
// skipped glyph, read on its own evidence).
inline constexpr size_t kStretchRuns = 4;

// Returns those stretches of the line of `path`, read over `box`, whose
// glyphs are all tall enough to measure.
std::vector<GlyphStretch> measure_glyph_stretches(const GreedyPath& path, const TextBox& box, const InkColumns& ink);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_UNREAD_GLYPHS_H_
