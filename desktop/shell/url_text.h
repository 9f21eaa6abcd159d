// Reading the addresses the page asks for: percent-decoding request paths and
// judging which web addresses the page may open.
#ifndef NUVREL_DESKTOP_SHELL_URL_TEXT_H_
#define NUVREL_DESKTOP_SHELL_URL_TEXT_H_

#include <string>
#include <string_view>

namespace nuvrel::desktop {

// Replaces every "%XX" (two hex digits) by its byte, once; a "%" not followed
// by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// True only for an https address whose host is exactly `host` (letter case
// aside), with no user part and the default port: the host is parsed out of
// the address, never matched as a prefix of its text.
bool https_address_on_host(std::string_view url, std::string_view host);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_URL_TEXT_H_
