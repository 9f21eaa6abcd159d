// The application configuration compiled into the desktop program: identity,
// the one window, the page's security policy, the asset protocol's scope and
// the one web site the page may open.
#ifndef NUVREL_DESKTOP_UI_APP_CONFIG_H_
#define NUVREL_DESKTOP_UI_APP_CONFIG_H_

#include <string_view>

namespace nuvrel::desktop::app_config {

inline constexpr std::string_view kProductName = "Marlowick Nuvrel";
inline constexpr std::string_view kVersion = "0.6.0";
inline constexpr std::string_view kIdentifier = "com.marlowick.nuvrel";
inline constexpr std::string_view kDescription = "Marlowick Nuvrel — local PII redaction for Linux";
inline constexpr std::string_view kPackageName = "nuvrel-desktop-app";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Marlowick Nuvrel";
inline constexpr int kWindowWidth = 1220;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 860;
inline constexpr int kWindowMinHeight = 560;

// The page's own origin. WebKitGTK cannot take over http, so the page is
// served from a scheme of its own; 'self' in the policy names this origin.
inline constexpr std::string_view kPageScheme = "nuvrel";
inline constexpr std::string_view kPageOrigin = "nuvrel://localhost";
inline constexpr std::string_view kPageStart = "nuvrel://localhost/index.html";
// Preview images: asset://localhost/<percent-encoded absolute path>.
inline constexpr std::string_view kAssetScheme = "asset";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: http://asset.localhost data:; style-src 'self' 'unsafe-inline'";

// The maker's web site: the page may open https addresses on this host only.
inline constexpr std::string_view kMakerSiteHost = "marlowick.com";

}  // namespace nuvrel::desktop::app_config

#endif  // NUVREL_DESKTOP_UI_APP_CONFIG_H_
