// Small UTF-8 helpers shared by the readers and writers.
#ifndef NUVREL_CORE_BASE_UTF8_H_
#define NUVREL_CORE_BASE_UTF8_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace nuvrel {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// beyond U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The length of the longest well-formed prefix of `bytes`: the offset of the
// first ill-formed sequence, or the length when there is none.
size_t valid_utf8_prefix(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes the character at `i` (before the end of `text`) and advances `i`
// past it. A byte that does not start a well-formed sequence counts as one
// character of its own (U+FFFD), so that masking never leaves a stray byte
// of the original behind.
char32_t next_char(std::string_view text, size_t& i);

// True when `offset` is 0, the length, or the start of a character of the
// (valid UTF-8) `text`.
inline bool is_char_boundary(std::string_view text, size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// A path as users read it: its bytes, lossily converted to UTF-8.
inline std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_UTF8_H_
