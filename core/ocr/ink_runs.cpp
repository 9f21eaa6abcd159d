#include "core/ocr/ink_runs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// A run no more than a third as tall as a glyph beside it is a speck of
// ink: a full stop, a comma, the dot of an i.
constexpr uint32_t kSpeck = 3;
// A run no wider than this many times the line's glyphs read one character
// each holds one glyph.
constexpr float kOneGlyph = 1.3f;

}  // namespace

uint32_t median_pixels(std::vector<uint32_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

namespace {

// A hyphen set close against a glyph joins it ("-4" in Noto Serif and
// Liberation Serif at several sizes, where the 4's diagonal reaches out to
// it), and the recognizer reads the pair as the glyph alone. Its bar is
// then the run's first or last columns, each holding ink in a thin band
// (at most kThinBar of the run's height, a pixel at least) across the
// lower middle of the run (the band's middle kBarFrom to kBarTo of the
// height down), no shorter than kLeastBar of the height, with as much of
// the run beyond it. Measured on every letter, digit and common mark of
// nine faces at 14-45 pixels: no glyph alone has such an end (the top bar
// of a T and the arm of a t or an f stand higher, the arm of a + at the
// middle, the overhang of a 4's crossbar is shorter). A run lower than
// kLeastBarredHeight is no glyph with a hyphen but a piece of one (the
// broken-off foot of a scanned L), and a bar shorter than kLeastBarColumns
// no hyphen.
constexpr float kThinBar = 0.15f;
constexpr float kBarFrom = 0.55f;
constexpr float kBarTo = 0.8f;
constexpr float kLeastBar = 0.25f;
constexpr uint32_t kLeastBarredHeight = 8;
constexpr int64_t kLeastBarColumns = 3;

// How many columns from `from` towards `to` (one past the last) form a
// hyphen's bar for a run of rows `top` to `top + height - 1`.
int64_t bar_columns(const InkColumns& ink, int64_t from, int64_t to, uint32_t top, uint32_t height) {
  const int64_t direction = to > from ? 1 : -1;
  const float h = static_cast<float>(height);
  const float thin = std::max(1.0f, kThinBar * h);
  uint32_t band_top = 0, band_bottom = 0;
  int64_t n = 0;
  for (int64_t c = from; c != to; c += direction, ++n) {
    const auto i = static_cast<size_t>(c);
    const uint32_t t = ink.top[i], b = ink.bottom[i];
    const float middle = (static_cast<float>(t + b) / 2.0f - static_cast<float>(top)) / h;
    if (static_cast<float>(b - t + 1) > thin || middle < kBarFrom || middle > kBarTo) break;
    // One bar: each column's band meets the first's.
    if (n == 0) {
      band_top = t;
      band_bottom = b;
    } else if (t > band_bottom + 1 || b + 1 < band_top) {
      break;
    }
  }
  return n;
}

// `run` with a hyphen's bar at either end cut off as a run of its own.
void add_cut_at_bars(const InkColumns& ink, const InkRun& run, std::vector<InkRun>& runs) {
  if (run.height() < kLeastBarredHeight) {
    runs.push_back(run);
    return;
  }
  const float least = std::max(kLeastBar * static_cast<float>(run.height()), static_cast<float>(kLeastBarColumns));
  const auto enough = [&](int64_t columns) { return static_cast<float>(columns) >= least; };
  int64_t first = run.first, last = run.last;
  const int64_t left = bar_columns(ink, first, last + 1, run.top, run.height());
  if (enough(left) && enough(run.width() - left)) {
    runs.push_back(run_over(ink, first, first + left - 1));
    first += left;
  }
  const int64_t right = bar_columns(ink, last, first - 1, run.top, run.height());
  const bool right_bar = enough(right) && enough(last - first + 1 - right);
  if (right_bar) last -= right;
  runs.push_back(first == run.first && last == run.last ? run : run_over(ink, first, last));
  if (right_bar) runs.push_back(run_over(ink, last + 1, run.last));
}

}  // namespace

InkRun run_over(const InkColumns& ink, int64_t first, int64_t last) {
  InkRun run{first, last, ink.top[static_cast<size_t>(first)], ink.bottom[static_cast<size_t>(first)]};
  for (int64_t c = first + 1; c <= last; ++c) {
    run.top = std::min(run.top, ink.top[static_cast<size_t>(c)]);
    run.bottom = std::max(run.bottom, ink.bottom[static_cast<size_t>(c)]);
  }
  return run;
}

std::vector<InkRun> ink_runs(const InkColumns& ink) {
  std::vector<InkRun> runs;
  if (ink.top.size() != ink.ink.size() || ink.bottom.size() != ink.ink.size()) return runs;
  const auto columns = static_cast<int64_t>(ink.ink.size());
  for (int64_t c = 0; c < columns;) {
    if (ink.ink[static_cast<size_t>(c)] == 0) {
      ++c;
      continue;
    }
    int64_t last = c;
    while (last + 1 < columns && ink.ink[static_cast<size_t>(last + 1)] != 0) ++last;
    add_cut_at_bars(ink, run_over(ink, c, last), runs);
    c = last + 1;
  }
  return runs;
}

std::optional<size_t> run_at(const std::vector<InkRun>& runs, const InkColumns& ink, float x, float reach,
                             ReadThere read) {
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
  using Run = std::vector<InkRun>::const_iterator;
  auto within_reach = [&](Run run, float edge_distance) { return edge_distance <= reach ? run : runs.end(); };
  const Run left =
      after != runs.begin() ? within_reach(std::prev(after), at - static_cast<float>(std::prev(after)->last + 1)) : runs.end();
  const Run right = after != runs.end() ? within_reach(after, static_cast<float>(after->first) - at) : runs.end();
  if (left == runs.end() && right == runs.end()) return std::nullopt;
  auto index = [&](Run run) { return static_cast<size_t>(run - runs.begin()); };
  if (left == runs.end()) return index(right);
  if (right == runs.end()) return index(left);
  // A letter or a digit is not read in a speck of ink (a full stop, a
  // comma) beside a glyph three times its height: "li.ivanova" in a serif
  // face, whose l and i join, has the i read just past their run, nearer
  // the full stop's middle than theirs. A full stop is read in the speck:
  // in Liberation Sans at 30 pixels the "." of "li.ivanova" was read
  // nearer the middle of the narrow i after it.
  const bool left_speck = kSpeck * left->height() <= right->height();
  const bool right_speck = kSpeck * right->height() <= left->height();
  if (read == ReadThere::kLetterOrDigit) {
    if (left_speck) return index(right);
    if (right_speck) return index(left);
  } else if (read == ReadThere::kStopOrComma) {
    if (left_speck) return index(left);
    if (right_speck) return index(right);
  }
  auto middle_distance = [&](Run run) {
    return std::fabs(run->middle() - at);
  };
  return middle_distance(right) < middle_distance(left) ? index(right) : index(left);
}

std::vector<std::optional<size_t>> runs_read_in(const GreedyPath& path, const TextBox& box,
                                                const std::vector<InkRun>& runs, const InkColumns& ink) {
  std::vector<std::optional<size_t>> run_of(path.chars.size());
  if (path.steps == 0) return run_of;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  auto x_of = [&](size_t i) { return read_x(path, box, i); };
  auto letter = [&](size_t i) { return is_letter_or_digit(path.chars[i].text); };
  auto read_there = [&](size_t i) {
    const std::string_view c = path.chars[i].text;
    if (c == "." || c == ",") return ReadThere::kStopOrComma;
    return letter(i) ? ReadThere::kLetterOrDigit : ReadThere::kOther;
  };
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (path.chars[i].text == " ") continue;
    run_of[i] = run_at(runs, ink, x_of(i), step, read_there(i));
  }
  // A character read just inside a run that holds the character read
  // before it (or after it) was read for the glyph beside, where that glyph
  // holds none and lies within a step: where its middle lies nearer (the
  // recognizer reads about a glyph's middle, and the i of "silva" in a
  // sans face, its stroke three columns past the s, was read a hair inside
  // the s), or where the run is no wider than one glyph and the two
  // characters stand on either side of its middle ("elena.silva" in
  // Liberation Sans at 25 pixels: the i read 3 columns right of the s's
  // middle, 5 left of its own).
  std::vector<size_t> count(runs.size(), 0);
  for (const std::optional<size_t>& r : run_of) {
    if (r) ++count[*r];
  }
  std::vector<uint32_t> widths;  // of the runs that hold one character
  for (size_t r = 0; r < runs.size(); ++r) {
    if (count[r] == 1) widths.push_back(runs[r].width());
  }
  const float one_glyph = widths.empty() ? 0.0f : kOneGlyph * static_cast<float>(median_pixels(widths));
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (!run_of[i]) continue;
    const size_t r = *run_of[i];
    const float at = x_of(i) - static_cast<float>(ink.left);
    const float middle = runs[r].middle();
    auto middle_distance = [&](size_t k) {
      return std::fabs(runs[k].middle() - at);
    };
    // Whether the character `other` of the same run stands on the other
    // side of its middle, the run being one glyph wide.
    auto split_about_middle = [&](size_t other) {
      const float other_at = x_of(other) - static_cast<float>(ink.left);
      return static_cast<float>(runs[r].width()) <= one_glyph && (at - middle) * (other_at - middle) < 0;
    };
    auto takes = [&](size_t k, float edge_distance, size_t other) {
      return count[k] == 0 && edge_distance <= step &&
             (middle_distance(k) < middle_distance(r) || split_about_middle(other)) &&
             !(letter(i) && kSpeck * runs[k].height() <= runs[r].height());
    };
    std::optional<size_t> to;
    if (i > 0 && run_of[i - 1] == r && r + 1 < runs.size() && at > middle &&
        takes(r + 1, static_cast<float>(runs[r + 1].first) - at, i - 1)) {
      to = r + 1;
    } else if (i + 1 < path.chars.size() && run_of[i + 1] == r && r > 0 && at < middle &&
               takes(r - 1, at - static_cast<float>(runs[r - 1].last + 1), i + 1)) {
      to = r - 1;
    }
    if (!to) continue;
    --count[r];
    ++count[*to];
    run_of[i] = to;
  }
  return run_of;
}

