/*
 * Decides whether an address may be opened by parsing it with GLib and testing its scheme, user
 * part, port and host in turn; whatever does not parse is refused.
 */
#include "desktop/services/web_address.h"

#include <glib.h>

#include <memory>
#include <string>

namespace nuvrel::desktop {

bool https_address_on_host(std::string_view url, std::string_view host) {
  // GUri follows RFC 3986, so "https://site@evil", "https://evil/site" and
  // "https://site.evil" all yield their real host.
  std::string text(url);
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error),
                                                     &g_uri_unref);
  if (!uri) {
    g_clear_error(&error);
    return false;
  }
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* uri_host = g_uri_get_host(uri.get());
  if (!scheme || g_ascii_strcasecmp(scheme, "https") != 0) return false;
  if (!uri_host || g_uri_get_userinfo(uri.get()) != nullptr) return false;
  int port = g_uri_get_port(uri.get());
  // GLib gives -1 when the address names no port; an explicit 443 means the same for https.
  if (port != -1 && port != 443) return false;
  // The copy supplies the terminating zero that a string_view does not promise.
  std::string wanted(host);
  return g_ascii_strcasecmp(uri_host, wanted.c_str()) == 0;
}

}  // namespace nuvrel::desktop
