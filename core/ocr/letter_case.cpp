#include "core/ocr/letter_case.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/glyph_pieces.h"
#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

constexpr std::string_view kSmall = "cosuvwxz";
constexpr std::string_view kCapital = "COSUVWXZ";

// A letter is measured against the capitals of its word when at least
// this many of them could be measured.
constexpr size_t kLeastCapitals = 2;
// A letter is a capital when its ink stands at least this share of the
// capitals' height. A small letter of the common faces stands at 0.7 to
// 0.8 of it, but a scan's blur spreads both by the same pixel or two, and
// in print 13 pixels high a small "s" or "z" of Liberation Mono measured
// 12 against the capitals' 13 (0.92), while capitals read small measured
// 13 of 14 at worst: so it is set above the one and gives up the other.
// From 17 pixels up a capital one pixel short still counts.
constexpr float kCapitalHeight = 0.94f;
// How far the letter's lowest ink may lie from the capitals' baseline, as a
// share of their height, for the two to be measured alike.
constexpr float kBaselineSlack = 0.15f;

// A J reaches below the baseline in some faces, by up to a third of the
// capitals' height.
constexpr float kMostBelowBaseline = 0.4f;

// Glyphs that touch do so at their feet: serifs, and a scan's blur that
// joins them there. Above this share of the capitals' height over their
// baseline a letter's strokes stand apart from its neighbours' in the
// common faces, slanted or not, and every letter of "cosuvwxz" has a
// stroke that reaches below it.
constexpr float kFootShare = 0.25f;

// Whether `c` is a small letter that shares its shape with its capital.
bool shares_capitals_shape(std::string_view c) { return c.size() == 1 && kSmall.find(c[0]) != std::string_view::npos; }
// A small g, p, q or y reaches below the baseline, where its capital stands
// on it.
constexpr std::string_view kDescending = "gpqy";
constexpr std::string_view kDescendingCapital = "GPQY";
bool descends_where_capital_stands(std::string_view c) {
  return c.size() == 1 && kDescending.find(c[0]) != std::string_view::npos;
}

// Part `k` of `n` equal parts of `run`: glyphs of one width that touch;
// none where the part holds no whole column. A part is measured whole: the
// W's of a monospaced face touch at the tips of their arms, which alone
// reach the cap height.
std::optional<InkRun> part_of(const InkRun& run, size_t n, size_t k, const InkColumns& ink) {
  const double width = static_cast<double>(run.width()) / static_cast<double>(n);
  const double from = static_cast<double>(run.first) + width * static_cast<double>(k);
  const auto first = static_cast<int64_t>(std::ceil(from));
  const int64_t last = std::min(static_cast<int64_t>(std::ceil(from + width)) - 1, run.last);
  if (last < first) return std::nullopt;
  return run_over(ink, first, last);
}

// The capitals a letter is measured against: their median height and
// lowest row.
struct Capitals {
  float height = 0;
  float baseline = 0;
};

// Capitals that stand on the baseline and reach the cap height in every
// common face: J and Q reach below the line in some.
bool is_measuring_capital(std::string_view c) { return is_capital(c) && c[0] != 'J' && c[0] != 'Q'; }

// Whether every row of `run` holds ink: one stroke from top to bottom, not
// a dot standing apart above a stem.
bool unbroken(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  if (columns == 0 || ink.mask.size() / columns <= run.bottom) return false;
  for (uint32_t y = run.top; y <= run.bottom; ++y) {
    const uint8_t* row = &ink.mask[size_t{y} * columns];
    if (std::none_of(row + run.first, row + run.last + 1, [](uint8_t v) { return v != 0; })) return false;
  }
  return true;
}

// The bounds of the piece of ink holding the lowest pixel of `run`'s last
// column; none where it reaches the run's first column (the run's glyphs
// touch) or the pixels were not kept.
std::optional<InkRun> last_piece(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  if (columns == 0 || ink.mask.size() / columns <= run.bottom) return std::nullopt;
  const auto rows = static_cast<uint32_t>(ink.mask.size() / columns);
  const auto x = static_cast<size_t>(run.last);
  std::optional<size_t> start;
  for (uint32_t y = run.top; y <= run.bottom; ++y) {
    if (ink.mask[size_t{y} * columns + x]) start = size_t{y} * columns + x;
  }
  if (!start) return std::nullopt;
  std::vector<uint8_t> seen(ink.mask.size(), 0);
  InkRun piece{run.last, run.last, run.bottom, run.top};
  for (const size_t p : ink_piece_at(ink.mask, static_cast<uint32_t>(columns), rows, *start, seen)) {
    piece.first = std::min(piece.first, static_cast<int64_t>(p % columns));
    piece.top = std::min(piece.top, static_cast<uint32_t>(p / columns));
    piece.bottom = std::max(piece.bottom, static_cast<uint32_t>(p / columns));
  }
  if (piece.first <= run.first) return std::nullopt;
  return piece;
}

