#include "core/ocr/crowded_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// The indices of the characters of `path` that are not spaces.
std::vector<size_t> characters_of(const GreedyPath& path) {
  std::vector<size_t> found;
  for (size_t i = 0; i < path.chars.size(); ++i) {
    if (path.chars[i].text != " ") found.push_back(i);
  }
  return found;
}

// The character of a path next to another, spaces aside, and whether a
// space stands between; none at the line's ends.
struct Beside {
  std::string_view text;
  bool spaced = false;
};

Beside beside(const GreedyPath& path, size_t i, int side) {
  Beside b;
  for (auto k = static_cast<int64_t>(i) + side; k >= 0 && k < static_cast<int64_t>(path.chars.size()); k += side) {
    const std::string_view t = path.chars[static_cast<size_t>(k)].text;
    if (t != " ") {
      b.text = t;
      break;
    }
    b.spaced = true;
  }
  return b;
}

// Glyphs the zero-or-O stage reads by their shape, as either.
bool round_glyph(std::string_view c) { return c == "0" || c == "o" || c == "O"; }
bool digit_kind(std::string_view c) { return is_digit(c) || round_glyph(c); }
bool alike(std::string_view a, std::string_view b) { return a == b || (round_glyph(a) && round_glyph(b)); }
// What a stretched read makes of a stroke of an m's arches.
bool arch_stroke(std::string_view c) { return is_stroke(c) || c == "i" || c == "j" || c == "r"; }

// Whether `c`, read stretched between `before` and `after`, may be a
// letter or digit the first read lost, judged by its neighbours (see
// put_in_lost_letters). A like character after it across a space is the
// caller's to judge; one before it leaves unknown which word lost it.
bool may_be_lost(std::string_view c, const Beside& before, const Beside& after) {
  auto in_word = [](const Beside& b, auto test) { return !b.spaced && test(b.text); };
  const bool letter = is_letter(c) && (in_word(before, is_letter) || in_word(after, is_letter));
  const bool digit = digit_kind(c) && (in_word(before, digit_kind) || in_word(after, digit_kind));
  if (!letter && !digit) return false;
  if (is_stroke(c) && (in_word(before, is_stroke) || in_word(after, is_stroke))) return false;
  auto m = [](std::string_view t) { return t == "m"; };
  if (arch_stroke(c) && (in_word(before, m) || in_word(after, m))) return false;
  for (const Beside* b : {&before, &after}) {
    if (!b->spaced && alike(b->text, c) && !(is_digit(c) && b->text == c)) return false;
  }
  return !(before.spaced && alike(before.text, c));
}

}  // namespace

bool crowded(const GreedyPath& path) {
  if (path.steps == 0) return false;
  const auto read = std::ranges::count_if(path.chars, [](const PathChar& c) { return c.text != " "; });
  return static_cast<float>(read) >= kCrowded * static_cast<float>(path.steps);
}

