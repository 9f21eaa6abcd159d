// Character-level helpers of the tokenizer: UTF-8 stepping, the character
// properties the tokenizer format relies on, and the normalization forms in
// the shape the offset tracking needs (each produced character with its
// change count).
#ifndef NUVREL_CORE_TOKENIZER_UNICODE_TEXT_H_
#define NUVREL_CORE_TOKENIZER_UNICODE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode_text.h"

namespace nuvrel::tok {

// A produced character and how it relates to the characters it replaces:
// 0 replaces one character, +1 is inserted, -N replaces one and removes the
// N characters that follow.
struct CharChange {
  char32_t c;
  int64_t change;
};

// Decodes the character starting at `pos` of valid UTF-8 and advances `pos`.
inline char32_t next_char(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  if (b0 < 0xE0) {
    char32_t c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[pos + 1]) & 0x3F);
    pos += 2;
    return c;
  }
  if (b0 < 0xF0) {
    char32_t c = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(s[pos + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[pos + 2]) & 0x3F);
    pos += 3;
    return c;
  }
  char32_t c = ((b0 & 0x07) << 18) | ((static_cast<unsigned char>(s[pos + 1]) & 0x3F) << 12) |
               ((static_cast<unsigned char>(s[pos + 2]) & 0x3F) << 6) |
               (static_cast<unsigned char>(s[pos + 3]) & 0x3F);
  pos += 4;
  return c;
}

// Byte length of the character whose first byte is `b0`.
inline size_t char_len_from_lead(unsigned char b0) {
  if (b0 < 0x80) return 1;
  if (b0 < 0xE0) return 2;
  if (b0 < 0xF0) return 3;
  return 4;
}

inline size_t utf8_len(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

using platform::append_utf8;

// Decodes the whole (valid) text.
std::vector<char32_t> decode_chars(std::string_view s);

// Properties as the reference implementation's language defines them.
bool is_whitespace(char32_t c);    // the White_Space property
bool is_numeric(char32_t c);       // general category N*
bool is_punctuation(char32_t c);   // ASCII punctuation or general category P*
bool is_mark(char32_t c);          // general category M*
bool is_mark_nonspacing(char32_t c);  // general category Mn
bool is_other(char32_t c);         // general category C*

// Appends the full lowercase mapping of `c`.
void append_lowercase(char32_t c, std::vector<CharChange>& out);

enum class NormalForm { kNFC, kNFD, kNFKC, kNFKD };

// Normalizes `text`, each produced character carrying its change count the
// way the offset tracking expects it.
std::vector<CharChange> normalize_with_changes(std::string_view text, NormalForm form);

// Byte offsets where extended grapheme clusters of `text` end.
std::vector<size_t> grapheme_ends(std::string_view text);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_UNICODE_TEXT_H_
