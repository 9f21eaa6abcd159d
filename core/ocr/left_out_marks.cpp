#include "core/ocr/left_out_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// The baseline is taken from at least this many glyphs that stand on it.
constexpr size_t kLeastGlyphs = 3;
// A full stop's height and width, as shares of the line's median glyph
// height: from a stroke's weight in the lightest common faces to two
// fifths of a small letter. A bold face's full stop stands 0.28 to 0.36 of
// its x-height (DejaVu, Liberation and Noto), and a pixel more where a
// small size rounds it: "victor.mensah" in Noto Serif Bold Italic at 28
// pixels, a stop of 5 by 4 beside letters 15 tall, was read over.
constexpr float kLeastStop = 0.08f;
constexpr float kMostStop = 0.4f;
// Inside a run of glyphs, a full stop is a speck at least this share of
// the line's glyph height: a slanted serif face's hairlines break where
// the ink threshold cuts them, leaving bits of 2 by 2 pixels on the
// baseline beside glyphs 20 tall (the end of an e's lower stroke in
// Liberation Serif Italic at 30 pixels), and the faces whose full stops
// lie inside runs, slanted or bold, print them larger.
constexpr float kLeastInnerStop = 0.15f;
// Neither side more than this many times the other: round, not a rule.
constexpr float kMostStretch = 2.5f;
// How far its lowest ink may lie from the baseline: this share of the
// glyph height, or one and a half pixels where that is more.
constexpr float kBaselineSlack = 0.1f;
constexpr float kLeastSlack = 1.5f;
// A hyphen's bar, as shares of the line's median glyph height: at most
// kMostBarWeight thick (a pixel at least) and kLeastBarLength to
// kMostBarLength long (shorter is dust, or a full stop off the baseline
// of a tilted scan; longer a dash), at least kLeastBarStretch times as
// long as thick, its middle kLowestBar to
// kHighestBar above the baseline (a hyphen stands about a third of a digit
// up in the common faces; the arm of an underscore lies on the baseline).
// A scan's blur thickens a bar and wears its ends: the hyphens of social
// security and phone numbers left out of scans measured 3 or 4 rows
// against glyphs of 13 to 19 (0.21 to 0.23), 5 columns against 17 (0.29),
// and 5 by 3 or 7 by 4 (as little as 1.67 times as long as thick). A full
// stop stays nearer square and on the baseline. A bar's weight follows the
// glyphs it stands between, which can be taller than the line's: a bold
// face's hyphen between digits ("533-34-8708" in DejaVu Serif Bold at 27
// pixels, scanned at 300 dpi) is 4 rows thick beside digits of 20 on a
// line whose small letters stand 14.
constexpr float kMostBarWeight = 0.25f;
constexpr float kLeastBarLength = 0.28f;
constexpr float kMostBarLength = 0.9f;
constexpr float kLeastBarStretch = 1.6f;
constexpr float kLowestBar = 0.15f;
constexpr float kHighestBar = 0.6f;

// The line the glyphs standing on the baseline put their feet on. A scan
// tilts its lines: over a line of 1,270 pixels the feet of a scanned page
// fall 16 pixels, and a full stop at one end lies further from the middle
// of them all than from a letter's foot. So where each half of the line
// holds kLeastGlyphs such glyphs, the line runs through the middle of each
// half's feet, and is level where it cannot be told.
struct Baseline {
  float slope = 0;      // rows per column
  float intercept = 0;  // its row at column 0 of the ink
  float at(float x) const { return intercept + slope * x; }
};

// `feet`: (middle column, lowest row) of each glyph standing on the
// baseline, at least one.
Baseline fit_baseline(std::vector<std::pair<float, float>> feet) {
  auto median = [](std::vector<float> v) {
    std::ranges::sort(v);
    return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2.0f;
  };
  std::ranges::sort(feet);
  Baseline line;
  const size_t half = feet.size() / 2;
  if (half >= kLeastGlyphs) {
    auto middle_of = [&](size_t from, size_t to) {
      std::vector<float> xs, ys;
      for (size_t i = from; i < to; ++i) {
        xs.push_back(feet[i].first);
        ys.push_back(feet[i].second);
      }
      return std::pair{median(std::move(xs)), median(std::move(ys))};
    };
    const auto [x0, y0] = middle_of(0, half);
    const auto [x1, y1] = middle_of(feet.size() - half, feet.size());
    if (x1 > x0) line.slope = (y1 - y0) / (x1 - x0);
  }
  std::vector<float> intercepts;
  for (const auto& [x, y] : feet) intercepts.push_back(y - line.slope * x);
  line.intercept = median(intercepts);
  return line;
}

