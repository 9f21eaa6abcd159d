// Asking the maker's update server whether a newer version exists and
// whether the running one is still supported.
#ifndef NUVREL_DESKTOP_SERVICES_UPDATE_CHECK_H_
#define NUVREL_DESKTOP_SERVICES_UPDATE_CHECK_H_

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"
#include "desktop/services/http_client.h"

namespace nuvrel::desktop {

// The maker's web site: the default base address, and the host that the
// failure texts name whichever server was asked.
inline constexpr std::string_view kMakerHost = "marlowick.com";
inline constexpr std::string_view kMakerBaseUrl = "https://marlowick.com";
// The platform word the update server is told.
inline constexpr std::string_view kUpdatePlatform = "linux";
// The most of a manifest that is read: a real one is a few hundred bytes,
// and the check runs at every start.
inline constexpr size_t kUpdateManifestLimit = 256 * 1024;

// $MARLOWICK_API_BASE unchanged when it is set to valid UTF-8, else the
// maker's base address.
std::string api_base_url();

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// "1.2.3", with Unicode white space around it and each number optionally
// led by one "+"; nullopt for anything else ("v1.2.3", "1.2", "1.2.3-beta").
std::optional<Version> parse_version(std::string_view text);

struct UpdateManifest {
  std::optional<std::string> latest;
  std::optional<std::string> url;
  std::optional<std::string> notes;
  std::optional<std::string> minSupported;
};

// An object whose four members, each optional, are texts or null; other
// members are ignored; one of the four given twice, or of another type, is
// refused.
Result<UpdateManifest> parse_update_manifest(std::string_view body);

struct UpdateInfo {
  std::optional<std::string> latest;
  std::optional<std::string> url;
  std::optional<std::string> notes;
  bool updateAvailable = false;
  bool updateRequired = false;
};

// The flags: true only when both versions parse and the own one is smaller.
UpdateInfo update_info(const UpdateManifest& manifest, std::string_view own_version);

// {"latest", "url", "notes", "updateAvailable", "updateRequired"} in order.
nlohmann::ordered_json update_info_json(const UpdateInfo& info);

// The client settings of the check: the client's bounds, and two minutes
// for the whole exchange.
HttpOptions update_check_http_options();

// The check_updates command body: GET {base}/api/updates/nuvrel?platform=linux.
// Fails with "could not reach ...", "update check failed (...)" or
// "unexpected response from ..." (a manifest longer than
// kUpdateManifestLimit included). `cancel`, when given and set, ends the
// request within about a second.
Result<UpdateInfo> update_check_task(std::string_view own_version,
                                     const HttpOptions& http = update_check_http_options(),
                                     const std::atomic<bool>* cancel = nullptr);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_UPDATE_CHECK_H_