void measure_run_gaps(GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  if (path.gaps.empty()) return;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.size() < 2) return;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  std::vector<size_t> readers(runs.size(), 0);
  for (const std::optional<size_t>& r : run_of) {
    if (r) ++readers[*r];
  }
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(std::max<size_t>(path.steps, 1));
  auto read_on = [&](size_t i, const InkRun& run) {
    const float x = read_x(path, box, i) - static_cast<float>(ink.left);
    const float slack = std::max(1.0f, step / 2.0f);
    return x >= static_cast<float>(run.first) - slack && x < static_cast<float>(run.last + 1) + slack;
  };
  for (GapCandidate& gap : path.gaps) {
    gap.run_gap.reset();
    if (gap.before == 0 || gap.before >= run_of.size()) continue;
    const std::optional<size_t> left = run_of[gap.before - 1], right = run_of[gap.before];
    if (!left || !right || *right != *left + 1) continue;
    // Each must be the only character read in its run: where the
    // recognizer reads a glyph's character just outside it, beside another
    // run ("was for" in Liberation Serif: the f, its arm joined to the o,
    // read nearer the s, across the word gap), the runs are not the two
    // characters' own.
    if (readers[*left] != 1 || readers[*right] != 1) continue;
    // And each must be read on its run, within half a step of its ink: a
    // character read further out in the paper may be its neighbour's, the
    // characters placed a glyph off ("letter" in Liberation Serif at 26
    // pixels, its r read 7 columns before the next word's first glyph, a
    // step being 8).
    if (!read_on(gap.before - 1, runs[*left]) || !read_on(gap.before, runs[*right])) continue;
    gap.run_gap = static_cast<uint32_t>(runs[*right].first - runs[*left].last - 1);
  }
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