// A piece of ink that may be a full stop: its columns (into
// InkColumns::ink) and rows.
struct Speck {
  int64_t first = 0;
  int64_t last = 0;
  uint32_t top = 0;
  uint32_t bottom = 0;
  // The run whose glyph reaches over the speck (end_speck); none for a
  // speck in a run of its own.
  std::optional<size_t> under;
  // Found inside a run of glyphs (inner_specks): a full stop or nothing.
  bool inside = false;
};

// Flood fills the ink of a run from one of its pixels, as far as `most`
// pixels either way, keeping the piece's pixels in a window about that
// pixel (scratch space, kept from piece to piece): nearly every column of
// a line is tried.
class SmallPieces {
 public:
  SmallPieces(const InkRun& run, const InkColumns& ink, float most)
      : run_(run),
        ink_(ink),
        rows_(ink.mask.size() / ink.ink.size()),
        most_(most),
        reach_(static_cast<int64_t>(std::ceil(most))),
        side_(2 * reach_ + 1),
        window_(static_cast<size_t>(side_ * side_)) {}

  bool inked(int64_t x, int64_t y) const {
    return x >= run_.first && x <= run_.last && y >= 0 && static_cast<size_t>(y) < rows_ &&
           ink_.mask[static_cast<size_t>(y) * ink_.ink.size() + static_cast<size_t>(x)] != 0;
  }

  // The piece joined to the pixel at column `x0`, row `y0`, if it spans at
  // most `most` pixels either way.
  std::optional<Speck> from(int64_t x0, int64_t y0) {
    x0_ = x0;
    y0_ = y0;
    std::ranges::fill(window_, 0);
    Speck s{x0, x0, static_cast<uint32_t>(y0), static_cast<uint32_t>(y0), std::nullopt, false};
    todo_.assign(1, {x0, y0});
    at(x0, y0) = 1;
    while (!todo_.empty()) {
      const auto [x, y] = todo_.back();
      todo_.pop_back();
      s.first = std::min(s.first, x);
      s.last = std::max(s.last, x);
      s.top = std::min(s.top, static_cast<uint32_t>(y));
      s.bottom = std::max(s.bottom, static_cast<uint32_t>(y));
      if (static_cast<float>(s.last - s.first + 1) > most_ || static_cast<float>(s.bottom - s.top + 1) > most_) {
        return std::nullopt;
      }
      for (int64_t nx = x - 1; nx <= x + 1; ++nx) {
        for (int64_t ny = y - 1; ny <= y + 1; ++ny) {
          if (!inked(nx, ny)) continue;
          if (!in_window(nx, ny)) return std::nullopt;
          if (at(nx, ny) == 0) {
            at(nx, ny) = 1;
            todo_.emplace_back(nx, ny);
          }
        }
      }
    }
    return s;
  }

  // Whether the run holds ink other than the last piece found in columns
  // `first` to `last`, rows `from` to `to`.
  bool other_ink(int64_t first, int64_t last, int64_t from, int64_t to) const {
    for (int64_t x = first; x <= last; ++x) {
      for (int64_t y = std::max<int64_t>(from, 0); y <= to; ++y) {
        if (inked(x, y) && !(in_window(x, y) && window_[index(x, y)] != 0)) return true;
      }
    }
    return false;
  }

  // Whether `s`, the last piece found, is short of the whole run and the
  // rest of the run's ink in its columns (and the column either side) ends
  // above it by at least its own height and, below it, lies under row
  // `lowest`: clear of it, not a serif broken off its stem.
  bool clear(const Speck& s, int64_t lowest) const {
    if (s.first == run_.first && s.last == run_.last) return false;
    const auto height = static_cast<int64_t>(s.bottom - s.top + 1);
    return !other_ink(s.first - 1, s.last + 1, static_cast<int64_t>(s.top) - height + 1, lowest);
  }