// Whether `e`, read as a small "j", is a capital J by its ink: no dot, and
// from the capitals' top down to their baseline or a little below it.
bool capital_j(const InkRun& e, const Capitals& against, const InkColumns& ink) {
  const float bottom = static_cast<float>(e.bottom);
  const float reach = against.baseline - static_cast<float>(e.top) + 1;
  return bottom >= against.baseline - kBaselineSlack * against.height &&
         bottom <= against.baseline + kMostBelowBaseline * against.height &&
         reach >= kCapitalHeight * against.height && reach <= (1 + kBaselineSlack) * against.height &&
         unbroken(e, ink);
}

}  // namespace

void read_case_by_height(GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  if (path.steps == 0) return;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return;
  const size_t count = path.chars.size();
  // Each character's glyph: the run of ink where it was read. A run that
  // two characters were read in holds glyphs that touch or share columns,
  // whose heights the run cannot tell apart (own_glyph, above_foot and
  // j_glyph look for their own pieces of ink).
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  auto glyph = [&](size_t i) -> const InkRun* {
    const std::optional<size_t> run = own_run(run_of, i);
    return run ? &runs[*run] : nullptr;
  };
  // The median height and baseline of the capitals among characters
  // [from, to) that could be measured; none where too few could. A capital
  // that shares its run is measured by its own piece of ink there, where it
  // has one ("xEXD" in Noto Serif Italic: the four lean into each other's
  // columns without touching).
  auto capitals = [&](size_t from, size_t to) -> std::optional<Capitals> {
    std::vector<uint32_t> heights, baselines;
    for (size_t i = from; i < to; ++i) {
      if (!is_measuring_capital(path.chars[i].text)) continue;
      if (const std::optional<InkRun> e = own_glyph(path, box, ink, runs, run_of, i)) {
        heights.push_back(e->height());
        baselines.push_back(e->bottom);
      }
    }
    if (heights.size() < kLeastCapitals) return std::nullopt;
    return Capitals{static_cast<float>(median_pixels(heights)), static_cast<float>(median_pixels(baselines))};
  };
  std::optional<std::optional<Capitals>> of_line;  // worked out where first wanted
  // The glyph of a "j": its own run, or where it is the last of the run it
  // was read in, the piece of ink at the foot of the run's last column. The
  // hook of a J reaches under the letter before it in some faces ("WJ" in
  // Noto Sans), and the two form one run though their ink does not touch.
  // The recognizer can place the j a glyph late, in the run of the
  // character after it, the run before holding only the character before
  // ("DWJB" in DejaVu Sans Bold at 37 pixels, 200 dpi, read "DWjB": the j
  // and the B read in the B's run): there it is that run's last piece.
  auto j_glyph = [&](size_t i) -> std::optional<InkRun> {
    if (const InkRun* e = glyph(i)) return *e;
    if (!run_of[i]) return std::nullopt;
    if (i + 1 < count && run_of[i + 1] == run_of[i]) {
      const bool late = i > 0 && run_of[i - 1] && *run_of[i - 1] + 1 == *run_of[i] &&
                        (i < 2 || run_of[i - 2] != run_of[i - 1]);
      return late ? last_piece(runs[*run_of[i - 1]], ink) : std::nullopt;
    }
    return last_piece(runs[*run_of[i]], ink);
  };
  // The glyph of each letter that shares its capital's shape: its own run,
  // or where letters read only such letters touch ("PQww" for "PQWW" in a
  // monospaced face, whose W's fill their cells), its share of their run.
  std::vector<std::optional<InkRun>> shared_shape(count);
  for (size_t i = 0; i < count;) {
    size_t end = i + 1;
    while (end < count && run_of[i] && run_of[end] == run_of[i]) ++end;
    const bool all = run_of[i] && std::all_of(path.chars.begin() + static_cast<std::ptrdiff_t>(i),
                                 path.chars.begin() + static_cast<std::ptrdiff_t>(end),
                                 [](const PathChar& c) { return shares_capitals_shape(c.text); });
    const size_t n = end - i;
    for (size_t k = 0; all && k < n; ++k) {
      const InkRun& run = runs[*run_of[i]];
      shared_shape[i + k] = n == 1 ? run : part_of(run, n, k, ink);
    }
    i = end;
  }

  // The glyph of a letter read in a run beside a capital or a digit: in a
  // slanted face glyphs lean into each other's columns, and on a scan they
  // join at their feet ("MTOx", "RxSI" for the bank codes "MTOX", "RXSI"),
  // so it is measured by its piece of ink above the feet, standing apart
  // from its neighbours' there and reaching down to the feet, from the top
  // of that piece to the capitals' baseline. None where its neighbour's
  // piece is its own (the two touch above their feet too), or where the
  // piece stops short of the feet (it does not stand on the baseline).
  auto above_foot = [&](size_t i, const Capitals& against) -> std::optional<InkRun> {
    const float foot = against.baseline - kFootShare * against.height;
    if (foot < 0) return std::nullopt;
    const auto rows = static_cast<uint32_t>(foot);
    const std::optional<InkRun> piece = own_piece(path, box, ink, runs, run_of, i, rows);
    if (!piece || piece->bottom != rows) return std::nullopt;
    return InkRun{piece->first, piece->last, piece->top, static_cast<uint32_t>(std::lround(against.baseline))};
  };

  // Words end at the spaces read, and where the runs of ink two
  // neighbouring characters were read in lie a word gap apart by the line's
  // letters: the spaces the recognizer left out are put back later, and a
  // line read again stretched comes out with none read at all
  // ("listsPayintoGB31IJxA83065818698671was"), one word that holds small
  // letters. (The widest gap near two characters can lie beyond one of
  // them, as before a J read at its hook; the gap between their own runs
  // cannot.)
  std::vector<uint8_t> word_starts(count, 0);
  const float word_width = word_gap_width(box.y1 - box.y0, ink.letter_gap, kWordGapRule);
  for (size_t i = 1; i < count; ++i) {
    if (!run_of[i - 1] || !run_of[i] || *run_of[i] <= *run_of[i - 1]) continue;
    const int64_t paper = runs[*run_of[i]].first - runs[*run_of[i - 1]].last - 1;
    word_starts[i] = static_cast<float>(paper) >= word_width;
  }
  // A sans face prints its I as its l, one bar, and the recognizer reads
  // it "l" at the end of a bank code as often as not ("QsAl" for "QSAI"):
  // the stage that tells the two apart by the page's glyphs comes after
  // this one. An "l" whose neighbours are capitals is neither a capital
  // nor a small letter here.
  auto beside_capitals_only = [&](size_t i) { return neighbours_are(path, word_starts, i, is_capital); };
  for (size_t begin = 0; begin < count;) {
    if (path.chars[begin].text == " ") {
      ++begin;
      continue;
    }
    size_t end = begin;
    bool other_small = false;
    bool candidate = false;
    size_t capitals_read = 0;
    for (; end < count && path.chars[end].text != " " && (end == begin || !word_starts[end]); ++end) {
      const std::string_view c = path.chars[end].text;
      if (c == "j" || shares_capitals_shape(c) || descends_where_capital_stands(c)) {
        candidate = true;
      } else if (is_small_letter(c) && !(c == "l" && beside_capitals_only(end))) {
        other_small = true;
      } else if (is_capital(c)) {
        ++capitals_read;
      }
    }
    if (candidate && !other_small) {
      // Capitals that touch in a word ("WA", "LA"), or a word of one
      // capital, leave too few of its own to measure against; the line's
      // stand on the same baseline.
      std::optional<Capitals> against = capitals(begin, end);
      if (!against && capitals_read > 0) {
        if (!of_line) of_line = capitals(0, count);
        against = *of_line;
      }
      auto stands_as_capital = [&](const InkRun& e) {
        return std::abs(static_cast<float>(e.bottom) - against->baseline) <= kBaselineSlack * against->height &&
               static_cast<float>(e.height()) >= kCapitalHeight * against->height;
      };
      // A g, p, q or y whose own run does not stand so is another small
      // letter, and the word stays as read.
      bool small_descender = false;
      for (size_t i = begin; against && i < end; ++i) {
        const InkRun* e = glyph(i);
        if (descends_where_capital_stands(path.chars[i].text) && (e == nullptr || !stands_as_capital(*e))) {
          small_descender = true;
        }
      }
      for (size_t i = begin; against && !small_descender && i < end; ++i) {
        const std::string_view c = path.chars[i].text;
        if (c == "j") {
          const std::optional<InkRun> e = j_glyph(i);
          if (e && capital_j(*e, *against, ink)) path.chars[i].text = "J";
        } else if (descends_where_capital_stands(c)) {
          path.chars[i].text = kDescendingCapital.substr(kDescending.find(c[0]), 1);
        } else if (const size_t which = c.size() == 1 ? kSmall.find(c[0]) : std::string_view::npos;
                   which != std::string_view::npos) {
          const std::optional<InkRun> e = shared_shape[i] ? shared_shape[i] : above_foot(i, *against);
          if (e && stands_as_capital(*e)) path.chars[i].text = kCapital.substr(which, 1);
        }
      }
    }
    begin = end;
  }
}

}  // namespace nuvrel::ocr
