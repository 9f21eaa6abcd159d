// The glyphs standing side by side in a run of ink columns.
#ifndef NUVREL_CORE_OCR_GLYPH_PIECES_H_
#define NUVREL_CORE_OCR_GLYPH_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// Columns `first` to `last` of `ink`, above row `rows_above` and from row
// `top`, as the glyphs that stand in them: one span of columns for each
// piece of ink there, pieces that share most of their columns taken as one
// (the dot of an i over its stem), and so are pieces that lie near each
// other (a scan breaks the arch of an "n" and leaves a pixel or two of
// paper inside it). Glyphs a face sets close can share a column or two
// without touching ("AY" in Noto Sans: the A's foot stands under the Y's
// arm) and so stand in one run of columns. Where a piece would be too small
// to measure (a speck, a lone serif) the columns are returned as one glyph.
std::vector<std::pair<int64_t, int64_t>> glyph_columns(const InkColumns& ink, int64_t first, int64_t last,
                                                       uint32_t top, size_t rows_above);

// The glyph character `i` of `path`, read over `box`, was read in where
// it shares its run of `ink` with its neighbours (`run_of` from
// runs_read_in over `runs`): in a slanted face glyphs lean into each
// other's columns without touching ("K0" in Noto Serif Italic), and a
// scan joins glyphs at their feet. The piece of ink of the run's columns,
// from its top down to row `bottom` (the run's own bottom, or a row above
// the feet), that lies nearest where it was read, with the rows and
// columns that piece spans; none where no ink lies there or a neighbour
// read in the same run lies nearest that piece too (the two touch).
std::optional<InkRun> own_piece(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                const std::vector<InkRun>& runs, const std::vector<std::optional<size_t>>& run_of,
                                size_t i, uint32_t bottom);

// The glyph of character `i`: the run it was read in where no neighbour
// was read in it too (own_run), else its own piece of that run, its whole
// height down (own_piece); none where neither tells it.
std::optional<InkRun> own_glyph(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                const std::vector<InkRun>& runs, const std::vector<std::optional<size_t>>& run_of,
                                size_t i);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_GLYPH_PIECES_H_
