#include "core/ocr/unread_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ranges>
#include <string_view>
#include <vector>

#include "core/ocr/glyph_pieces.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// Two glyphs are alike when they differ in at most this share of their
// cells: as near as a skipped glyph must lie to the page's glyphs of the
// character it is read as.
constexpr float kLikeCells = 0.08f;

// Where the baseline lies beside a run: the mean foot of the kFootGlyphs
// nearest glyphs on either side that stand on it. A descender reaches
// below it by more than kBelowFoot of their mean height; the round foot of
// a "u" or an "o" dips a pixel or two below, and blur adds a pixel.
constexpr size_t kFootGlyphs = 2;
constexpr float kBelowFoot = 0.1f;

// How many runs on either side of a twin must each hold no more than one
// character read for the characters there to be taken as read over their
// own glyphs.
constexpr size_t kNearbyRuns = 2;

// The glyphs of `run` as they stand above row `rows_above`: its runs of
// columns that hold ink there, each split into the glyphs standing in it
// (glyph_columns), each with all the rows of its columns.
std::vector<InkRun> bodies_above(const InkRun& run, const InkColumns& ink, size_t rows_above) {
  const size_t columns = ink.ink.size();
  auto above = [&](int64_t x) {
    for (size_t y = run.top; y < rows_above; ++y) {
      if (ink.mask[y * columns + static_cast<size_t>(x)] != 0) return true;
    }
    return false;
  };
  std::vector<InkRun> bodies;
  bool in_glyph = false;
  int64_t start = run.first;
  for (int64_t x = run.first; x <= run.last + 1; ++x) {
    const bool inked = x <= run.last && above(x);
    if (inked && !in_glyph) start = x;
    if (!inked && in_glyph) {
      for (const auto& [from, to] : glyph_columns(ink, start, x - 1, run.top, rows_above)) {
        bodies.push_back(run_over(ink, from, to));
      }
    }
    in_glyph = inked;
  }
  return bodies;
}

class UnreadFinder {
 public:
  UnreadFinder(const GreedyPath& path, const TextBox& box, const InkColumns& ink, const std::vector<InkRun>& runs,
               const std::vector<std::optional<size_t>>& run_of)
      : path_(path), box_(box), ink_(ink), runs_(runs), run_of_(run_of), count_(runs.size(), 0),
        which_(runs.size(), 0), rows_(ink.mask.size() / ink.ink.size()) {
    for (size_t i = 0; i < run_of.size(); ++i) {
      if (!run_of[i]) continue;
      ++count_[*run_of[i]];
      which_[*run_of[i]] = i;
    }
  }

  // The glyph of runs `first` to `last` that doubles the character read
  // beside it, if they show one.
  std::optional<InkGlyph> twin_in(size_t first, size_t last) const;
  // Runs `first` to `last` as a stretch with one glyph more than was read
  // there, if they are one.
  std::optional<GlyphStretch> stretch_in(size_t first, size_t last) const;

 private:
  bool measurable(const InkRun& run) const { return run.height() >= kLeastGlyphHeight && run.bottom < rows_; }
  InkGlyph measured(const InkRun& run) const { return measured_glyph(run, ink_); }
  bool alike(const InkRun& a, const InkRun& b) const {
    const InkGlyph ga = measured(a);
    const InkGlyph gb = measured(b);
    CellMean mean;
    mean.add(ga.cells);
    return glyphs_alike(ga.width, ga.height, gb.width, gb.height) && mean.distance(gb.cells) <= kLikeCells;
  }
  // The rows above the baseline beside runs `first` to `last`: the feet of
  // the glyphs on either side read one to a run as letters or digits that
  // stand on it. Taken there, since a scan turned by a degree lifts the
  // baseline a pixel every 57 columns.
  std::optional<size_t> rows_above_feet(size_t first, size_t last) const;
  // The glyphs of runs `first` to `last` as they stand above the baseline
  // beside them, each tall enough to measure; with `straddle`, the index
  // of the first glyph of the last run.
  std::optional<std::vector<InkRun>> bodies_of(size_t first, size_t last, size_t* straddle = nullptr) const;
  // The ink-free columns before and after glyph `b` of `bodies`, the
  // glyphs of runs `first` to `last`.
  int64_t gap_before(const std::vector<InkRun>& bodies, size_t b, size_t first) const {
    if (b > 0) return bodies[b].first - bodies[b - 1].last;
    return first > 0 ? bodies[b].first - runs_[first - 1].last : 0;
  }
  int64_t gap_after(const std::vector<InkRun>& bodies, size_t b, size_t last) const {
    if (b + 1 < bodies.size()) return bodies[b + 1].first - bodies[b].last;
    return last + 1 < runs_.size() ? runs_[last + 1].first - bodies[b].last : 0;
  }
  // Where character `i` was read, an x of the ink's own.
  float x_of(size_t i) const { return read_x(path_, box_, i) - static_cast<float>(ink_.left); }

