// The glyphs of a line as the ink shows them: runs of ink columns.
#ifndef NUVREL_CORE_OCR_INK_RUNS_H_
#define NUVREL_CORE_OCR_INK_RUNS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// A run of ink columns with ink-free columns (or the box's edge) on either
// side: one glyph, or several that touch; a hyphen joined to the glyph
// beside it is a run of its own (ink_runs). Columns are indices into
// InkColumns::ink; rows are counted from the box's top.
struct InkRun {
  int64_t first = 0;
  int64_t last = 0;
  uint32_t top = 0;
  uint32_t bottom = 0;
  uint32_t width() const { return static_cast<uint32_t>(last - first + 1); }
  uint32_t height() const { return bottom - top + 1; }
  // Its middle column, as an x of the ink's own (column c covers [c, c + 1)).
  float middle() const { return static_cast<float>(first + last + 1) / 2.0f; }
};

// The runs of `ink`, left to right, the bar of a hyphen that joins a glyph
// cut off it; none when its rows were not measured (InkColumns::top
// empty).
std::vector<InkRun> ink_runs(const InkColumns& ink);

// What was read at a place, as far as the glyph it belongs to goes: a
// letter or a digit is no speck; a full stop or a comma is one.
enum class ReadThere { kOther, kLetterOrDigit, kStopOrComma };

// The run of `ink`'s columns `first` to `last` (first <= last), each of
// which holds ink, its rows taken from theirs: a run of ink_runs, or a part
// of one.
InkRun run_over(const InkColumns& ink, int64_t first, int64_t last);

// The index into `runs` of the run holding raster x `x` (column c covers
// [c, c + 1)); else, of the runs on either side of the gap it lies in whose
// ink lies within `reach` of it, the one whose middle lies nearer (the
// left one where both do). Where one of the two is no more than a third as
// tall as the other, a letter or a digit read there is the taller's, and a
// full stop or a comma the speck's.
std::optional<size_t> run_at(const std::vector<InkRun>& runs, const InkColumns& ink, float x, float reach,
                             ReadThere read = ReadThere::kOther);

// Where each character of `path`, read over `box`, was read: the index
// into `runs` of the run within a step of its centre (run_at); none for a
// space, or where no ink lies that near.
std::vector<std::optional<size_t>> runs_read_in(const GreedyPath& path, const TextBox& box,
                                                const std::vector<InkRun>& runs, const InkColumns& ink);

// Where character `i` of `path`, read over `box`, was read: the middle of
// its step, an x of the raster. The path must have steps.
inline float read_x(const GreedyPath& path, const TextBox& box, size_t i) {
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  return box.x0 + (static_cast<float>(path.chars[i].step) + 0.5f) * step;
}

// For each gap candidate of `path`, read over `box`, whose two characters
// were read in neighbouring runs of `ink`, each the only one read in its
// run and read within half a step of its ink: the ink-free columns between
// those runs (GapCandidate::run_gap).
void measure_run_gaps(GreedyPath& path, const TextBox& box, const InkColumns& ink);

// The run character `i` was read in (`run_of` from runs_read_in), unless
// a character beside it was read in the same run: glyphs that touch, which
// cannot be measured apart.
std::optional<size_t> own_run(const std::vector<std::optional<size_t>>& run_of, size_t i);

// The median height of the glyphs of `path`'s characters that are among
// `letters` (single characters), in runs of their own (`run_of` from
// runs_read_in); 0 where fewer than two could be measured.
uint32_t median_height_of(const GreedyPath& path, std::string_view letters, const std::vector<InkRun>& runs,
                          const std::vector<std::optional<size_t>>& run_of);

// The ink of `run` on a grid (GlyphCells); `ink` must hold its pixels
// (InkColumns::mask) down to the run's bottom.
GlyphCells glyph_cells(const InkRun& run, const InkColumns& ink);

// `run` measured as a glyph: its size and cells (glyph_cells), nothing yet
// said of what was read there.
InkGlyph measured_glyph(const InkRun& run, const InkColumns& ink);

// The recognizer's step at the middle of `run` of `ink`, for `path` read
// over `box` (the step read_x puts there). The path must have steps.
size_t step_at(const GreedyPath& path, const TextBox& box, const InkColumns& ink, const InkRun& run);

// Glyphs of one reading, of one size and build, taken together: how far
// another glyph's ink lies from theirs.
class CellMean {
 public:
  void add(const GlyphCells& cells);
  // Takes back one `cells` added before.
  void remove(const GlyphCells& cells);
  size_t count() const { return count_; }
  // The mean share of the cells in which `cells` differs from the glyphs
  // added; at least one must have been.
  float distance(const GlyphCells& cells) const;

 private:
  std::array<float, kGlyphColumns * kGlyphRows> sum_{};
  size_t count_ = 0;
};

// A glyph is compared cell by cell only with the page's glyphs of its
// size and build (glyphs_alike), and only where the page holds at least
// kLeastLikeGlyphs of a reading to show how it prints it. Glyphs lower than
// kLeastGlyphHeight give too few pixels for a serif, a flag or a foot to
// show; the small letters of type 21 pixels high stand 11 ("victor.keller64"
// in Liberation Sans at 300 dpi, its first e skipped).
inline constexpr uint32_t kLeastGlyphHeight = 11;
inline constexpr size_t kLeastLikeGlyphs = 2;

// Whether glyphs `height_a` and `height_b` pixels tall are of one size:
// within 1.15 times each other.
bool heights_alike(uint32_t height_a, uint32_t height_b);

// Whether glyphs of width_a × height_a and width_b × height_b pixels are
// of one size (heights_alike) and one build (proportions within 1.3
// times).
bool glyphs_alike(uint32_t width_a, uint32_t height_a, uint32_t width_b, uint32_t height_b);

// The pixels of the piece of ink of `mask` (`width` x `height`, row by row,
// 1 for ink) holding pixel `start`: those joined to it by sides or corners,
// each marked in `seen` (as large as `mask`).
std::vector<size_t> ink_piece_at(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height, size_t start,
                                 std::vector<uint8_t>& seen);

// The middle of `values` (the upper one of an even count); `values` must
// not be empty.
uint32_t median_pixels(std::vector<uint32_t> values);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_INK_RUNS_H_
