#include "core/ocr/zero_or_o.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ocr/ink_runs.h"

namespace nuvrel::ocr {
namespace {

// Glyphs lower than this give too few pixels for their middle to tell.
constexpr uint32_t kLeastHeight = 10;
// The middle of a glyph: what lies inside this share of its width and of
// its height from each side. The counter of an O, even a narrow one of a
// monospaced face, holds it whole; the dot or slash of a marked zero
// crosses it.
constexpr float kMiddleInset = 0.3f;
// Ink over at least this share of the middle marks it; at most this other
// share leaves it empty; between the two it is unclear.
constexpr float kMarkedShare = 0.10f;
constexpr float kEmptyShare = 0.02f;
// Zeros measured against each other are of one size: heights within this
// factor either way.
constexpr float kSameSize = 1.15f;
// How many zeros of the candidate's size the page must read among digits,
// and what share of them must agree on their middle, for it to show how
// the page prints a zero.
constexpr size_t kLeastZeros = 2;
constexpr float kAgreeing = 0.8f;
// An empty glyph is an O among empty zeros when it is at least this many
// times as wide for its height as they are: the O of the common
// proportional faces is 1.3 to 1.45 times as wide as their zero.
constexpr float kWiderThanZero = 1.2f;

bool is_digit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
bool is_capital(std::string_view c) { return c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z'; }

ZeroGlyph::Middle middle_of(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  const auto x0 = static_cast<int64_t>(std::ceil(static_cast<float>(run.first) + kMiddleInset * run.width()));
  const auto x1 = static_cast<int64_t>(std::floor(static_cast<float>(run.last) - kMiddleInset * run.width()));
  const auto y0 = static_cast<int64_t>(std::ceil(static_cast<float>(run.top) + kMiddleInset * run.height()));
  const auto y1 = static_cast<int64_t>(std::floor(static_cast<float>(run.bottom) - kMiddleInset * run.height()));
  if (x1 < x0 || y1 < y0 || columns == 0 || ink.mask.size() / columns <= static_cast<size_t>(y1)) {
    return ZeroGlyph::Middle::kUnclear;
  }
  size_t inked = 0;
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) inked += ink.mask[static_cast<size_t>(y) * columns + static_cast<size_t>(x)];
  }
  const auto area = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
  if (static_cast<float>(inked) >= kMarkedShare * area) return ZeroGlyph::Middle::kMarked;
  if (static_cast<float>(inked) <= kEmptyShare * area) return ZeroGlyph::Middle::kEmpty;
  return ZeroGlyph::Middle::kUnclear;
}

float proportion(const ZeroGlyph& g) { return static_cast<float>(g.width) / static_cast<float>(g.height); }

bool same_size(const ZeroGlyph& a, const ZeroGlyph& b) {
  const auto ha = static_cast<float>(a.height), hb = static_cast<float>(b.height);
  return ha <= kSameSize * hb && hb <= kSameSize * ha;
}

// Whether `candidate` is an O by the page's zeros of its size.
bool is_o(const ZeroGlyph& candidate, const std::vector<const ZeroGlyph*>& zeros) {
  if (candidate.middle != ZeroGlyph::Middle::kEmpty) return false;
  size_t marked = 0, empty = 0;
  std::vector<float> empty_proportions;
  for (const ZeroGlyph* z : zeros) {
    if (!same_size(candidate, *z)) continue;
    if (z->middle == ZeroGlyph::Middle::kMarked) ++marked;
    if (z->middle == ZeroGlyph::Middle::kEmpty) {
      ++empty;
      empty_proportions.push_back(proportion(*z));
    }
  }
  const size_t measured = marked + empty;
  if (measured < kLeastZeros) return false;
  if (static_cast<float>(marked) >= kAgreeing * static_cast<float>(measured)) return true;
  if (static_cast<float>(empty) < kAgreeing * static_cast<float>(measured)) return false;
  std::sort(empty_proportions.begin(), empty_proportions.end());
  return proportion(candidate) >= kWiderThanZero * empty_proportions[empty_proportions.size() / 2];
}

}  // namespace

std::vector<ZeroGlyph> measure_zeros(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<ZeroGlyph> zeros;
  if (ink.mask.empty()) return zeros;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return zeros;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  const size_t count = path.chars.size();
  for (size_t i = 0; i < count; ++i) {
    if (path.chars[i].text != "0" || !run_of[i]) continue;
    // A run another character was read in holds glyphs that touch.
    if ((i > 0 && run_of[i - 1] == run_of[i]) || (i + 1 < count && run_of[i + 1] == run_of[i])) continue;
    const InkRun& run = runs[*run_of[i]];
    if (run.height() < kLeastHeight) continue;
    ZeroGlyph z;
    z.index = i;
    z.width = run.width();
    z.height = run.height();
    z.middle = middle_of(run, ink);
    // Its neighbours in the word: the characters on either side short of a space.
    const std::string_view before = i > 0 ? path.chars[i - 1].text : " ";
    const std::string_view after = i + 1 < count ? path.chars[i + 1].text : " ";
    const bool has_before = before != " ", has_after = after != " ";
    if (has_before || has_after) {
      z.among_digits = (!has_before || is_digit(before)) && (!has_after || is_digit(after));
      z.among_capitals = (!has_before || is_capital(before)) && (!has_after || is_capital(after));
    }
    zeros.push_back(z);
  }
  return zeros;
}

std::vector<size_t> read_o_by_shape(std::span<Reading* const> page) {
  std::vector<const ZeroGlyph*> zeros;
  for (const Reading* r : page) {
    for (const ZeroGlyph& z : r->zeros) {
      if (z.among_digits) zeros.push_back(&z);
    }
  }
  std::vector<size_t> changed;
  if (zeros.size() < kLeastZeros) return changed;
  for (size_t k = 0; k < page.size(); ++k) {
    Reading& r = *page[k];
    bool any = false;
    for (const ZeroGlyph& z : r.zeros) {
      if (!z.among_capitals || z.index >= r.path.chars.size() || !is_o(z, zeros)) continue;
      r.path.chars[z.index].text = "O";
      any = true;
    }
    if (any) changed.push_back(k);
  }
  return changed;
}

}  // namespace nuvrel::ocr
