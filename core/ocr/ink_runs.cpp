#include "core/ocr/ink_runs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace nuvrel::ocr {

uint32_t median_pixels(std::vector<uint32_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<InkRun> ink_runs(const InkColumns& ink) {
  std::vector<InkRun> runs;
  if (ink.top.size() != ink.ink.size() || ink.bottom.size() != ink.ink.size()) return runs;
  const auto columns = static_cast<int64_t>(ink.ink.size());
  for (int64_t c = 0; c < columns; ++c) {
    const auto i = static_cast<size_t>(c);
    if (ink.ink[i] == 0) continue;
    if (c == 0 || ink.ink[i - 1] == 0) {
      runs.push_back(InkRun{c, c, ink.top[i], ink.bottom[i]});
      continue;
    }
    InkRun& run = runs.back();
    run.last = c;
    run.top = std::min(run.top, ink.top[i]);
    run.bottom = std::max(run.bottom, ink.bottom[i]);
  }
  return runs;
}

std::optional<size_t> run_at(const std::vector<InkRun>& runs, const InkColumns& ink, float x, float reach) {
  // Column c covers [c, c + 1) of the ink's own x. The recognizer reads a
  // character about its glyph's middle: one read in the gap between two
  // glyphs belongs to the one whose middle lies nearer, whatever their
  // widths, and not to the one its column lies nearer the edge of (a wide
  // "e" beside a narrow "l" would take the l's character).
  const float at = x - static_cast<float>(ink.left);
  // The first run that ends after `at`, and the one before it.
  const auto after = std::lower_bound(runs.begin(), runs.end(), at, [](const InkRun& r, float a) {
    return static_cast<float>(r.last + 1) <= a;
  });
  if (after != runs.end() && static_cast<float>(after->first) <= at) return static_cast<size_t>(after - runs.begin());
  std::optional<size_t> nearest;
  float middle_distance = std::numeric_limits<float>::max();
  auto consider = [&](std::vector<InkRun>::const_iterator run, float edge_distance) {
    const float middle = static_cast<float>(run->first + run->last + 1) / 2.0f;
    if (edge_distance > reach || std::fabs(middle - at) >= middle_distance) return;
    nearest = static_cast<size_t>(run - runs.begin());
    middle_distance = std::fabs(middle - at);
  };
  if (after != runs.begin()) consider(std::prev(after), at - static_cast<float>(std::prev(after)->last + 1));
  if (after != runs.end()) consider(after, static_cast<float>(after->first) - at);
  return nearest;
}

std::vector<std::optional<size_t>> runs_read_in(const GreedyPath& path, const TextBox& box,
                                                const std::vector<InkRun>& runs, const InkColumns& ink) {
  std::vector<std::optional<size_t>> run_of(path.chars.size());
  if (path.steps == 0) return run_of;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (path.chars[i].text == " ") continue;
    run_of[i] = run_at(runs, ink, box.x0 + (static_cast<float>(path.chars[i].step) + 0.5f) * step, step);
  }
  return run_of;
}

std::optional<size_t> own_run(const std::vector<std::optional<size_t>>& run_of, size_t i) {
  if (!run_of[i]) return std::nullopt;
  if ((i > 0 && run_of[i - 1] == run_of[i]) || (i + 1 < run_of.size() && run_of[i + 1] == run_of[i])) {
    return std::nullopt;
  }
  return run_of[i];
}

uint32_t median_height_of(const GreedyPath& path, std::string_view letters, const std::vector<InkRun>& runs,
                          const std::vector<std::optional<size_t>>& run_of) {
  std::vector<uint32_t> heights;
  for (size_t i = 0; i < path.chars.size(); ++i) {
    const std::string_view c = path.chars[i].text;
    if (c.size() != 1 || letters.find(c[0]) == std::string_view::npos) continue;
    if (const std::optional<size_t> run = own_run(run_of, i)) heights.push_back(runs[*run].height());
  }
  return heights.size() < 2 ? 0 : median_pixels(std::move(heights));
}

GlyphCells glyph_cells(const InkRun& run, const InkColumns& ink) {
  GlyphCells cells{};
  const size_t columns = ink.ink.size();
  for (size_t r = 0; r < kGlyphRows; ++r) {
    const auto y = run.top + static_cast<size_t>((static_cast<float>(r) + 0.5f) *
                                                 static_cast<float>(run.height()) / static_cast<float>(kGlyphRows));
    for (size_t c = 0; c < kGlyphColumns; ++c) {
      const auto x = static_cast<size_t>(run.first) +
                     static_cast<size_t>((static_cast<float>(c) + 0.5f) * static_cast<float>(run.width()) /
                                         static_cast<float>(kGlyphColumns));
      cells[r * kGlyphColumns + c] = ink.mask[y * columns + x];
    }
  }
  return cells;
}

namespace {

bool within(float a, float b, float factor) { return a <= factor * b && b <= factor * a; }

}  // namespace

bool heights_alike(uint32_t height_a, uint32_t height_b) {
  constexpr float kSameSize = 1.15f;
  return within(static_cast<float>(height_a), static_cast<float>(height_b), kSameSize);
}

bool glyphs_alike(uint32_t width_a, uint32_t height_a, uint32_t width_b, uint32_t height_b) {
  constexpr float kSameProportion = 1.3f;
  const float ha = static_cast<float>(height_a);
  const float hb = static_cast<float>(height_b);
  return height_a > 0 && height_b > 0 && heights_alike(height_a, height_b) &&
         within(static_cast<float>(width_a) / ha, static_cast<float>(width_b) / hb, kSameProportion);
}

void CellMean::add(const GlyphCells& cells) {
  for (size_t c = 0; c < cells.size(); ++c) sum_[c] += cells[c];
  ++count_;
}

void CellMean::remove(const GlyphCells& cells) {
  for (size_t c = 0; c < cells.size(); ++c) sum_[c] -= cells[c];
  --count_;
}

float CellMean::distance(const GlyphCells& cells) const {
  float differ = 0;
  for (size_t c = 0; c < cells.size(); ++c) {
    differ += std::fabs(static_cast<float>(cells[c]) - sum_[c] / static_cast<float>(count_));
  }
  return differ / static_cast<float>(cells.size());
}

}  // namespace nuvrel::ocr
