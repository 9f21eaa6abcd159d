/*
 * Tells the byte order of UTF-16 bytes and converts them to and from UTF-8, one code point at a
 * time. Both directions go through a single helper that reads or writes a 16-bit unit in the given
 * order, so the surrogate arithmetic never deals with bytes. Reading refuses the whole input at
 * the first fault, while writing has no failure result.
 */
#include "core/base/utf16.h"

#include "core/base/utf8.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

// Reads two bytes, so `i + 1` must lie inside `bytes`; the callers check this first.
char16_t unit_at(std::string_view bytes, size_t i, Utf16Order order) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
  return static_cast<char16_t>(order == Utf16Order::kLittleEndian ? (b1 << 8 | b0) : (b0 << 8 | b1));
}

void append_unit(std::string& out, char16_t unit, Utf16Order order) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  if (order == Utf16Order::kLittleEndian) {
    out += low;
    out += high;
  } else {
    out += high;
    out += low;
  }
}

}  // namespace

std::optional<Utf16Order> utf16_order(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  // The explicit length keeps the zero byte, which would otherwise end the literal and let UTF-8
  // "<" match.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("<\0", 2))) {
    return Utf16Order::kLittleEndian;
  }
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2))) return Utf16Order::kBigEndian;
  return std::nullopt;
}

std::optional<std::string> utf16_to_utf8(std::string_view bytes, Utf16Order order) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t unit = unit_at(bytes, i, order);
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      const char16_t low = unit_at(bytes, i + 2, order);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    platform::append_utf8(out, c);
  }
  return out;
}

std::string utf8_to_utf16(std::string_view text, Utf16Order order) {
  std::string out;
  // An upper bound: one ASCII byte becomes two, and longer sequences grow less or not at all.
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (c >= 0x10000) {
      append_unit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), order);
      append_unit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), order);
    } else {
      append_unit(out, static_cast<char16_t>(c), order);
    }
  }
  return out;
}

}  // namespace nuvrel