  const GreedyPath& path_;
  const TextBox& box_;
  const InkColumns& ink_;
  const std::vector<InkRun>& runs_;
  const std::vector<std::optional<size_t>>& run_of_;
  std::vector<size_t> count_;  // characters read in each run
  std::vector<size_t> which_;  // the last of them
  size_t rows_;
};

std::optional<size_t> UnreadFinder::rows_above_feet(size_t first, size_t last) const {
  float feet = 0, heights = 0;
  size_t n = 0;
  for (const int64_t direction : {-1, 1}) {
    size_t found = 0;
    for (auto k = static_cast<int64_t>(direction < 0 ? first : last) + direction;
         k >= 0 && k < static_cast<int64_t>(runs_.size()) && found < kFootGlyphs; k += direction) {
      const InkRun& run = runs_[static_cast<size_t>(k)];
      if (count_[static_cast<size_t>(k)] != 1 || !measurable(run) ||
          !stands_on_baseline(path_.chars[which_[static_cast<size_t>(k)]].text)) {
        continue;
      }
      feet += static_cast<float>(run.bottom);
      heights += static_cast<float>(run.height());
      ++found;
    }
    n += found;
  }
  if (n < kFootGlyphs) return std::nullopt;
  return std::min(rows_, static_cast<size_t>((feet + kBelowFoot * heights) / static_cast<float>(n)) + 1);
}

std::optional<InkGlyph> UnreadFinder::twin_in(size_t first, size_t last) const {
  size_t read_there = 0;
  for (size_t k = first; k <= last; ++k) {
    if (count_[k] == 0 || !measurable(runs_[k])) return std::nullopt;
    read_there += count_[k];
  }
  // Two characters read in a run nearby may have been read off their own
  // glyphs, and the characters between shifted with them: "office" in
  // Liberation Serif read with its second f over the i and the i over the
  // c, the f's standing in one run where one f was read.
  for (size_t k = first > kNearbyRuns ? first - kNearbyRuns : 0; k <= last + kNearbyRuns && k < runs_.size(); ++k) {
    if ((k < first || k > last) && count_[k] > 1) return std::nullopt;
  }
  // The characters read there, with nothing between them.
  if (read_there > which_[last] + 1) return std::nullopt;
  const size_t first_char = which_[last] + 1 - read_there;
  if (!std::all_of(run_of_.begin() + static_cast<std::ptrdiff_t>(first_char),
                   run_of_.begin() + static_cast<std::ptrdiff_t>(which_[last]),
                   [&](const std::optional<size_t>& k) { return k >= first && k <= last; })) {
    return std::nullopt;
  }
  size_t straddle = 0;  // the first glyph of the second run
  const std::optional<std::vector<InkRun>> found = bodies_of(first, last, &straddle);
  if (!found || found->size() != read_there + 1) return std::nullopt;
  const std::vector<InkRun>& bodies = *found;
  // The glyph nothing was read for: the one that, left out, lets the
  // characters lie nearest the glyphs they were read over, in order. The
  // recognizer places a character anywhere over its glyph, even at its
  // neighbour's edge ("VJJT": the J read at the V's right serif), so no one
  // character's place tells; the whole stretch does ("QQJJ" read "QQJ" in
  // DejaVu Sans, the first J joined to the second Q: each Q was read over
  // its own, and the first J is the glyph nothing was read for).
  size_t unread = 0;
  float least = std::numeric_limits<float>::max();
  for (size_t u = 0; u < bodies.size(); ++u) {
    float off = 0;
    for (size_t i = 0; i < read_there; ++i) off += std::fabs(x_of(first_char + i) - bodies[i < u ? i : i + 1].middle());
    if (off < least) {
      least = off;
      unread = u;
    }
  }
  // Its like beside it: the glyph before it was read as character
  // first_char + unread - 1, the one after it as first_char + unread. Both
  // may be its like only where they were read as one character.
  std::optional<size_t> read;
  std::optional<size_t> like;
  if (unread > 0 && alike(bodies[unread - 1], bodies[unread])) {
    read = first_char + unread - 1;
    like = unread - 1;
  }
  if (unread + 1 < bodies.size() && alike(bodies[unread], bodies[unread + 1])) {
    if (read && path_.chars[*read].text != path_.chars[first_char + unread].text) return std::nullopt;
    read = first_char + unread;
    like = unread + 1;
  }
  if (!read || !is_letter_or_digit(path_.chars[*read].text)) return std::nullopt;
  if (last > first && std::min(*like, unread) + 1 != straddle) return std::nullopt;
  // A word gap the recognizer left out stays on its side of the glyph: the
  // wider of the gaps beside it.
  InkGlyph g = measured(bodies[unread]);
  g.twin_of = *read;
  g.space_before = gap_before(bodies, unread, first) > gap_after(bodies, unread, last);
  g.index = first_char + unread;
  // Within the steps of the characters it goes between.
  g.step = step_at(path_, box_, ink_, bodies[unread]);
  if (g.index > 0) g.step = std::max(g.step, path_.chars[g.index - 1].step);
  if (g.index < path_.chars.size()) g.step = std::min(g.step, path_.chars[g.index].step);
  return g;
}

