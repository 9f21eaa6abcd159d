/*
 * Edits text while remembering where each byte came from. An object holds its original text, the
 * normalized text and, for each normalized byte, the byte range in the original it stands for.
 * Editing methods describe their result as a list of characters with change counts, and
 * transform_range applies it to text and alignments together, so the two stay equal in length.
 * Slicing and splitting produce new objects with their own piece of the original and alignments
 * relative to it.
 */
#include "core/tokenizer/normalized_string.h"

#include <algorithm>

namespace nuvrel::tok {

// The ranges cover the whole text in order, and each matching character gets a range of its own.
// For whitespace in "a  b" they are [0,1) no, [1,2) yes, [2,3) yes, [3,4) no. Empty text gives one
// empty range that is no match.
Matches find_char_matches(std::string_view text, const std::function<bool(char32_t)>& pred) {
  Matches matches;
  if (text.empty()) {
    matches.push_back({{0, 0}, false});
    return matches;
  }
  size_t last_offset = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = next_char(text, pos);
    if (pred(c)) {
      if (last_offset < start) matches.push_back({{last_offset, start}, false});
      matches.push_back({{start, pos}, true});
      last_offset = pos;
    }
  }
  if (text.size() > last_offset) matches.push_back({{last_offset, text.size()}, false});
  return matches;
}

// Each byte of a character gets the range of the whole character, so "aé" yields (0,1), (1,3),
// (1,3). Offsets are stored in 32 bits, which bounds the length of text that can be aligned.
NormalizedString::NormalizedString(std::string text) : original_(text), normalized_(std::move(text)) {
  alignments_.resize(normalized_.size());
  size_t pos = 0;
  while (pos < normalized_.size()) {
    size_t len = char_len_from_lead(static_cast<unsigned char>(normalized_[pos]));
    // A character cut off at the end of the text is limited to the bytes present.
    len = std::min(len, normalized_.size() - pos);
    for (size_t i = 0; i < len; ++i) {
      alignments_[pos + i] = {static_cast<uint32_t>(pos), static_cast<uint32_t>(pos + len)};
    }
    pos += len;
  }
}

// Scans for the first normalized byte that starts at or after `start` and the last one that ends
// by `end`. In "aé", the original range [1,3) finds bytes 1 and 2 and returns [1,3). An empty
// range comes back unchanged.
std::optional<Offsets> NormalizedString::convert_original_to_normalized(size_t start, size_t end) const {
  if (start == end) return Offsets{start, end};
  if (start > end) return std::nullopt;
  std::optional<size_t> s, e;
  for (size_t i = 0; i < alignments_.size(); ++i) {
    const auto& a = alignments_[i];
    if (end < a.second) break;
    // Bytes with an empty range stand for no original text, so they cannot begin the result.
    if (!s && start <= a.first && a.first != a.second) s = i;
    e = i + 1;
  }
  if (s && e) return Offsets{*s, *e};
  if (s) return Offsets{*s, *s};
  if (e) return Offsets{*e, *e};
  return std::nullopt;
}

std::optional<Offsets> NormalizedString::convert_normalized_to_original(size_t start, size_t end) const {
  if (start == end) return Offsets{start, end};
  if (start > end) return std::nullopt;
  if (end > alignments_.size()) return std::nullopt;
  // The alignments of the first and last byte span the result. An empty range has returned above,
  // so end - 1 is a valid index.
  return Offsets{alignments_[start].first, alignments_[end - 1].second};
}

// Both ends must lie on character boundaries, or the result is nullopt. Slicing [1,3) from "aé"
// gives the original "é", alignments (0,2), (0,2) and a shift of 1.
std::optional<NormalizedString> NormalizedString::slice_normalized(size_t start, size_t end) const {
  auto boundary = [&](size_t o) {
    if (o == 0 || o == normalized_.size()) return true;
    if (o > normalized_.size()) return false;
    return (static_cast<unsigned char>(normalized_[o]) & 0xC0) != 0x80;
  };
  if (!boundary(start) || !boundary(end) || start > end) return std::nullopt;
  auto orig = convert_normalized_to_original(start, end);
  if (!orig) return std::nullopt;
  NormalizedString out;
  size_t shift = orig->first;
  if (orig->first <= orig->second && orig->second <= original_.size()) {
    out.original_ = original_.substr(orig->first, orig->second - orig->first);
  }
  out.normalized_ = normalized_.substr(start, end - start);
  out.alignments_.reserve(end - start);
  for (size_t i = start; i < end; ++i) {
    const auto& a = alignments_[i];
    out.alignments_.push_back({static_cast<uint32_t>(a.first - shift), static_cast<uint32_t>(a.second - shift)});
  }
  // Adds up over nested slices, so a slice of a slice still knows its position in the first text.
  out.original_shift_ = original_shift_ + shift;
  return out;
}

