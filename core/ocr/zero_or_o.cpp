#include "core/ocr/zero_or_o.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ocr/glyph_pieces.h"
#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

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
// How many zeros of the candidate's size the page must read among digits,
// and what share of them must agree on their middle, for it to show how
// the page prints a zero.
constexpr size_t kLeastZeros = 2;
constexpr float kAgreeing = 0.8f;
// An empty glyph is an O among empty zeros when it is at least this many
// times as wide for its height as they are: the O of the common
// proportional faces is 1.3 to 1.45 times as wide as their zero.
constexpr float kWiderThanZero = 1.2f;
// An empty glyph is as narrow as the page's empty zeros when it is at most
// this many times as wide for its height.
constexpr float kAsNarrowAsZero = 1.1f;
// A zero or a capital stands 1.3 to 1.4 times as tall as the small letters
// in the common faces. A glyph measured far taller has taken in ink from
// the lines above or below that touches its own (dense print, where the
// descenders and ascenders of its neighbours run into it) and cannot be
// measured.
constexpr float kMostAboveXHeight = 1.7f;

RoundGlyph::Middle middle_of(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  const auto x0 = static_cast<int64_t>(std::ceil(static_cast<float>(run.first) + kMiddleInset * run.width()));
  const auto x1 = static_cast<int64_t>(std::floor(static_cast<float>(run.last) - kMiddleInset * run.width()));
  const auto y0 = static_cast<int64_t>(std::ceil(static_cast<float>(run.top) + kMiddleInset * run.height()));
  const auto y1 = static_cast<int64_t>(std::floor(static_cast<float>(run.bottom) - kMiddleInset * run.height()));
  if (x1 < x0 || y1 < y0 || columns == 0 || ink.mask.size() / columns <= static_cast<size_t>(y1)) {
    return RoundGlyph::Middle::kUnclear;
  }
  size_t inked = 0;
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) inked += ink.mask[static_cast<size_t>(y) * columns + static_cast<size_t>(x)];
  }
  const auto area = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
  if (static_cast<float>(inked) >= kMarkedShare * area) return RoundGlyph::Middle::kMarked;
  if (static_cast<float>(inked) <= kEmptyShare * area) return RoundGlyph::Middle::kEmpty;
  return RoundGlyph::Middle::kUnclear;
}

float proportion(const RoundGlyph& g) { return static_cast<float>(g.width) / static_cast<float>(g.height); }

// Zeros measured against each other are of one size.
bool same_size(const RoundGlyph& a, const RoundGlyph& b) { return heights_alike(a.height, b.height); }

// How the page prints a zero of a glyph's size: the share of its zeros
// measured alike that agree on their middle, and their proportions.
struct PageZeros {
  std::optional<RoundGlyph::Middle> middle;  // none: too few, or they disagree
  float proportion = 0;                      // median width for height of the empty ones
  // Where they disagree, the median width for height of them all: a bold
  // face's plain zero, its strokes a third of its width, reaches into the
  // middle measured, and a scan's blur leaves some measured marked, some
  // empty, some unclear.
  float any_proportion = 0;
};

