/*
 * Decodes, trims and encodes UTF-8 one character at a time. Trimming works on a view of the
 * caller's bytes, first from the front and then from the back, and copies nothing, so the result
 * lives only as long as those bytes.
 */
#include "platform/unicode_text.h"

#include <optional>

namespace nuvrel::platform {
namespace {

// Decodes the character starting at `pos`; nullopt for an ill-formed one.
std::optional<char32_t> decode_at(std::string_view s, size_t pos, size_t& length) {
  auto b = static_cast<unsigned char>(s[pos]);
  char32_t c;
  if (b < 0x80) { length = 1; return b; }
  if ((b & 0xE0) == 0xC0) { length = 2; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { length = 3; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { length = 4; c = b & 0x07; }
  else return std::nullopt;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (pos + length > s.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    auto cont = static_cast<unsigned char>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 starts with 3, becomes 0xC0 and then 0x3000,
    // the ideographic space.
    c = (c << 6) | (cont & 0x3F);
  }
  return c;
}

// The start of the last character of `s` (which is not empty).
size_t last_char_start(std::string_view s) {
  size_t pos = s.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view s) {
  size_t length = 0;
  while (!s.empty()) {
    auto c = decode_at(s, 0, length);
    if (!c || !is_unicode_white_space(*c)) break;
    s.remove_prefix(length);
  }
  while (!s.empty()) {
    size_t start = last_char_start(s);
    auto c = decode_at(s, start, length);
    // The decoded character must reach exactly to the end. In the bytes 20 80 the walk back stops
    // at the space, whose length is 1 of 2, so the stray byte stops the trimming.
    if (!c || start + length != s.size() || !is_unicode_white_space(*c)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// The ranges follow the payload of 7, 11, 16 and 21 bits. U+00A0 takes two bytes: 0xC0 | 2 gives
// C2 and 0x80 | 0x20 gives A0.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace nuvrel::platform