  int64_t rows() const { return static_cast<int64_t>(rows_); }

 private:
  bool in_window(int64_t x, int64_t y) const { return std::abs(x - x0_) <= reach_ && std::abs(y - y0_) <= reach_; }
  size_t index(int64_t x, int64_t y) const {
    return static_cast<size_t>((y - y0_ + reach_) * side_ + (x - x0_ + reach_));
  }
  uint8_t& at(int64_t x, int64_t y) { return window_[index(x, y)]; }

  const InkRun& run_;
  const InkColumns& ink_;
  size_t rows_;
  float most_;
  int64_t reach_, side_;
  std::vector<uint8_t> window_;
  std::vector<std::pair<int64_t, int64_t>> todo_;
  int64_t x0_ = 0, y0_ = 0;
};

// The piece of ink of `run` joined to its pixel at column `x`, row `y`, if
// it is clear of the rest of the run's ink (SmallPieces::clear) down to the
// box's bottom.
std::optional<Speck> piece_from(const InkRun& run, const InkColumns& ink, int64_t x0, uint32_t y0, float most) {
  SmallPieces pieces(run, ink, most);
  std::optional<Speck> s = pieces.from(x0, y0);
  if (!s || !pieces.clear(*s, pieces.rows() - 1)) return std::nullopt;
  return s;
}

// The piece of ink at the right end of `run`, where the glyph read in the
// run reaches over it: the arm of an "r" or an "f" stands over a full stop
// printed after it, so the columns of the two form one run. The piece is
// the one joined to the lowest pixel of the run's last column or, where
// that is not one, the one joined to the lowest pixel of the run's last
// `most` columns: an italic arm reaches past the full stop under it
// ("victor.ivanova" in Noto Serif Italic at 29 pixels). (At a run's left
// end the same test takes the broken-off tail of a "5" or an "s" of a worn
// scan for a full stop, and few glyphs reach over one from the right.)
std::optional<Speck> end_speck(const InkRun& run, const InkColumns& ink, float most) {
  const size_t rows = ink.mask.size() / ink.ink.size();
  if (run.bottom >= rows || run.width() < 2) return std::nullopt;
  const int64_t end = run.last;
  const uint32_t end_bottom = ink.bottom[static_cast<size_t>(end)];
  if (std::optional<Speck> s = piece_from(run, ink, end, end_bottom, most)) return s;
  int64_t x = end;
  for (int64_t c = end - 1; c > run.first && static_cast<float>(end - c) < most; --c) {
    if (ink.bottom[static_cast<size_t>(c)] > ink.bottom[static_cast<size_t>(x)]) x = c;
  }
  if (ink.bottom[static_cast<size_t>(x)] <= end_bottom) return std::nullopt;
  return piece_from(run, ink, x, ink.bottom[static_cast<size_t>(x)], most);
}

// Whether the ink nearest above `speck` in its columns, at the right end
// of `run`, belongs to a glyph rather than to a piece no larger than `most`
// pixels either way (a colon's upper dot).
bool arm_over(const InkRun& run, const InkColumns& ink, const Speck& speck, float most) {
  SmallPieces pieces(run, ink, most);
  for (int64_t y = static_cast<int64_t>(speck.top) - 1; y >= 0; --y) {
    for (int64_t x = speck.first; x <= speck.last; ++x) {
      if (pieces.inked(x, y)) return !pieces.from(x, y);
    }
  }
  return false;
}