float median(std::vector<float> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

PageZeros zeros_like(const RoundGlyph& glyph, const std::vector<const RoundGlyph*>& zeros) {
  size_t marked = 0;
  std::vector<float> empty, all;
  for (const RoundGlyph* z : zeros) {
    if (!same_size(glyph, *z)) continue;
    if (z->middle == RoundGlyph::Middle::kMarked) ++marked;
    if (z->middle == RoundGlyph::Middle::kEmpty) empty.push_back(proportion(*z));
    all.push_back(proportion(*z));
  }
  PageZeros page;
  const auto measured = static_cast<float>(marked + empty.size());
  if (marked + empty.size() < kLeastZeros) {
    if (all.size() >= kLeastZeros) page.any_proportion = median(std::move(all));
    return page;
  }
  if (static_cast<float>(marked) >= kAgreeing * measured) {
    page.middle = RoundGlyph::Middle::kMarked;
  } else if (static_cast<float>(empty.size()) >= kAgreeing * measured) {
    page.middle = RoundGlyph::Middle::kEmpty;
    page.proportion = median(std::move(empty));
  } else {
    page.any_proportion = median(std::move(all));
  }
  return page;
}

// Whether `glyph`, a "0" read beside letters, is a small o: as tall as the
// small letters of its line, scored an "o" next by the recognizer, and of
// the height of none of the zeros the page reads among digits. A zero of
// print reaches the cap height; a face whose figures stand at the x-height
// shows it in those zeros.
bool small_o_by_height(const RoundGlyph& glyph, const std::vector<const RoundGlyph*>& zeros) {
  if (glyph.runner_up != 'o' || glyph.x_height == 0 || !heights_alike(glyph.height, glyph.x_height)) return false;
  return std::none_of(zeros.begin(), zeros.end(), [&](const RoundGlyph* z) { return same_size(glyph, *z); });
}

// What the page's zeros of its size, which show how it prints a zero,
// make of `glyph`: "0", "O", or nothing where they cannot tell. Marked
// zeros tell by the mark alone; empty ones by width: an O is far wider.
// An empty glyph as narrow as empty zeros is a zero only `where_narrow`:
// a monospaced face with an unmarked zero draws its O as narrow.
std::string_view by_page_zeros(const RoundGlyph& glyph, const PageZeros& page, bool where_narrow) {
  const bool empty = glyph.middle == RoundGlyph::Middle::kEmpty;
  if (*page.middle == RoundGlyph::Middle::kMarked) return empty ? "O" : "0";
  if (!empty) return {};
  if (proportion(glyph) >= kWiderThanZero * page.proportion) return "O";
  if (where_narrow && proportion(glyph) <= kAsNarrowAsZero * page.proportion) return "0";
  return {};
}

// What `glyph` should read by the page's `zeros`: "O", "0", "o", or
// nothing where its reading stands.
std::string_view reading_by_shape(const RoundGlyph& glyph, const std::vector<const RoundGlyph*>& zeros) {
  if (glyph.middle == RoundGlyph::Middle::kUnclear) return {};
  const bool at_x_height = glyph.x_height != 0 && heights_alike(glyph.height, glyph.x_height);
  const bool measurable = glyph.x_height == 0 || static_cast<float>(glyph.height) <=
                                                      kMostAboveXHeight * static_cast<float>(glyph.x_height);
  bool where_narrow = false;
  switch (glyph.read) {
    case '0':
      if (!glyph.among_capitals && !glyph.among_letters) return {};
      if (!glyph.among_capitals) {
        // Beside small letters, a glyph as tall as they are is no capital,
        // and small print blurs it to nearly the zeros' height.
        if (glyph.middle == RoundGlyph::Middle::kEmpty && small_o_by_height(glyph, zeros)) return "o";
        if (at_x_height) return {};
      }
      break;
    case 'O':
      if (glyph.among_capitals_or_digits) break;
      // In a word of letters, an O as narrow as the page's empty zeros that
      // the recognizer itself scored a zero next is one ("userO").
      if (!glyph.among_letters || at_x_height || !measurable) return {};
      where_narrow = glyph.runner_up == '0';
      break;
    case 'o':
      // A small o standing above the small letters of its line, as tall as
      // the page's zeros, is a zero or a capital ("usero", "okafor").
      if (glyph.x_height == 0 || at_x_height || !measurable) return {};
      // Beside a digit one as narrow as the page's zeros is one too
      // ("ferrari7o" for "ferrari70").
      if (glyph.beside_digit) {
        where_narrow = true;
        break;
      }
      if (!glyph.among_letters) return {};
      where_narrow = glyph.runner_up == '0';
      break;
    default:
      return {};
  }
  const PageZeros page = zeros_like(glyph, zeros);
  // Where the page's zeros disagree on their middle, an empty glyph read as
  // a zero is still an O where it is far wider than they all are: the O of
  // a bold face is as much wider than its zero as a plain face's.
  if (!page.middle) {
    const bool wide = page.any_proportion > 0 && proportion(glyph) >= kWiderThanZero * page.any_proportion;
    return glyph.read == '0' && glyph.middle == RoundGlyph::Middle::kEmpty && wide ? "O" : std::string_view{};
  }
  const std::string_view read = by_page_zeros(glyph, page, where_narrow);
  return read == std::string_view(&glyph.read, 1) ? std::string_view{} : read;
}

// Whether character `i` of `path` is followed in its word by an
// apostrophe and a letter: the O of "O'Neil".
bool apostrophe_before_letter(const GreedyPath& path, const std::vector<uint8_t>& spaced, size_t i) {
  if (i + 2 >= path.chars.size() || spaced[i + 1] || spaced[i + 2]) return false;
  const std::string_view mark = path.chars[i + 1].text;
  return (mark == "'" || mark == "\u2019") && is_letter(path.chars[i + 2].text);
}

// Whether character `i`, a "0", stands in a run of two or more zeros read
// side by side whose neighbours in the word are capitals only: the bank
// code "OOWY" read "00WY". Each zero of the run is then beside capitals,
// not digits: the zeros beside it are the same misreading, and say nothing
// of how the page prints a zero.
bool in_zeros_among_capitals(const GreedyPath& path, const std::vector<uint8_t>& spaced, size_t i) {
  auto zero_at = [&](size_t j) { return path.chars[j].text == "0"; };
  size_t first = i, last = i;
  while (first > 0 && !spaced[first] && zero_at(first - 1)) --first;
  while (last + 1 < path.chars.size() && !spaced[last + 1] && zero_at(last + 1)) ++last;
  if (first == last) return false;
  const bool before = first > 0 && !spaced[first] && path.chars[first - 1].text != " ";
  const bool after = last + 1 < path.chars.size() && !spaced[last + 1] && path.chars[last + 1].text != " ";
  return (before || after) && (!before || is_capital(path.chars[first - 1].text)) &&
         (!after || is_capital(path.chars[last + 1].text));
}

// The small letters that stand at the x-height.
constexpr std::string_view kAtXHeight = "acemnorsuvwxz";

}  // namespace

