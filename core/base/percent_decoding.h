// Percent-decoding as addresses and package part names use it, shared by
// the copy's search of link targets and the window's reading of its own
// addresses; and the same escapes with another marker, as PDF names write
// them ("#20").
#ifndef NUVREL_CORE_BASE_PERCENT_DECODING_H_
#define NUVREL_CORE_BASE_PERCENT_DECODING_H_

#include <string>
#include <string_view>

namespace nuvrel {

// The value of one hexadecimal digit (either case), or -1 for another byte.
int hex_digit(char c);

// `value` with every "%" followed by two hexadecimal digits replaced by the
// byte they name; any other "%" stays.
std::string percent_decoded(std::string_view value);

// `value` with every `marker` followed by two hexadecimal digits replaced by
// the byte they name; any other `marker` stays.
std::string hex_escapes_decoded(std::string_view value, char marker);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_PERCENT_DECODING_H_
