// UTF-16 text as some parts of packages hold it, to and from UTF-8.
#ifndef NUVREL_CORE_BASE_UTF16_H_
#define NUVREL_CORE_BASE_UTF16_H_

#include <optional>
#include <string>
#include <string_view>

namespace nuvrel {

enum class Utf16Order { kLittleEndian, kBigEndian };

// The byte order of `bytes` when they read as UTF-16: told by a byte-order
// mark, or without one by a first character "<" (an XML document);
// std::nullopt otherwise.
std::optional<Utf16Order> utf16_order(std::string_view bytes);

// The UTF-8 form of UTF-16 `bytes` (a byte-order mark becomes U+FEFF);
// std::nullopt when they are not well-formed UTF-16.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, Utf16Order order);

// The UTF-16 form of well-formed UTF-8 `text`.
std::string utf8_to_utf16(std::string_view text, Utf16Order order);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_UTF16_H_
