#include "core/ocr/full_stops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// The baseline is taken from at least this many glyphs that stand on it.
constexpr size_t kLeastGlyphs = 3;
// A full stop's height and width, as shares of the line's median glyph
// height: from a stroke's weight in the lightest common faces to a third
// of a small letter.
constexpr float kLeastStop = 0.08f;
constexpr float kMostStop = 0.3f;
// Neither side more than this many times the other: round, not a rule.
constexpr float kMostStretch = 2.5f;
// How far its lowest ink may lie from the baseline: this share of the
// glyph height, or one and a half pixels where that is more.
constexpr float kBaselineSlack = 0.1f;
constexpr float kLeastSlack = 1.5f;

bool is_letter_or_digit(std::string_view c) { return is_letter(c) || is_digit(c); }

// Letters and digits that stand on the baseline in the common faces (not
// those that reach below it).
bool stands_on_baseline(std::string_view c) {
  return is_letter_or_digit(c) && std::string_view("gjpqyJQ").find(c[0]) == std::string_view::npos;
}

}  // namespace

void put_back_full_stops(GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  if (path.steps == 0 || path.chars.empty()) return;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  auto centre = [&](size_t i) { return box.x0 + (static_cast<float>(path.chars[i].step) + 0.5f) * step; };

  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  std::vector<int> readers(runs.size(), 0);  // characters read in each run
  for (const std::optional<size_t>& r : run_of) {
    if (r) ++readers[*r];
  }
  std::vector<uint32_t> heights, baselines;
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (!run_of[i] || readers[*run_of[i]] != 1 || !stands_on_baseline(path.chars[i].text)) continue;
    heights.push_back(runs[*run_of[i]].height());
    baselines.push_back(runs[*run_of[i]].bottom);
  }
  if (heights.size() < kLeastGlyphs) return;
  const auto height = static_cast<float>(median_pixels(heights));
  const auto baseline = static_cast<float>(median_pixels(baselines));
  const float slack = std::max(kLeastSlack, kBaselineSlack * height);

  std::vector<PathChar> chars;
  chars.reserve(path.chars.size());
  size_t next = 0;  // the first character of path not yet copied
  size_t added = 0;
  auto gap = path.gaps.begin();
  for (size_t r = 0; r < runs.size(); ++r) {
    const InkRun& run = runs[r];
    if (readers[r] != 0) continue;
    const auto h = static_cast<float>(run.height());
    const auto w = static_cast<float>(run.width());
    if (h < kLeastStop * height || h > kMostStop * height || w < kLeastStop * height || w > kMostStop * height ||
        h > kMostStretch * w || w > kMostStretch * h || std::abs(static_cast<float>(run.bottom) - baseline) > slack) {
      continue;
    }
    const float x = static_cast<float>(ink.left) + static_cast<float>(run.first + run.last + 1) / 2.0f;
    // The characters read before the speck are copied over; it must stand
    // right after a letter or digit and before another. Beside a mark the
    // recognizer did read, the speck is most likely that mark.
    size_t at = next;
    while (at < path.chars.size() && centre(at) < x) ++at;
    if (at == 0 || at == path.chars.size() || !is_letter_or_digit(path.chars[at - 1].text) ||
        !is_letter_or_digit(path.chars[at].text)) {
      continue;
    }
    for (; next < at; ++next) chars.push_back(path.chars[next]);
    const auto where = static_cast<size_t>(std::max(0.0f, std::floor((x - box.x0) / step)));
    chars.push_back(PathChar{std::clamp(where, path.chars[at - 1].step, path.chars[at].step), ".", std::nullopt});
    // Gaps before the speck keep their places; those from it on move up.
    for (; gap != path.gaps.end() && gap->before < at; ++gap) gap->before += added;
    ++added;
  }
  if (added == 0) return;
  for (; next < path.chars.size(); ++next) chars.push_back(path.chars[next]);
  for (; gap != path.gaps.end(); ++gap) gap->before += added;
  path.chars = std::move(chars);
}

}  // namespace nuvrel::ocr