std::optional<std::vector<InkRun>> UnreadFinder::bodies_of(size_t first, size_t last, size_t* straddle) const {
  const std::optional<size_t> rows_above = rows_above_feet(first, last);
  if (!rows_above) return std::nullopt;
  std::vector<InkRun> bodies;
  for (size_t k = first; k <= last; ++k) {
    if (k == last && straddle != nullptr) *straddle = bodies.size();
    const std::vector<InkRun> more = bodies_above(runs_[k], ink_, *rows_above);
    if (!std::ranges::all_of(more, [&](const InkRun& b) { return measurable(b); })) return std::nullopt;
    bodies.insert(bodies.end(), more.begin(), more.end());
  }
  return bodies;
}

std::optional<GlyphStretch> UnreadFinder::stretch_in(size_t first, size_t last) const {
  if (first == 0 || last + 1 >= runs_.size()) return std::nullopt;
  // Each run beside holds one character, measured or a mark: where it
  // holds two, the characters may have been placed off their glyphs ("ki"
  // read in the k's run, the i standing in the n's).
  std::optional<InkGlyph> beside[2];
  for (const size_t k : {first - 1, last + 1}) {
    if (count_[k] != 1) return std::nullopt;
    if (measurable(runs_[k])) {
      InkGlyph& g = beside[k > last].emplace(measured(runs_[k]));
      g.index = which_[k];
    } else if (const std::string_view c = path_.chars[which_[k]].text; c != "." && c != "," && c != "-") {
      return std::nullopt;
    }
  }
  size_t read_there = 0;
  for (size_t k = first; k <= last; ++k) {
    if (!measurable(runs_[k])) return std::nullopt;
    read_there += count_[k];
  }
  if (read_there == 0 || std::none_of(count_.begin() + static_cast<std::ptrdiff_t>(first),
                                      count_.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                                      [](size_t n) { return n == 0; })) {
    return std::nullopt;
  }
  // The characters read there follow the last read in the run before and
  // go before the first read in the run after, with nothing between.
  const size_t first_char = which_[first - 1] + 1;
  const size_t after = first_char + read_there;
  if (after >= path_.chars.size() || run_of_[after] != last + 1) return std::nullopt;
  for (size_t i = first_char; i < after; ++i) {
    if (!run_of_[i] || *run_of_[i] < first || *run_of_[i] > last) return std::nullopt;
  }
  const std::optional<std::vector<InkRun>> bodies = bodies_of(first, last);
  if (!bodies || bodies->size() != read_there + 1) return std::nullopt;
  GlyphStretch stretch;
  stretch.first_char = first_char;
  stretch.before = beside[0];
  stretch.after = beside[1];
  for (size_t k = first; k <= last; ++k) {
    if (count_[k] != 1) continue;
    InkGlyph& g = stretch.placed.emplace_back(measured(runs_[k]));
    g.index = which_[k];
  }
  for (size_t b = 0; b < bodies->size(); ++b) {
    const InkRun& body = (*bodies)[b];
    InkGlyph g = measured(body);
    g.skipped = std::ranges::any_of(std::views::iota(first, last + 1), [&](size_t k) {
      return count_[k] == 0 && runs_[k].first == body.first && runs_[k].last == body.last;
    });
    g.step = step_at(path_, box_, ink_, body);
    g.space_before = gap_before(*bodies, b, first) > gap_after(*bodies, b, last);
    stretch.glyphs.push_back(std::move(g));
  }
  return stretch;
}

}  // namespace

std::vector<InkGlyph> measure_twin_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                          const std::vector<InkRun>& runs,
                                          const std::vector<std::optional<size_t>>& run_of) {
  std::vector<InkGlyph> twins;
  if (ink.mask.empty() || ink.ink.empty() || path.steps == 0 || run_of.size() != path.chars.size()) return twins;
  const UnreadFinder finder(path, box, ink, runs, run_of);
  for (size_t r = 0; r < runs.size(); ++r) {
    if (std::optional<InkGlyph> g = finder.twin_in(r, r)) {
      twins.push_back(*g);
    } else if (r + 1 < runs.size() && (g = finder.twin_in(r, r + 1))) {
      twins.push_back(*g);
      ++r;
    }
  }
  return twins;
}

}  // namespace nuvrel::ocr

namespace nuvrel::ocr {

std::vector<GlyphStretch> measure_glyph_stretches(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<GlyphStretch> stretches;
  if (ink.mask.empty() || ink.ink.empty() || path.steps == 0) return stretches;
  const std::vector<InkRun> runs = ink_runs(ink);
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  const UnreadFinder finder(path, box, ink, runs, run_of);
  for (size_t first = 1; first + 1 < runs.size(); ++first) {
    // The shortest stretch from here.
    for (size_t last = first; last < first + kStretchRuns && last + 1 < runs.size(); ++last) {
      if (std::optional<GlyphStretch> s = finder.stretch_in(first, last)) {
        stretches.push_back(std::move(*s));
        first = last;
        break;
      }
    }
  }
  return stretches;
}

}  // namespace nuvrel::ocr
