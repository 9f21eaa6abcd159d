/*
 * Loads a replacement table and looks text up in it. from_base64 decodes the text and hands the
 * bytes to from_bytes, which reads a four-byte trie size, the trie units and then the string pool.
 * transform walks the trie byte by byte and returns a view into pool_, so the view must not
 * outlive the map.
 */
#include "core/tokenizer/precompiled_charsmap.h"

#include <cstring>

#include "core/base/utf8.h"

namespace nuvrel::tok {

std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Old bits may run off the top of acc, as only the lowest bits are still needed. "TWE=" yields
    // "M" after two characters and "a" after three; the two bits left over are dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Result<PrecompiledCharsmap> PrecompiledCharsmap::from_base64(std::string_view encoded) {
  auto blob = base64_decode(encoded);
  if (!blob) return fail("precompiled_charsmap is not valid base64");
  return from_bytes(*blob);
}

Result<PrecompiledCharsmap> PrecompiledCharsmap::from_bytes(std::string_view blob) {
  if (blob.size() < 4) return fail("precompiled_charsmap is too short");
  uint32_t trie_size = static_cast<uint32_t>(static_cast<unsigned char>(blob[0])) |
                       static_cast<uint32_t>(static_cast<unsigned char>(blob[1])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(blob[2])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(blob[3])) << 24;
  // The length check above keeps blob.size() - 4 from wrapping around.
  if (trie_size % 4 != 0 || trie_size > blob.size() - 4) {
    return fail("precompiled_charsmap declares a trie of {} bytes in {} bytes", trie_size, blob.size());
  }
  PrecompiledCharsmap map;
  map.trie_.resize(trie_size / 4);
  for (size_t i = 0; i < map.trie_.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data()) + 4 + i * 4;
    map.trie_[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  map.pool_ = std::string(blob.substr(4 + trie_size));
  if (!is_valid_utf8(map.pool_)) return fail("precompiled_charsmap replacements are not valid UTF-8");
  // transform reads trie_[0] without a check and relies on this.
  if (map.trie_.empty()) return fail("precompiled_charsmap has an empty trie");
  return map;
}

std::optional<std::string_view> PrecompiledCharsmap::transform(std::string_view chunk) const {
  // Bit 9 of a unit shifts its offset left by 8 more bits; without it the shift is 0.
  auto offset = [](uint32_t unit) -> size_t { return (unit >> 10) << ((unit & (1u << 9)) >> 6); };
  size_t pos = offset(trie_[0]);
  for (unsigned char c : chunk) {
    if (c == 0) break;
    pos ^= c;
    if (pos >= trie_.size()) return std::nullopt;
    uint32_t unit = trie_[pos];
    // Bit 31 is part of the comparison, so a value unit, which has it set, cannot pass for a byte
    // label.
    if ((unit & ((1u << 31) | 0xFFu)) != c) return std::nullopt;
    pos ^= offset(unit);
    if ((unit >> 8) & 1) {
      if (pos >= trie_.size()) return std::nullopt;
      size_t start = trie_[pos] & ((1u << 31) - 1);
      if (start > pool_.size()) return std::nullopt;
      size_t end = pool_.find('\0', start);
      if (end == std::string::npos) end = pool_.size();
      std::string_view r(pool_.data() + start, end - start);
      // The pool as a whole is valid, but start may fall inside a character.
      if (!is_valid_utf8(r)) return std::nullopt;
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace nuvrel::tok
