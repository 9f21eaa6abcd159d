#include "core/ocr/one_or_letter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// A glyph takes a new reading when it differs from the page's glyphs of
// that reading in at most kMatches of the cells, and from those of its own
// reading in at least kDiffers and at least 1 / kFarCloser times as much.
// A flag, a foot or a tail covers a tenth of the grid or more; a scan's
// blur moves a few cells at the edges. (Measured on clean print in DejaVu
// Sans Mono at 38 px: an "l" read for a printed "1" differs from the
// page's ones in none of the cells and from its l's in 0.23 of them.)
constexpr float kMatches = 0.08f;
constexpr float kDiffers = 0.10f;
constexpr float kFarCloser = 0.4f;

bool is_no_letter(std::string_view c) { return !is_letter(c); }

// Whether `g` shows how the page prints `read`: read so among its like.
bool shows(const StrokeGlyph& g, char read) {
  if (g.read != read) return false;
  if (read == '1') return g.among_digits;
  if (read == 'l') return g.among_small;
  return g.among_capitals;
}

// The mean share of the cells in which `g` differs from the page's glyphs
// that show `read` and are of its size and build; none when too few are.
std::optional<float> distance(const StrokeGlyph& g, char read, const std::vector<const StrokeGlyph*>& page) {
  CellMean mean;
  for (const StrokeGlyph* p : page) {
    if (shows(*p, read) && glyphs_alike(p->width, p->height, g.width, g.height)) {
      mean.add(p->cells);
    }
  }
  if (mean.count() < kLeastLikeGlyphs) return std::nullopt;
  return mean.distance(g.cells);
}

// The reading `g` may take instead of its own, by its neighbours; 0 for none.
char candidate_reading(const StrokeGlyph& g) {
  if ((g.read == 'l' || g.read == 'I') && g.among_no_letter) return '1';
  if ((g.read == '1' || g.read == 'l') && g.among_capitals) return 'I';
  return 0;
}

}  // namespace

std::vector<StrokeGlyph> measure_stroke_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<StrokeGlyph> glyphs;
  if (ink.mask.empty() || ink.ink.empty()) return glyphs;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return glyphs;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  const std::vector<uint8_t> spaced = spaces_put_back(path, box);
  const size_t columns = ink.ink.size();
  const size_t rows = ink.mask.size() / columns;
  for (size_t i = 0; i < path.chars.size(); ++i) {
    const std::string_view text = path.chars[i].text;
    const std::optional<size_t> own = own_run(run_of, i);
    if ((text != "1" && text != "l" && text != "I") || !own) continue;
    const InkRun& run = runs[*own];
    if (run.height() < kLeastGlyphHeight || run.bottom >= rows) continue;
    StrokeGlyph g;
    g.index = i;
    g.read = text[0];
    g.among_digits = neighbours_are(path, spaced, i, is_digit);
    g.among_small = neighbours_are(path, spaced, i, is_small_letter);
    g.among_capitals = neighbours_are(path, spaced, i, is_capital);
    g.among_no_letter = neighbours_are(path, spaced, i, is_no_letter);
    g.width = run.width();
    g.height = run.height();
    g.cells = glyph_cells(run, ink);
    glyphs.push_back(g);
  }
  return glyphs;
}

std::vector<size_t> read_one_or_letter_by_shape(std::span<Reading* const> page) {
  std::vector<const StrokeGlyph*> all;
  for (const Reading* r : page) {
    for (const StrokeGlyph& g : r->stroke_glyphs) all.push_back(&g);
  }
  std::vector<size_t> changed;
  for (size_t k = 0; k < page.size(); ++k) {
    Reading& r = *page[k];
    bool any = false;
    for (const StrokeGlyph& g : r.stroke_glyphs) {
      const char to = candidate_reading(g);
      if (to == 0 || g.index >= r.path.chars.size()) continue;
      const std::optional<float> near = distance(g, to, all);
      const std::optional<float> own = distance(g, g.read, all);
      if (!near || !own || *near > kMatches || *own < kDiffers || *near > kFarCloser * *own) continue;
      r.path.chars[g.index].text = to == '1' ? "1" : "I";
      any = true;
    }
    if (any) changed.push_back(k);
  }
  return changed;
}

}  // namespace nuvrel::ocr
