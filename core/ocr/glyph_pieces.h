// The glyphs standing side by side in a run of ink columns.
#ifndef NUVREL_CORE_OCR_GLYPH_PIECES_H_
#define NUVREL_CORE_OCR_GLYPH_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_GLYPH_PIECES_H_