std::vector<RoundGlyph> measure_round_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<RoundGlyph> glyphs;
  if (ink.mask.empty()) return glyphs;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return glyphs;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  const std::vector<uint8_t> spaced = spaces_put_back(path, box);
  const uint32_t x_height = median_height_of(path, kAtXHeight, runs, run_of);
  const size_t count = path.chars.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view text = path.chars[i].text;
    if (text != "0" && text != "O" && text != "o") continue;
    // Its run, or where it shares that with a neighbour, its own piece of
    // ink in it: a slanted face leans a capital into the O beside it.
    const std::optional<InkRun> glyph = own_glyph(path, box, ink, runs, run_of, i);
    if (!glyph || glyph->height() < kLeastHeight) continue;
    const InkRun& run = *glyph;
    RoundGlyph z;
    z.index = i;
    z.read = text[0];
    z.width = run.width();
    z.height = run.height();
    z.middle = middle_of(run, ink);
    z.among_digits = neighbours_are(path, spaced, i, is_digit);
    z.among_capitals = neighbours_are(path, spaced, i, is_capital);
    z.among_capitals_or_digits =
        neighbours_are(path, spaced, i, [](std::string_view c) { return is_capital(c) || is_digit(c); });
    // No neighbour a digit, and not every one something other than a
    // letter, or an apostrophe before one.
    // An o beside a zero may be the first of two zeros ("admino0").
    const bool o_beside_zero = z.read == 'o';
    z.among_letters =
        neighbours_are(path, spaced, i,
                       [&](std::string_view c) { return !is_digit(c) || (o_beside_zero && c == "0"); }) &&
        (!neighbours_are(path, spaced, i, [](std::string_view c) { return !is_letter(c); }) ||
         apostrophe_before_letter(path, spaced, i));
    z.beside_digit = !neighbours_are(path, spaced, i, [](std::string_view c) { return !is_digit(c); }) &&
                     neighbours_are(path, spaced, i, [](std::string_view) { return true; });
    if (z.read == '0' && in_zeros_among_capitals(path, spaced, i)) {
      z.among_digits = z.beside_digit = false;
      z.among_capitals = z.among_capitals_or_digits = true;
    }
    const std::string_view next = path.chars[i].runner_up;
    if (next == "0" || next == "O" || next == "o") z.runner_up = next[0];
    z.x_height = x_height;
    glyphs.push_back(z);
  }
  return glyphs;
}

std::vector<size_t> read_zero_or_o_by_shape(std::span<Reading* const> page) {
  std::vector<const RoundGlyph*> zeros;
  for (const Reading* r : page) {
    for (const RoundGlyph& g : r->round_glyphs) {
      if (g.read == '0' && g.among_digits) zeros.push_back(&g);
    }
  }
  // With too few zeros to show how the page prints one, a zero read among
  // small letters and standing as tall as they are is still an o
  // (small_o_by_height): a zero reaches the cap height. Nothing else can
  // be told.
  std::vector<size_t> changed;
  for (size_t k = 0; k < page.size(); ++k) {
    Reading& r = *page[k];
    bool any = false;
    for (const RoundGlyph& g : r.round_glyphs) {
      const std::string_view read = reading_by_shape(g, zeros);
      if (read.empty() || g.index >= r.path.chars.size()) continue;
      r.path.chars[g.index].text = read;
      any = true;
    }
    if (any) changed.push_back(k);
  }
  return changed;
}

}  // namespace nuvrel::ocr