// Pieces of ink inside `run` (run `index` of the line) that may be full
// stops: each no more than `most` pixels either way, its lowest pixel
// within `slack` of the baseline, and clear of the rest of the run's ink
// in its columns (and the column either side) for its own height above
// and below it, and in its rows for half its height either side. A
// slanted face's descender hooks back under the glyph before it, so a
// full stop printed there shares its columns with glyphs on either side
// and lies inside a run: "r", "." and "f" of "victor.ferrari" in Noto
// Serif Italic at 32 pixels, the r's arm above the full stop and the f's
// hook 7 rows below it. A piece with ink above it in its columns lies
// under a glyph's arm (Speck::under is `index`).
std::vector<Speck> inner_specks(const InkRun& run, size_t index, const InkColumns& ink, const Baseline& baseline,
                                float slack, float most) {
  std::vector<Speck> found;
  SmallPieces pieces(run, ink, most);
  const int64_t rows = pieces.rows();
  for (int64_t x0 = run.first; x0 <= run.last; ++x0) {
    if (!found.empty() && x0 <= found.back().last) continue;
    // The lowest pixel of the column no further below the baseline than
    // the slack, and no further above it.
    const float base = baseline.at(static_cast<float>(x0) + 0.5f);
    int64_t y0 = std::min(rows - 1, static_cast<int64_t>(std::floor(base + slack)));
    const auto highest = static_cast<int64_t>(std::ceil(base - slack));
    while (y0 >= highest && y0 >= 0 && !pieces.inked(x0, y0)) --y0;
    if (y0 < highest || y0 < 0) continue;
    std::optional<Speck> s = pieces.from(x0, y0);
    const auto height = static_cast<int64_t>(s ? s->bottom - s->top + 1 : 0);
    if (!s || !pieces.clear(*s, static_cast<int64_t>(s->bottom) + height)) continue;
    // Paper on either side of it, half its height wide, two columns at
    // least: a scan breaks a glyph's thin end off its body by a column or
    // so (the foot of an italic 3 or 5, "327.5" for "3275").
    const int64_t side = std::max<int64_t>(2, (height + 1) / 2);
    if (pieces.other_ink(s->first - side, s->first - 1, s->top, s->bottom) ||
        pieces.other_ink(s->last + 1, s->last + side, s->top, s->bottom)) {
      continue;
    }
    s->inside = true;
    // Ink above it in its own columns: a glyph's arm.
    if (pieces.other_ink(s->first, s->last, 0, static_cast<int64_t>(s->top) - 1)) s->under = index;
    found.push_back(*s);
  }
  return found;
}

// Glyphs whose arm reaches right over an empty corner on the baseline,
// where a full stop printed after them can stand.
bool reaches_over_its_foot(std::string_view c) {
  return c.size() == 1 && std::string_view("fFPrTvVwWyY7").find(c[0]) != std::string_view::npos;
}

float middle_column(int64_t first, int64_t last) { return static_cast<float>(first + last) / 2.0f; }

}  // namespace

