// Unicode white space, as texts from files, the registry and servers are
// trimmed before they are compared.
#ifndef NUVREL_PLATFORM_UNICODE_SPACE_H_
#define NUVREL_PLATFORM_UNICODE_SPACE_H_

#include <string_view>

namespace nuvrel::platform {

// `utf8` without the characters of the Unicode White_Space property at either
// end. Trimming stops at an ill-formed sequence.
std::string_view trim_unicode_white_space(std::string_view utf8);

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_UNICODE_SPACE_H_