size_t put_in_lost_letters(GreedyPath& path, const TextBox& box, const GreedyPath& stretched) {
  if (path.steps == 0 || stretched.steps == 0) return 0;
  const std::vector<size_t> once = characters_of(path);
  const std::vector<size_t> twice = characters_of(stretched);
  if (twice.size() <= once.size()) return 0;
  auto text_once = [&](size_t k) { return path.chars[once[k]].text; };
  auto text_twice = [&](size_t k) { return stretched.chars[twice[k]].text; };
  // The two readings aligned character by character, fewest edits first.
  const size_t n = once.size();
  const size_t m = twice.size();
  std::vector<size_t> edits((n + 1) * (m + 1));
  auto cell = [&](size_t i, size_t j) -> size_t& { return edits[i * (m + 1) + j]; };
  for (size_t i = 0; i <= n; ++i) cell(i, 0) = i;
  for (size_t j = 0; j <= m; ++j) cell(0, j) = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      cell(i, j) = std::min({cell(i - 1, j - 1) + (text_once(i - 1) == text_twice(j - 1) ? 0 : 1), cell(i - 1, j) + 1,
                           cell(i, j - 1) + 1});
    }
  }
  // The alignment, place by place: the character of each reading it takes
  // there (none where it takes none of one), and whether the two are alike.
  // Of a run of like characters, the one only the stretched read holds
  // comes first.
  struct Place {
    std::optional<size_t> once, twice;
    bool alike = false;
  };
  std::vector<Place> aligned;
  for (size_t i = n, j = m; i > 0 || j > 0;) {
    if (i > 0 && j > 0 && text_once(i - 1) == text_twice(j - 1) && cell(i, j) == cell(i - 1, j - 1)) {
      aligned.push_back({i - 1, j - 1, true});
      --i, --j;
    } else if (i > 0 && j > 0 && cell(i, j) == cell(i - 1, j - 1) + 1) {
      aligned.push_back({i - 1, j - 1, false});
      --i, --j;
    } else if (j > 0 && cell(i, j) == cell(i, j - 1) + 1) {
      aligned.push_back({std::nullopt, j - 1, false});
      --j;
    } else {
      aligned.push_back({i - 1, std::nullopt, false});
      --i;
    }
  }
  std::ranges::reverse(aligned);
  // What goes into the path: before its character `at`, the stretched
  // read's character `read`; for a double, the path's one before it
  // (`moved`) is placed anew, at the stretched read's `moved_read`.
  struct Insert {
    size_t at, read;
    std::optional<size_t> moved, moved_read;
    bool gap_before = false;
  };
  std::vector<Insert> inserts;
  auto alike_at = [&](size_t k, int64_t off) {
    const auto s = static_cast<int64_t>(k) + off;
    return s < 0 || s >= static_cast<int64_t>(aligned.size()) || aligned[static_cast<size_t>(s)].alike;
  };
  for (size_t k = 0; k < aligned.size(); ++k) {
    if (aligned[k].once || !is_letter_or_digit(text_twice(*aligned[k].twice))) continue;
    if (!alike_at(k, -2) || !alike_at(k, -1) || !alike_at(k, 1) || !alike_at(k, 2)) continue;
    const size_t j = *aligned[k].twice;
    const size_t read = twice[j];
    const std::string_view c = text_twice(j);
    // A double: the path reads its like once, between other characters.
    bool doubled = false;
    for (const int64_t side : {-1, 1}) {
      const auto s = static_cast<int64_t>(k) + side;
      if (s < 0 || s >= static_cast<int64_t>(aligned.size())) continue;
      const Place& by = aligned[static_cast<size_t>(s)];
      const size_t o = *by.once;
      const size_t first = twice[std::min(j, *by.twice)];
      const size_t second = twice[std::max(j, *by.twice)];
      if (text_once(o) != c || (o > 0 && text_once(o - 1) == c) || (o + 1 < n && text_once(o + 1) == c) ||
          second != first + 1) {
        continue;
      }
      inserts.push_back({once[o] + 1, second, once[o], first});
      doubled = true;
      break;
    }
    if (doubled || k == 0) continue;
    const Beside before = beside(stretched, read, -1);
    const Beside after = beside(stretched, read, 1);
    if (!may_be_lost(c, before, after)) continue;
    if (after.spaced && alike(after.text, c)) {
      // The stretched read reads a word gap between the two like
      // characters, the path one character: the lost one is the second,
      // after the path's and the gap, which the path reads or may leave
      // out ("Maili.ruiz" for "Mail li.ruiz").
      const size_t o = once[*aligned[k + 1].once];
      const size_t other = twice[j + 1];
      if (!may_be_lost(c, Beside{}, beside(stretched, other, 1))) continue;
      const bool read_gap = o + 1 < path.chars.size() && path.chars[o + 1].text == " ";
      inserts.push_back({read_gap ? o + 2 : o + 1, other, std::nullopt, std::nullopt, !read_gap});
      continue;
    }
    // After the path's character before it, past the path's space there
    // where the stretched read reads one before it too.
    size_t at = once[*aligned[k - 1].once] + 1;
    if (before.spaced && at < path.chars.size() && path.chars[at].text == " ") ++at;
    inserts.push_back({at, read, std::nullopt, std::nullopt, before.spaced});
  }
  // Each is placed where the stretched read read it, between the path's
  // characters beside: the path read the one of a double over either glyph.
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  auto place_of = [&](size_t k) {
    const float x = read_x(stretched, box, k);
    return static_cast<size_t>(std::max(0.0f, std::floor((x - box.x0) / step)));
  };
  // From the right, so that the places of those further left still hold.
  std::ranges::sort(inserts, std::greater{}, &Insert::at);
  size_t put_in = 0;
  for (const Insert& in : inserts) {
    const size_t left = in.moved ? *in.moved : in.at - 1;
    const size_t from = !in.moved ? path.chars[left].step : left > 0 ? path.chars[left - 1].step : 0;
    const size_t to = in.at < path.chars.size() ? path.chars[in.at].step : path.steps - 1;
    if (from > to) continue;
    size_t low = from;
    if (in.moved) {
      path.chars[left].step = std::clamp(place_of(*in.moved_read), from, to);
      low = path.chars[left].step;
    }
    insert_char(path, in.at, std::clamp(place_of(in.read), low, to), stretched.chars[in.read].text, in.gap_before);
    ++put_in;
  }
  return put_in;
}

}  // namespace nuvrel::ocr