// Replaces the bytes [start, end) by `dest`. A change of 0 puts a character in place of one old
// character, a positive one inserts it without using up any, and -n replaces one and drops the n
// after it. `initial_offset` old characters are dropped up front. Removing b from "abc" is {a,-1},
// {c,0}: a takes (0,1), the offset moves from 0 to 2, and c takes (2,3).
void NormalizedString::transform_range(size_t start, size_t end, const std::vector<CharChange>& dest,
                                       size_t initial_offset) {
  // The characters being replaced, to follow the byte size changes.
  std::string_view old(normalized_.data() + start, end - start);
  size_t old_pos = 0;
  auto next_old_len = [&]() -> size_t {
    if (old_pos >= old.size()) return 0;
    size_t len = std::min(char_len_from_lead(static_cast<unsigned char>(old[old_pos])), old.size() - old_pos);
    old_pos += len;
    return len;
  };
  size_t offset = start;
  for (size_t i = 0; i < initial_offset; ++i) offset += next_old_len();

  std::string replacement;
  replacement.reserve(end - start + dest.size());
  std::vector<std::pair<uint32_t, uint32_t>> new_alignments;
  new_alignments.reserve(end - start + dest.size());
  // Past the end the reference would index out of bounds; the last known
  // alignment is the nearest sound answer.
  auto alignment_at = [&](size_t idx) -> std::pair<uint32_t, uint32_t> {
    if (alignments_.empty()) return {0, 0};
    return alignments_[std::min(idx, alignments_.size() - 1)];
  };
  for (const auto& [c, change] : dest) {
    std::pair<uint32_t, uint32_t> align;
    if (change > 0) {
      // An inserted character takes the alignment of the old byte just before it, or an empty
      // range at the very start.
      align = offset < 1 ? std::pair<uint32_t, uint32_t>{0, 0} : alignment_at(offset - 1);
    } else {
      align = alignment_at(offset);
    }
    size_t replaced = change > 0 ? 0 : next_old_len();
    size_t removed = 0;
    if (change < 0) {
      for (int64_t k = 0; k < -change; ++k) removed += next_old_len();
    }
    // Advances by the old bytes used up, not the new ones written, because alignments_ still
    // describes the old text here.
    offset += replaced + removed;
    size_t len = utf8_len(c);
    append_utf8(replacement, c);
    for (size_t k = 0; k < len; ++k) new_alignments.push_back(align);
  }
  // Only now may the old state change: the loop above reads alignments_, and `old` is a view into
  // normalized_.
  alignments_.erase(alignments_.begin() + static_cast<std::ptrdiff_t>(start),
                    alignments_.begin() + static_cast<std::ptrdiff_t>(end));
  alignments_.insert(alignments_.begin() + static_cast<std::ptrdiff_t>(start), new_alignments.begin(),
                     new_alignments.end());
  normalized_.replace(start, end - start, replacement);
}

// Applies a change list to the part of the normalized text that covers the whole original; if no
// such part is found, nothing changes.
void NormalizedString::transform(const std::vector<CharChange>& dest, size_t initial_offset) {
  auto range = convert_original_to_normalized(0, original_.size());
  if (!range) return;
  transform_range(range->first, range->second, dest, initial_offset);
}

void NormalizedString::normalize_form(NormalForm form) { transform(normalize_with_changes(normalized_, form), 0); }

// Dropped characters are counted against the kept one before them, and those at the front go into
// removed_start. Dropping x from "xaxb" gives {a,-1}, {b,0} with a start of 1. If nothing is kept
// the list is empty and the text is cleared.
void NormalizedString::filter(const std::function<bool(char32_t)>& keep) {
  std::vector<CharChange> out;
  out.reserve(normalized_.size());
  int64_t removed = 0;
  size_t removed_start = 0;
  bool have_last = false;
  char32_t last = 0;
  size_t pos = 0;
  while (pos < normalized_.size()) {
    char32_t c = next_char(normalized_, pos);
    if (keep(c)) {
      if (have_last) {
        // A kept character is written only when the next one turns up, since only then is the
        // number dropped after it known.
        out.push_back({last, -removed});
      } else {
        removed_start = static_cast<size_t>(removed);
      }
      last = c;
      have_last = true;
      removed = 0;
    } else {
      ++removed;
    }
  }
  if (have_last) out.push_back({last, -removed});
  transform(out, removed_start);
}

// One character for one, so each keeps its alignment even if its length in bytes changes.
void NormalizedString::map(const std::function<char32_t(char32_t)>& fn) {
  std::vector<CharChange> out;
  out.reserve(normalized_.size());
  size_t pos = 0;
  while (pos < normalized_.size()) out.push_back({fn(next_char(normalized_, pos)), 0});
  transform(out, 0);
}

void NormalizedString::lowercase() {
  std::vector<CharChange> out;
  out.reserve(normalized_.size());
  size_t pos = 0;
  while (pos < normalized_.size()) append_lowercase(next_char(normalized_, pos), out);
  transform(out, 0);
}