InkGlyph measured_glyph(const InkRun& run, const InkColumns& ink) {
  InkGlyph g;
  g.width = run.width();
  g.height = run.height();
  g.cells = glyph_cells(run, ink);
  return g;
}

size_t step_at(const GreedyPath& path, const TextBox& box, const InkColumns& ink, const InkRun& run) {
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  const float middle = static_cast<float>(ink.left) + run.middle();
  return static_cast<size_t>(std::max(0.0f, std::floor((middle - box.x0) / step)));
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
  // A stroke two pixels wide and one three wide are one build: a pixel of
  // blur or of the ink's threshold makes the difference.
  const bool a_pixel_apart = width_a <= width_b + 1 && width_b <= width_a + 1;
  return height_a > 0 && height_b > 0 && heights_alike(height_a, height_b) &&
         (a_pixel_apart || within(static_cast<float>(width_a) / ha, static_cast<float>(width_b) / hb, kSameProportion));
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

std::vector<size_t> ink_piece_at(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height, size_t start,
                                 std::vector<uint8_t>& seen) {
  std::vector<size_t> piece{start};
  seen[start] = 1;
  for (size_t next = 0; next < piece.size(); ++next) {
    const auto x = static_cast<int64_t>(piece[next] % width);
    const auto y = static_cast<int64_t>(piece[next] / width);
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const int64_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const size_t i = static_cast<size_t>(ny) * width + static_cast<size_t>(nx);
        if (mask[i] && !seen[i]) {
          seen[i] = 1;
          piece.push_back(i);
        }
      }
    }
  }
  return piece;
}

}  // namespace nuvrel::ocr
