#include "core/ocr/doubled_letters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

}  // namespace

bool crowded(const GreedyPath& path) {
  if (path.steps == 0) return false;
  const auto read = std::ranges::count_if(path.chars, [](const PathChar& c) { return c.text != " "; });
  return static_cast<float>(read) >= kCrowded * static_cast<float>(path.steps);
}

size_t put_in_doubled_letters(GreedyPath& path, const TextBox& box, const GreedyPath& stretched) {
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
  // A character only the stretched read holds doubles the like one it
  // aligned beside, with no space read between the two, which the path
  // read once between other characters; the two characters on either side
  // read alike in both. A space between would make them the ends of two
  // words: "have we very" read stretched "have we every", a letter the
  // first read lost.
  struct Double {
    size_t once, first, second;  // the path's one; the stretched read's two
  };
  std::vector<Double> doubles;
  auto alike_at = [&](size_t k, int64_t off) {
    const auto s = static_cast<int64_t>(k) + off;
    return s < 0 || s >= static_cast<int64_t>(aligned.size()) || aligned[static_cast<size_t>(s)].alike;
  };
  for (size_t k = 0; k < aligned.size(); ++k) {
    if (aligned[k].once || !is_letter_or_digit(text_twice(*aligned[k].twice))) continue;
    if (!alike_at(k, -2) || !alike_at(k, -1) || !alike_at(k, 1) || !alike_at(k, 2)) continue;
    const size_t j = *aligned[k].twice;
    const std::string_view c = text_twice(j);
    for (const int64_t side : {-1, 1}) {
      const auto s = static_cast<int64_t>(k) + side;
      if (s < 0 || s >= static_cast<int64_t>(aligned.size())) continue;
      const Place& beside = aligned[static_cast<size_t>(s)];
      const size_t o = *beside.once;
      const size_t first = twice[std::min(j, *beside.twice)];
      const size_t second = twice[std::max(j, *beside.twice)];
      if (text_once(o) != c || (o > 0 && text_once(o - 1) == c) || (o + 1 < n && text_once(o + 1) == c) ||
          second != first + 1) {
        continue;
      }
      doubles.push_back({once[o], first, second});
      break;
    }
  }
  // The two are placed where the stretched read read them, between the
  // characters beside: the path read its one over either glyph.
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(path.steps);
  auto place_of = [&](size_t k) {
    const float x = read_x(stretched, box, k);
    return static_cast<size_t>(std::max(0.0f, std::floor((x - box.x0) / step)));
  };
  // From the right, so that the places of those further left still hold.
  size_t put_in = 0;
  for (auto d = doubles.rbegin(); d != doubles.rend(); ++d) {
    const size_t first = d->once;
    const size_t at = first + 1;
    const size_t from = first > 0 ? path.chars[first - 1].step : 0;
    const size_t to = at < path.chars.size() ? path.chars[at].step : path.steps - 1;
    if (from > to) continue;
    path.chars[first].step = std::clamp(place_of(d->first), from, to);
    const size_t place = std::clamp(place_of(d->second), path.chars[first].step, to);
    insert_char(path, at, place, path.chars[first].text);
    ++put_in;
  }
  return put_in;
}

}  // namespace nuvrel::ocr
