#include "core/ocr/glyph_pieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/ocr/ink_runs.h"

namespace nuvrel::ocr {
namespace {

// Pieces of ink nearer each other than this many pixels, or than the
// line's letter gap where that is wider, are one glyph: a scan breaks the
// arch of an "n", an "m" or a "u" in small type and leaves a pixel or two
// of paper inside it, where glyphs a face sets close stand their letter
// gap apart though they share a column ("AY"). Measured: the pieces of
// broken glyphs on scanned pages lay 2 or 3 pixels apart, those of
// close-set capitals 4 to 6.
constexpr int64_t kApartPixels = 4;
// The letter gap taken for that at most: it bounds the pixels looked at
// around each pixel of a piece.
constexpr float kMostApartPixels = 9.0f;

// Two strokes standing near each other all along are two glyphs, not the
// pieces of one: a slanted face leans two l's side by side 2 or 3 pixels
// apart ("Hill" in Liberation Sans Italic at 26 pixels). A piece is a
// stroke where at least kStrokeRows of its rows span no more than
// kStrokeSpread times the median of its rows' spans, and at most
// kStrokeWidth of its height (the arch of a broken n spans half of it, a
// serif or a flag twice the stem); two stand side by side where each spans
// at least kStrokeRows of the other's rows and in kStrokeRows of the rows
// they share they stand near with paper between (the two arms of an A
// broken at its top, or a k's arm broken off its stem, draw apart row by
// row).
constexpr float kStrokeRows = 0.8f;
constexpr int64_t kStrokeSpread = 2;
constexpr float kStrokeWidth = 0.3f;

// The pieces of ink of a run's columns from its top down to a row, each
// with the columns and rows it spans.
class RunPieces {
 public:
  RunPieces(const InkRun& run, const InkColumns& ink, uint32_t bottom)
      : first_(run.first), width_(run.width()), rows_(bottom >= run.top ? bottom - run.top + 1 : 0) {
    const size_t columns = ink.ink.size();
    if (rows_ == 0 || columns == 0 || ink.mask.size() / columns <= bottom) {
      rows_ = 0;
      return;
    }
    std::vector<uint8_t> mask(size_t{width_} * rows_);
    for (uint32_t y = 0; y < rows_; ++y) {
      const uint8_t* row = &ink.mask[(run.top + y) * columns + static_cast<size_t>(run.first)];
      std::copy(row, row + width_, mask.begin() + static_cast<std::ptrdiff_t>(size_t{y} * width_));
    }
    label_.assign(mask.size(), kNone);
    std::vector<uint8_t> seen(mask.size(), 0);
    for (size_t p = 0; p < mask.size(); ++p) {
      if (mask[p] == 0 || seen[p] != 0) continue;
      InkRun piece{width_, 0, rows_, 0};
      for (const size_t q : ink_piece_at(mask, width_, rows_, p, seen)) {
        label_[q] = bounds_.size();
        piece.first = std::min(piece.first, static_cast<int64_t>(q % width_));
        piece.last = std::max(piece.last, static_cast<int64_t>(q % width_));
        piece.top = std::min(piece.top, static_cast<uint32_t>(q / width_));
        piece.bottom = std::max(piece.bottom, static_cast<uint32_t>(q / width_));
      }
      bounds_.push_back(InkRun{run.first + piece.first, run.first + piece.last, run.top + piece.top,
                               run.top + piece.bottom});
    }
  }

  // The piece nearest the middle of the rows at column `x` (an x of the
  // ink's own); none where there is no ink.
  std::optional<size_t> nearest(float x) const {
    std::optional<size_t> best;
    float best_distance = 0;
    const float middle = static_cast<float>(rows_) / 2.0f;
    for (size_t p = 0; p < label_.size(); ++p) {
      if (label_[p] == kNone) continue;
      const float dx = static_cast<float>(first_ + static_cast<int64_t>(p % width_)) + 0.5f - x;
      const float dy = static_cast<float>(p / width_) + 0.5f - middle;
      const float distance = dx * dx + dy * dy;
      if (!best || distance < best_distance) {
        best = label_[p];
        best_distance = distance;
      }
    }
    return best;
  }

  const InkRun& bounds(size_t piece) const { return bounds_[piece]; }

