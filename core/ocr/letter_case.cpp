#include "core/ocr/letter_case.h"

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

// The capitals a letter is measured against: their median height and
// lowest row.
struct Capitals {
  float height = 0;
  float baseline = 0;
};

// Capitals that stand on the baseline and reach the cap height in every
// common face: J and Q reach below the line in some.
bool is_measuring_capital(std::string_view c) { return is_capital(c) && c[0] != 'J' && c[0] != 'Q'; }

}  // namespace

void read_case_by_height(GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  if (path.steps == 0) return;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return;
  const size_t count = path.chars.size();
  // Each character's glyph: the run of ink where it was read. A run that
  // two characters were read in holds glyphs that touch, whose heights
  // cannot be told apart; neither is measured.
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  auto glyph = [&](size_t i) -> const InkRun* {
    const std::optional<size_t> run = own_run(run_of, i);
    return run ? &runs[*run] : nullptr;
  };
  // The median height and baseline of the capitals among characters
  // [from, to) that could be measured; none where too few could.
  auto capitals = [&](size_t from, size_t to) -> std::optional<Capitals> {
    std::vector<uint32_t> heights, baselines;
    for (size_t i = from; i < to; ++i) {
      if (!is_measuring_capital(path.chars[i].text)) continue;
      if (const InkRun* e = glyph(i)) {
        heights.push_back(e->height());
        baselines.push_back(e->bottom);
      }
    }
    if (heights.size() < kLeastCapitals) return std::nullopt;
    return Capitals{static_cast<float>(median_pixels(heights)), static_cast<float>(median_pixels(baselines))};
  };
  std::optional<std::optional<Capitals>> of_line;  // worked out where first wanted

  for (size_t begin = 0; begin < count;) {
    if (path.chars[begin].text == " ") {
      ++begin;
      continue;
    }
    size_t end = begin;
    bool other_small = false;
    bool candidate = false;
    size_t capitals_read = 0;
    for (; end < count && path.chars[end].text != " "; ++end) {
      const std::string_view c = path.chars[end].text;
      if (c.size() == 1 && kSmall.find(c[0]) != std::string_view::npos) {
        candidate = true;
      } else if (is_small_letter(c)) {
        other_small = true;
      } else if (is_capital(c)) {
        ++capitals_read;
      }
    }
    if (candidate && !other_small) {
      const std::optional<Capitals> of_word = capitals(begin, end);
      for (size_t i = begin; i < end; ++i) {
        const std::string_view c = path.chars[i].text;
        const size_t which = c.size() == 1 ? kSmall.find(c[0]) : std::string_view::npos;
        if (which == std::string_view::npos) continue;
        // Capitals that touch in a word ("WA", "LA") can leave too few of
        // its own to measure against; the line's stand on the same baseline.
        std::optional<Capitals> against = of_word;
        if (!against && capitals_read >= kLeastCapitals) {
          if (!of_line) of_line = capitals(0, count);
          against = *of_line;
        }
        const InkRun* e = glyph(i);
        if (!against || !e || std::abs(static_cast<float>(e->bottom) - against->baseline) > kBaselineSlack * against->height) {
          continue;
        }
        if (static_cast<float>(e->height()) >= kCapitalHeight * against->height) {
          path.chars[i].text = kCapital.substr(which, 1);
        }
      }
    }
    begin = end;
  }
}

}  // namespace nuvrel::ocr
