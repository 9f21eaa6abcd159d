// Reading the addresses the page asks for: percent-decoding request paths and
// judging which web addresses the page may open.
#ifndef NUVREL_DESKTOP_SHELL_URL_TEXT_H_
#define NUVREL_DESKTOP_SHELL_URL_TEXT_H_

#include <string>
#include <string_view>

// The rule for addresses the page may open lives with the services, which
// the update command shares.
#include "desktop/services/web_address.h"

namespace nuvrel::desktop {

// Replaces every "%XX" (two hex digits) by its byte, once; a "%" not followed
// by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_URL_TEXT_H_
