/*
 * Turns a request path into a key of the compiled-in table, unpacks the asset found and builds the
 * response, with a policy made from that page's script hashes when it is HTML.
 */
#include "desktop/shell/page_server.h"

#include <fmt/format.h>

#include "desktop/shell/url_text.h"
#include "desktop/ui/app_config.h"

namespace nuvrel::desktop {

std::string page_security_policy(std::span<const std::string> script_sources) {
  std::string policy = fmt::format("{}; script-src 'self'", app_config::kContentSecurityPolicy);
  for (const auto& source : script_sources) policy += " " + source;
  return policy;
}

std::optional<SchemeResponse> serve_page(const WebAssetTable& table, std::string_view request_path) {
  std::string path = percent_decode(request_path);
  // "/" becomes empty and then "/index.html"; "/about/" becomes "/about", which may match
  // "/about.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";

  const WebAsset* asset = nullptr;
  for (const std::string& key : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    asset = find_web_asset(table, key);
    if (asset) break;
  }
  if (!asset) return std::nullopt;
  auto bytes = decompress_web_asset(*asset);
  if (!bytes) return std::nullopt;

  SchemeResponse response;
  response.mime = std::string(asset->mime);
  response.body = std::move(*bytes);
  response.headers.emplace_back("Cache-Control", "no-store");
  if (asset->mime == "text/html") {
    // The hashes go by the key that matched, not by the requested path, which may lack the
    // ".html".
    auto sources = page_script_hashes(table, asset->key);
    response.headers.emplace_back("Content-Security-Policy", page_security_policy(sources));
  }
  return response;
}

}  // namespace nuvrel::desktop
