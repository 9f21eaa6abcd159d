// Which web addresses the program hands to the user's browser: one rule for
// the page's opener and for the update notice's download page.
#ifndef NUVREL_DESKTOP_SERVICES_WEB_ADDRESS_H_
#define NUVREL_DESKTOP_SERVICES_WEB_ADDRESS_H_

#include <string_view>

namespace nuvrel::desktop {

// True only for an https address whose host is exactly `host` (letter case
// aside), with no user part and the default port: the host is parsed out of
// the address, never matched as a prefix of its text.
bool https_address_on_host(std::string_view url, std::string_view host);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_WEB_ADDRESS_H_
