// Small Unicode helpers for texts from files, the registry and servers. They
// live in the lowest layer so that every other layer can share them.
#ifndef NUVREL_PLATFORM_UNICODE_TEXT_H_
#define NUVREL_PLATFORM_UNICODE_TEXT_H_

#include <string>
#include <string_view>

namespace nuvrel::platform {

// True for the 25 characters of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `utf8` without the characters of the Unicode White_Space property at either
// end. Trimming stops at an ill-formed sequence.
std::string_view trim_unicode_white_space(std::string_view utf8);

// Appends the UTF-8 encoding of the code point `c` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_UNICODE_TEXT_H_
