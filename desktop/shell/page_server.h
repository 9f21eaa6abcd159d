// Answers the window's requests for its own page out of the compiled-in
// assets, with the security policy that lets only the bundled script run.
#ifndef NUVREL_DESKTOP_SHELL_PAGE_SERVER_H_
#define NUVREL_DESKTOP_SHELL_PAGE_SERVER_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/shell/web_assets.h"

namespace nuvrel::desktop {

struct SchemeResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The configured policy with script-src 'self' and the given sources added.
std::string page_security_policy(std::span<const std::string> script_sources);

// The answer to `request_path` (as the request carries it, percent-encoded):
// the decoded path without a trailing "/", else with ".html", else with
// "/index.html", else "/index.html" itself. nullopt only when the table has
// no page at all or an entry does not decompress.
std::optional<SchemeResponse> serve_page(const WebAssetTable& table, std::string_view request_path);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_PAGE_SERVER_H_