void put_back_left_out_marks(GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  if (path.steps == 0 || path.chars.empty()) return;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  auto centre = [&](size_t i) { return read_x(path, box, i); };

  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  std::vector<int> readers(runs.size(), 0);  // characters read in each run
  for (const std::optional<size_t>& r : run_of) {
    if (r) ++readers[*r];
  }
  std::vector<uint32_t> heights;
  std::vector<std::pair<float, float>> feet;
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (!run_of[i] || readers[*run_of[i]] != 1 || !stands_on_baseline(path.chars[i].text)) continue;
    const InkRun& run = runs[*run_of[i]];
    heights.push_back(run.height());
    feet.emplace_back(middle_column(run.first, run.last), static_cast<float>(run.bottom));
  }
  if (heights.size() < kLeastGlyphs) return;
  const auto height = static_cast<float>(median_pixels(heights));
  const Baseline baseline = fit_baseline(std::move(feet));
  const float slack = std::max(kLeastSlack, kBaselineSlack * height);

  std::vector<PathChar> chars;
  chars.reserve(path.chars.size());
  size_t next = 0;  // the first character of path not yet copied
  size_t added = 0;
  auto gap = path.gaps.begin();
  auto is_stop = [&](const Speck& s) {
    const auto h = static_cast<float>(s.bottom - s.top + 1);
    const auto w = static_cast<float>(s.last - s.first + 1);
    const float least = (s.inside ? kLeastInnerStop : kLeastStop) * height;
    return h >= least && h <= kMostStop * height && w >= least &&
           w <= kMostStop * height && h <= kMostStretch * w && w <= kMostStretch * h &&
           std::abs(static_cast<float>(s.bottom) - baseline.at(middle_column(s.first, s.last))) <= slack;
  };
  // A colon read between two letters or digits where the ink shows a full
  // stop: the glyph before it reaches over the stop, and the end of its arm
  // stands above it like a colon's upper dot ("victor:berg" for
  // "victor.berg" in Noto Serif Italic at 29 pixels, the r's terminal over
  // the full stop). A colon's upper dot is a piece of its own; the arm is
  // the glyph's. And a colon ends a label: the glyph after it stands a
  // word gap away, where the recognizer lost the space ("Ref: victor" on a
  // scan of Noto Serif Italic at 29 pixels, the f's arm blurred into the
  // colon's upper dot, 10 columns of paper before the v), while the glyph
  // after a full stop follows a letter gap away.
  const float word_width = word_gap_width(box.y1 - box.y0, ink.letter_gap, kWordGapRule);
  for (size_t i = 1; i + 1 < path.chars.size(); ++i) {
    if (path.chars[i].text != ":" || !reaches_over_its_foot(path.chars[i - 1].text) ||
        !is_letter_or_digit(path.chars[i + 1].text) || !run_of[i - 1] || !run_of[i + 1] ||
        *run_of[i + 1] <= *run_of[i - 1] || (run_of[i] && run_of[i] != run_of[i - 1])) {
      continue;
    }
    const InkRun& run = runs[*run_of[i - 1]];
    if (static_cast<float>(runs[*run_of[i + 1]].first - run.last - 1) >= word_width) continue;
    std::optional<Speck> speck = end_speck(run, ink, kMostStop * height);
    if (!speck || !is_stop(*speck) || !arm_over(run, ink, *speck, kMostStop * height)) continue;
    path.chars[i].text = ".";
  }
  // Specks in runs of their own, and at the right end of a run one
  // character was read in, left to right.
  std::vector<Speck> specks;
  for (size_t r = 0; r < runs.size(); ++r) {
    const InkRun& run = runs[r];
    if (readers[r] == 0) {
      specks.push_back(Speck{run.first, run.last, run.top, run.bottom, std::nullopt, false});
      continue;
    }
    std::optional<Speck> end;
    if (readers[r] == 1) {
      end = end_speck(run, ink, kMostStop * height);
      if (end) {
        end->under = r;
        specks.push_back(*end);
      }
    }
    for (const Speck& s : inner_specks(run, r, ink, baseline, slack, kMostStop * height)) {
      if (!end || s.first != end->first || s.top != end->top) specks.push_back(s);
    }
  }
  // Specks in order along the line: those inside a run come after its end.
  std::ranges::sort(specks, {}, [](const Speck& s) { return s.first; });
  // The taller of the glyphs on either side of a speck in a run of its
  // own, and the line's glyph height where that is more.
  auto flanking_height = [&](const Speck& s) {
    const auto after = std::ranges::upper_bound(runs, s.last, {}, &InkRun::first);
    float tallest = height;
    if (after != runs.end()) tallest = std::max(tallest, static_cast<float>(after->height()));
    const auto at = std::ranges::lower_bound(runs, s.first, {}, &InkRun::first);
    if (at != runs.begin()) tallest = std::max(tallest, static_cast<float>(std::prev(at)->height()));
    return tallest;
  };
  auto is_hyphen = [&](const Speck& s) {
    const auto h = static_cast<float>(s.bottom - s.top + 1);
    const auto w = static_cast<float>(s.last - s.first + 1);
    const float above = baseline.at(middle_column(s.first, s.last)) - static_cast<float>(s.top + s.bottom) / 2.0f;
    return !s.under && !s.inside && h <= std::max(1.0f, kMostBarWeight * flanking_height(s)) &&
           w >= kLeastBarLength * height &&
           w <= kMostBarLength * height && w >= kLeastBarStretch * h && above >= kLowestBar * height &&
           above <= kHighestBar * height;
  };
  // A full stop read in a run of its own between two letters or digits
  // where its ink is a hyphen's bar, not a speck on the baseline, is a
  // hyphen ("(653) 765.4840" in a scan of Liberation Serif at 20 pixels,
  // 300 dpi: a bar 5 columns by 3 rows, its middle a third of the glyph
  // height above the baseline).
  for (size_t i = 1; i + 1 < path.chars.size(); ++i) {
    if (path.chars[i].text != "." || !run_of[i] || readers[*run_of[i]] != 1 ||
        !is_letter_or_digit(path.chars[i - 1].text) || !is_letter_or_digit(path.chars[i + 1].text)) {
      continue;
    }
    const InkRun& run = runs[*run_of[i]];
    const Speck bar{run.first, run.last, run.top, run.bottom, std::nullopt, false};
    if (is_hyphen(bar) && !is_stop(bar)) path.chars[i].text = "-";
  }
  // Whether character `i` was read in the paper between run `r` and the
  // one before it, and no character within run `r`'s columns before
  // `until` (a column of the ink).
  auto read_just_before = [&](size_t r, size_t i, int64_t until) {
    const float at = centre(i) - static_cast<float>(ink.left);
    const auto first = static_cast<float>(runs[r].first), end = static_cast<float>(until);
    if (at >= first || (r > 0 && at < static_cast<float>(runs[r - 1].last + 1))) return false;
    for (size_t j = 0; j < path.chars.size(); ++j) {
      const float x = centre(j) - static_cast<float>(ink.left);
      if (path.chars[j].text != " " && x >= first && x < end) return false;
    }
    return true;
  };
  for (const Speck& speck : specks) {
    const std::string_view mark = is_stop(speck) ? "." : is_hyphen(speck) ? "-" : "";
    if (mark.empty()) continue;
    const float x = static_cast<float>(ink.left) + static_cast<float>(speck.first + speck.last + 1) / 2.0f;
    // The characters read before the speck are copied over; it must stand
    // right after a letter or digit and before another. Beside a mark the
    // recognizer did read, the speck is most likely that mark.
    size_t at = next;
    while (at < path.chars.size() && centre(at) < x) ++at;
    if (at == 0 || at == path.chars.size() || !is_letter_or_digit(path.chars[at - 1].text) ||
        !is_letter_or_digit(path.chars[at].text)) {
      continue;
    }
    // Digits hook under no full stop, and inside a run between two of them
    // a speck is a piece a scan broke off a slanted digit: the foot of the
    // stem of Liberation Serif Italic's 7 under its own arm ("7.946").
    if (speck.inside && is_digit(path.chars[at - 1].text) && is_digit(path.chars[at].text)) continue;
    // A speck under a glyph's arm must follow the character read in that
    // glyph: where the characters were placed a glyph off their own
    // ("jeff." read over the touching "ff" and the full stop), the speck
    // may be one the recognizer did read. A character read in the paper
    // just before the glyph, where nothing was read within its columns,
    // is that glyph's, whichever run it was taken for: "omar.ivanova" in
    // Noto Serif at 29 pixels, the r read two columns before its stem, the
    // i two columns past the full stop. Inside a run, nothing may be read
    // in the run before the speck: "peter.jones" in Noto Serif Bold Italic
    // at 28 pixels, the r read a column before the run its arm, the full
    // stop and the j's hook make, the j read in it.
    const int64_t until = speck.inside ? speck.first : runs[speck.under.value_or(0)].last + 1;
    if (speck.under && run_of[at - 1] != speck.under && !read_just_before(*speck.under, at - 1, until)) {
      continue;
    }
    // And that glyph must be one with an arm over an empty foot. The lower
    // terminal of a "C", an "e" or an "s" ends at the glyph's right under
    // its upper one, and a scan breaks it off now and then: on a turned
    // line, whose baseline is followed, "Charged" read "C.harged".
    if (speck.under && !reaches_over_its_foot(path.chars[at - 1].text)) continue;
    for (; next < at; ++next) chars.push_back(path.chars[next]);
    const auto where = static_cast<size_t>(std::max(0.0f, std::floor((x - box.x0) / step)));
    chars.push_back(PathChar{std::clamp(where, path.chars[at - 1].step, path.chars[at].step), mark, std::nullopt, {}});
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
