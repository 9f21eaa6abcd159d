// A text being normalized, with the alignment of every normalized byte to the
// span of original bytes it came from, so that tokens found in the normalized
// text map back to offsets in the input.
#ifndef NUVREL_CORE_TOKENIZER_NORMALIZED_STRING_H_
#define NUVREL_CORE_TOKENIZER_NORMALIZED_STRING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tokenizer/unicode_text.h"

namespace nuvrel::tok {

using Offsets = std::pair<size_t, size_t>;

// How a split treats the delimiters it finds.
enum class SplitBehavior { kRemoved, kIsolated, kMergedWithPrevious, kMergedWithNext, kContiguous };

// A list of (byte range, is a match) pieces covering a whole text in order.
using Matches = std::vector<std::pair<Offsets, bool>>;

// Matches of a per-character predicate.
Matches find_char_matches(std::string_view text, const std::function<bool(char32_t)>& pred);

class NormalizedString {
 public:
  NormalizedString() = default;
  explicit NormalizedString(std::string text);

  const std::string& get() const { return normalized_; }
  const std::string& original() const { return original_; }
  bool empty() const { return normalized_.empty(); }
  size_t size() const { return normalized_.size(); }
  // This piece's span in the input the whole text was made from.
  Offsets offsets_original() const { return {original_shift_, original_shift_ + original_.size()}; }

  // Converts a range of one referential into the other; nullopt when the
  // range lies outside.
  std::optional<Offsets> convert_original_to_normalized(size_t start, size_t end) const;
  std::optional<Offsets> convert_normalized_to_original(size_t start, size_t end) const;

  // The piece covering normalized bytes [start, end); nullopt when not on
  // character boundaries.
  std::optional<NormalizedString> slice_normalized(size_t start, size_t end) const;

  // Replaces normalized bytes [start, end) by `dest`, whose change counts say
  // how each produced character relates to the replaced ones;
  // `initial_offset` characters at the start of the range are dropped.
  void transform_range(size_t start, size_t end, const std::vector<CharChange>& dest, size_t initial_offset);
  // The same over the whole text, addressed through the original referential
  // as the reference implementation does.
  void transform(const std::vector<CharChange>& dest, size_t initial_offset);

  void normalize_form(NormalForm form);
  void filter(const std::function<bool(char32_t)>& keep);
  void map(const std::function<char32_t(char32_t)>& fn);
  void lowercase();
  void prepend(std::string_view s);
  void strip(bool left, bool right);
  // Replaces every matched piece by `content`.
  void replace(const Matches& matches, std::string_view content);

  // Splits on `matches` (found in get()) with the given behavior.
  std::vector<NormalizedString> split(const Matches& matches, SplitBehavior behavior) const;

 private:
  std::string original_;
  std::string normalized_;
  // One (start, end) original range per normalized byte.
  std::vector<std::pair<uint32_t, uint32_t>> alignments_;
  size_t original_shift_ = 0;
};

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_NORMALIZED_STRING_H_
