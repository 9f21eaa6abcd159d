/*
 * Copies text byte by byte, turning each complete escape into the byte it names.
 */
#include "core/base/percent_decoding.h"

namespace nuvrel {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view value) { return hex_escapes_decoded(value, '%'); }

std::string hex_escapes_decoded(std::string_view value, char marker) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the text: for a final "%4", i + 2 equals the size, so the marker
    // is copied as it stands.
    if (value[i] == marker && i + 2 < value.size() && hex_digit(value[i + 1]) >= 0 && hex_digit(value[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
      out += static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace nuvrel
