// What kind of character the recognizer read, and what stands beside it in
// its word: the context the stages that read the ink judge a reading by.
#ifndef NUVREL_CORE_OCR_PATH_CHARACTERS_H_
#define NUVREL_CORE_OCR_PATH_CHARACTERS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/ocr_stages.h"

namespace nuvrel::ocr {

// Each takes one character of a path (PathChar::text); anything but a
// single ASCII character of the kind is not one.
inline bool is_digit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
inline bool is_small_letter(std::string_view c) { return c.size() == 1 && c[0] >= 'a' && c[0] <= 'z'; }
inline bool is_capital(std::string_view c) { return c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z'; }
inline bool is_letter(std::string_view c) { return is_small_letter(c) || is_capital(c); }
inline bool is_letter_or_digit(std::string_view c) { return is_letter(c) || is_digit(c); }
// A small letter whose glyph rises above the others: one with an ascender.
inline bool has_ascender(std::string_view c) {
  return c.size() == 1 && std::string_view("bdfhklt").find(c[0]) != std::string_view::npos;
}
// A small letter whose glyph reaches below the baseline: one with a
// descender.
inline bool has_descender(std::string_view c) {
  return c.size() == 1 && std::string_view("gjpqy").find(c[0]) != std::string_view::npos;
}
// A letter or a digit that stands on the baseline in the common faces, not
// one that reaches below it.
inline bool stands_on_baseline(std::string_view c) {
  return is_letter_or_digit(c) && std::string_view("gjpqyJQ").find(c[0]) == std::string_view::npos;
}
// An upright stroke, which the recognizer reads as any of the three.
inline bool is_stroke(std::string_view c) { return c == "1" || c == "l" || c == "I"; }

// Puts a character read `text` at step `step` into `path` before character
// `index`. A word gap the recognizer left out before that character stays
// before it, or, with `gap_before`, before the one put in.
inline void insert_char(GreedyPath& path, size_t index, size_t step, std::string_view text, bool gap_before = false) {
  path.chars.insert(path.chars.begin() + static_cast<std::ptrdiff_t>(index), PathChar{step, text, std::nullopt, {}});
  for (GapCandidate& gap : path.gaps) {
    if (gap.before > index || (gap.before == index && !gap_before)) ++gap.before;
  }
}

// Whether character `i` of `path` has a neighbour in its word (a character
// beside it short of a space, read or put back where `spaced`, from
// spaces_put_back, says) and every neighbour it has passes `test`.
template <class Test>
bool neighbours_are(const GreedyPath& path, const std::vector<uint8_t>& spaced, size_t i, Test test) {
  const bool before = i > 0 && path.chars[i - 1].text != " " && !spaced[i];
  const bool after = i + 1 < path.chars.size() && path.chars[i + 1].text != " " && !spaced[i + 1];
  return (before || after) && (!before || test(path.chars[i - 1].text)) && (!after || test(path.chars[i + 1].text));
}

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_PATH_CHARACTERS_H_