 private:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();
  int64_t first_;
  uint32_t width_;
  uint32_t rows_;
  std::vector<size_t> label_;  // the piece of each pixel, row by row
  std::vector<InkRun> bounds_;
};

}  // namespace

std::optional<InkRun> own_piece(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                const std::vector<InkRun>& runs, const std::vector<std::optional<size_t>>& run_of,
                                size_t i, uint32_t bottom) {
  if (!run_of[i] || path.steps == 0) return std::nullopt;
  const InkRun& run = runs[*run_of[i]];
  const RunPieces pieces(run, ink, bottom);
  auto column = [&](size_t k) { return read_x(path, box, k) - static_cast<float>(ink.left); };
  const std::optional<size_t> own = pieces.nearest(column(i));
  if (!own) return std::nullopt;
  for (const size_t k : {i - 1, i + 1}) {
    if (k < run_of.size() && run_of[k] == run_of[i] && pieces.nearest(column(k)) == own) return std::nullopt;
  }
  return pieces.bounds(*own);
}

std::optional<InkRun> own_glyph(const GreedyPath& path, const TextBox& box, const InkColumns& ink,
                                const std::vector<InkRun>& runs, const std::vector<std::optional<size_t>>& run_of,
                                size_t i) {
  if (const std::optional<size_t> run = own_run(run_of, i)) return runs[*run];
  if (!run_of[i]) return std::nullopt;
  return own_piece(path, box, ink, runs, run_of, i, runs[*run_of[i]].bottom);
}

std::vector<std::pair<int64_t, int64_t>> glyph_columns(const InkColumns& ink, int64_t first, int64_t last,
                                                       uint32_t top, size_t rows_above) {
  const std::vector<std::pair<int64_t, int64_t>> whole = {{first, last}};
  if (rows_above <= top) return whole;
  const auto width = static_cast<uint32_t>(last - first + 1);
  const auto height = static_cast<uint32_t>(rows_above - top);
  const size_t columns = ink.ink.size();
  std::vector<uint8_t> mask(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &ink.mask[(top + y) * columns + static_cast<size_t>(first)];
    std::copy(row, row + width, mask.begin() + static_cast<std::ptrdiff_t>(size_t{y} * width));
  }
  struct Piece {
    int64_t first, last;
    uint32_t top, bottom;
    std::vector<size_t> pixels;
  };
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  std::vector<Piece> pieces;
  std::vector<size_t> piece_at(mask.size(), kNone);
  std::vector<uint8_t> seen(mask.size(), 0);
  for (size_t p = 0; p < mask.size(); ++p) {
    if (mask[p] == 0 || seen[p] != 0) continue;
    Piece piece{width, 0, height, 0, ink_piece_at(mask, width, height, p, seen)};
    for (const size_t q : piece.pixels) {
      piece_at[q] = pieces.size();
      piece.first = std::min(piece.first, static_cast<int64_t>(q % width));
      piece.last = std::max(piece.last, static_cast<int64_t>(q % width));
      piece.top = std::min(piece.top, static_cast<uint32_t>(q / width));
      piece.bottom = std::max(piece.bottom, static_cast<uint32_t>(q / width));
    }
    pieces.push_back(std::move(piece));
  }
  // Where each piece's ink starts and ends in each row (first > last where
  // it has none), and whether it is a stroke: worked out for a piece only
  // where it may join another, as most runs hold one piece.
  std::vector<std::vector<std::pair<int64_t, int64_t>>> rows_of(pieces.size());
  auto rows = [&](size_t i) -> const std::vector<std::pair<int64_t, int64_t>>& {
    if (rows_of[i].empty()) {
      rows_of[i].assign(height, {width, -1});
      for (const size_t q : pieces[i].pixels) {
        auto& [from, to] = rows_of[i][q / width];
        from = std::min(from, static_cast<int64_t>(q % width));
        to = std::max(to, static_cast<int64_t>(q % width));
      }
    }
    return rows_of[i];
  };
  std::vector<std::optional<bool>> strokes(pieces.size());
  auto stroke = [&](size_t i) {
    if (strokes[i]) return *strokes[i];
    const float tall = static_cast<float>(pieces[i].bottom - pieces[i].top + 1);
    std::vector<int64_t> spans;
    for (const auto& [from, to] : rows(i)) {
      if (from <= to) spans.push_back(to - from + 1);
    }
    bool narrow_rows = false;
    if (tall >= kLeastGlyphHeight && !spans.empty()) {
      std::ranges::nth_element(spans, spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2));
      const int64_t widest = std::min(kStrokeSpread * spans[spans.size() / 2],
                                      static_cast<int64_t>(std::floor(kStrokeWidth * tall)));
      const auto narrow = std::ranges::count_if(spans, [&](int64_t span) { return span <= widest; });
      narrow_rows = static_cast<float>(narrow) >= kStrokeRows * static_cast<float>(spans.size());
    }
    strokes[i] = narrow_rows;
    return narrow_rows;
  };
  auto share = [](size_t part, size_t whole) {
    return static_cast<float>(part) >= kStrokeRows * static_cast<float>(whole);
  };
  // Whether strokes `a` and `b`, `b` further right, stand side by side.
  auto side_by_side = [&](size_t a, size_t b, int64_t reach) {
    if (!stroke(a) || !stroke(b)) return false;
    size_t shared = 0, near = 0;
    const auto& a_rows = rows(a);
    const auto& b_rows = rows(b);
    for (uint32_t y = 0; y < height; ++y) {
      const auto& [a_from, a_to] = a_rows[y];
      const auto& [b_from, b_to] = b_rows[y];
      if (a_from > a_to || b_from > b_to) continue;
      ++shared;
      if (b_from > a_to + 1 && b_from - a_to <= reach + 1) ++near;
    }
    return share(shared, pieces[a].bottom - pieces[a].top + 1) &&
           share(shared, pieces[b].bottom - pieces[b].top + 1) && share(near, shared);
  };
  std::vector<size_t> order(pieces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, {}, [&](size_t i) { return pieces[i].first; });
  // Whether a pixel of piece `i` lies within `reach` pixels of one of
  // glyph `g`'s (pieces taken into it marked in `glyph_of`).
  const float gap = std::isfinite(ink.letter_gap) ? std::clamp(ink.letter_gap, 0.0f, kMostApartPixels) : 0.0f;
  const int64_t reach = std::max(kApartPixels, static_cast<int64_t>(std::lround(gap))) - 1;
  std::vector<size_t> glyph_of(pieces.size(), kNone);
  auto near = [&](size_t i, size_t g) {
    for (const size_t q : pieces[i].pixels) {
      const auto x = static_cast<int64_t>(q % width);
      const auto y = static_cast<int64_t>(q / width);
      for (int64_t v = std::max<int64_t>(0, y - reach); v <= std::min<int64_t>(height - 1, y + reach); ++v) {
        for (int64_t u = std::max<int64_t>(0, x - reach); u <= std::min<int64_t>(width - 1, x + reach); ++u) {
          const size_t other = piece_at[static_cast<size_t>(v) * width + static_cast<size_t>(u)];
          if (other != kNone && glyph_of[other] == g) return true;
        }
      }
    }
    return false;
  };
  std::vector<Piece> glyphs;
  std::vector<std::optional<size_t>> sole;  // each glyph's piece, where it is one
  for (const size_t i : order) {
    const Piece& piece = pieces[i];
    if (!glyphs.empty()) {
      Piece& before = glyphs.back();
      const int64_t shared = std::min(before.last, piece.last) - piece.first + 1;
      const int64_t narrower = std::min(before.last - before.first, piece.last - piece.first) + 1;
      if ((2 * shared >= narrower || near(i, glyphs.size() - 1)) &&
          !(sole.back() && side_by_side(*sole.back(), i, reach))) {
        sole.back().reset();
        before.last = std::max(before.last, piece.last);
        before.top = std::min(before.top, piece.top);
        before.bottom = std::max(before.bottom, piece.bottom);
        glyph_of[i] = glyphs.size() - 1;
        continue;
      }
    }
    glyph_of[i] = glyphs.size();
    glyphs.push_back(Piece{piece.first, piece.last, piece.top, piece.bottom, {}});
    sole.emplace_back(i);
  }
  if (glyphs.size() < 2 ||
      std::ranges::any_of(glyphs, [](const Piece& g) { return g.bottom - g.top + 1 < kLeastGlyphHeight; })) {
    return whole;
  }
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const Piece& g : glyphs) spans.emplace_back(first + g.first, first + g.last);
  return spans;
}

}  // namespace nuvrel::ocr