// Only the first old character is rewritten: the first new one takes its place, and the others and
// the old character itself are insertions after it. Prepending "▁" to "ab" thus aligns both "▁"
// and "a" with (0,1). Empty text stays empty.
void NormalizedString::prepend(std::string_view s) {
  if (normalized_.empty()) return;
  size_t pos = 0;
  char32_t next = next_char(normalized_, pos);
  std::vector<CharChange> dest;
  size_t spos = 0;
  bool first = true;
  while (spos < s.size()) {
    dest.push_back({next_char(s, spos), first ? 0 : 1});
    first = false;
  }
  dest.push_back({next, 1});
  transform_range(0, pos, dest, 0);
}

void NormalizedString::strip(bool left, bool right) {
  std::vector<char32_t> chars = decode_chars(normalized_);
  size_t leading = 0, trailing = 0;
  if (left) {
    while (leading < chars.size() && is_whitespace(chars[leading])) ++leading;
  }
  if (right) {
    while (trailing < chars.size() && is_whitespace(chars[chars.size() - 1 - trailing])) ++trailing;
  }
  if (leading == 0 && trailing == 0) return;
  const size_t len = chars.size();
  std::vector<CharChange> dest;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i < leading || i >= len - trailing) continue;
    if (i == len - trailing - 1) {
      // The last kept character carries the removal of the trailing ones; leading ones go through
      // initial_offset. "  ab " gives {a,0}, {b,-1} with an offset of 2. Text of whitespace alone
      // leaves the list empty and is cleared.
      dest.push_back({chars[i], -static_cast<int64_t>(trailing)});
    } else {
      dest.push_back({chars[i], 0});
    }
  }
  transform(dest, leading);
}

// Match ranges refer to the text before the first replacement, so `offset` carries the growth so
// far. Replacing spaces in "a b c" by the three-byte "▁" makes the second match, [3,4), land at
// [5,6).
void NormalizedString::replace(const Matches& matches, std::string_view content) {
  int64_t offset = 0;
  std::vector<CharChange> dest;
  {
    size_t pos = 0;
    while (pos < content.size()) dest.push_back({next_char(content, pos), 1});
  }
  for (const auto& [range, is_match] : matches) {
    if (!is_match) continue;
    auto shift = [&](size_t v) -> size_t {
      int64_t r = static_cast<int64_t>(v) + offset;
      return r < 0 ? 0 : static_cast<size_t>(r);
    };
    size_t start = shift(range.first);
    size_t end = shift(range.second);
    if (end > normalized_.size() || start > end) break;
    size_t removed_chars = 0;
    for (size_t i = start; i < end; ++i) {
      if ((static_cast<unsigned char>(normalized_[i]) & 0xC0) != 0x80) ++removed_chars;
    }
    // Every old character is skipped first and the content then inserted, so the new bytes take
    // the alignment of the last replaced one.
    transform_range(start, end, dest, removed_chars);
    offset += static_cast<int64_t>(content.size()) - static_cast<int64_t>(range.second - range.first);
  }
}

// Takes ranges that cover the text in order. With "a--b" and each dash a match, the pieces are a,
// -, -, b when isolated; a, b when removed; a, --, b when contiguous; a-, -, b when merged with
// the previous; a, -, -b when merged with the next.
std::vector<NormalizedString> NormalizedString::split(const Matches& matches, SplitBehavior behavior) const {
  std::vector<std::pair<Offsets, bool>> splits;  // (offsets, remove)
  splits.reserve(matches.size());
  switch (behavior) {
    case SplitBehavior::kIsolated:
      for (const auto& [o, m] : matches) splits.push_back({o, false});
      break;
    case SplitBehavior::kRemoved:
      // The match flag serves directly as the remove flag.
      splits = matches;
      break;
    case SplitBehavior::kContiguous: {
      bool previous_match = false;
      for (const auto& [o, m] : matches) {
        if (m == previous_match && !splits.empty()) {
          splits.back().first.second = o.second;
        } else {
          splits.push_back({o, false});
        }
        previous_match = m;
      }
      break;
    }
    case SplitBehavior::kMergedWithPrevious: {
      bool previous_match = false;
      for (const auto& [o, m] : matches) {
        // Only the first of several adjacent matches joins the piece before it; a match at the
        // very start has none to join and stands alone.
        if (m && !previous_match && !splits.empty()) {
          splits.back().first.second = o.second;
        } else {
          splits.push_back({o, false});
        }
        previous_match = m;
      }
      break;
    }
    case SplitBehavior::kMergedWithNext: {
      bool previous_match = false;
      // Walks backwards so that the following piece already exists when a match has to join it;
      // the reversal below restores text order.
      for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const auto& [o, m] = *it;
        if (m && !previous_match && !splits.empty()) {
          splits.back().first.first = o.first;
        } else {
          splits.push_back({o, false});
        }
        previous_match = m;
      }
      std::reverse(splits.begin(), splits.end());
      break;
    }
  }
  std::vector<NormalizedString> out;
  out.reserve(splits.size());
  for (const auto& [o, remove] : splits) {
    if (remove) continue;
    // A range that does not fall on character boundaries gives no piece and is left out.
    if (auto piece = slice_normalized(o.first, o.second)) out.push_back(std::move(*piece));
  }
  return out;
}

}  // namespace nuvrel::tok
