/*
 * Asks the update server for its manifest and turns the answer into two flags for the running
 * version. update_check_task leads: it builds the address, fetches the text within the size limit,
 * judges the status, and only then has the body parsed and the versions compared. Each step that
 * fails ends the check with a text of its own. Nothing is kept between calls.
 */
#include "desktop/services/update_check.h"

#include <charconv>

#include "core/base/utf8.h"
#include "desktop/services/json_values.h"
#include "platform/unicode_text.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {
namespace {

// std::from_chars takes no leading "+", so one is removed by hand; a second one, as in "++1", then
// fails the digit test. An empty part is refused, and so is a number too large for uint64_t, which
// from_chars reports through ec.
std::optional<uint64_t> parse_number(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// A missing or unreadable version on either side counts as not smaller, so a malformed manifest
// can raise neither flag.
bool smaller_than(std::string_view own, const std::optional<std::string>& other) {
  if (!other) return false;
  auto own_version = parse_version(own);
  auto other_version = parse_version(*other);
  return own_version && other_version && *own_version < *other_version;
}

}  // namespace

std::string api_base_url() {
  auto value = platform::env_value("MARLOWICK_API_BASE");
  if (value && is_valid_utf8(*value)) return *value;
  return std::string(kMakerBaseUrl);
}

std::optional<Version> parse_version(std::string_view text) {
  text = platform::trim_unicode_white_space(text);
  uint64_t parts[3];
  size_t count = 0;
  for (;;) {
    size_t dot = text.find('.');
    if (count == 3) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts[count++] = *number;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (count != 3) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

Result<UpdateManifest> parse_update_manifest(std::string_view body) {
  auto value = parse_json_refusing_duplicates(body, {"latest", "url", "notes", "minSupported"});
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_object()) return fail("invalid type: {}, expected struct UpdateManifest", json_kind_text(*value));
  UpdateManifest manifest;
  std::pair<const char*, std::optional<std::string>*> members[] = {
      {"latest", &manifest.latest},
      {"url", &manifest.url},
      {"notes", &manifest.notes},
      {"minSupported", &manifest.minSupported},
  };
  for (auto [key, field] : members) {
    auto it = value->find(key);
    // Absent and null are treated alike: the field stays unset. The first member of another type
    // ends the parse.
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) return fail("invalid type: {}, expected a string", json_kind_text(*it));
    *field = it->get<std::string>();
  }
  return manifest;
}

UpdateInfo update_info(const UpdateManifest& manifest, std::string_view own_version) {
  UpdateInfo info;
  info.latest = manifest.latest;
  info.url = manifest.url;
  info.notes = manifest.notes;
  info.updateAvailable = smaller_than(own_version, manifest.latest);
  info.updateRequired = smaller_than(own_version, manifest.minSupported);
  return info;
}

nlohmann::ordered_json update_info_json(const UpdateInfo& info) {
  nlohmann::ordered_json out;
  // ordered_json keeps the order of insertion, so the order of these assignments is the order in
  // the output.
  out["latest"] = json_or_null(info.latest);
  out["url"] = json_or_null(info.url);
  out["notes"] = json_or_null(info.notes);
  out["updateAvailable"] = info.updateAvailable;
  out["updateRequired"] = info.updateRequired;
  return out;
}

HttpOptions update_check_http_options() {
  HttpOptions options;
  options.total_timeout = std::chrono::minutes(2);
  return options;
}

Result<UpdateInfo> update_check_task(std::string_view own_version, const HttpOptions& http,
                                     const std::atomic<bool>* cancel) {
  HttpClient client(http);
  std::string url = fmt::format("{}/api/updates/nuvrel?platform={}", api_base_url(), kUpdatePlatform);
  auto answer = client.get_text(url, kUpdateManifestLimit, cancel);
  if (!answer) {
    // The stage tells whether the request itself failed or the answer went wrong after it began,
    // such as a body that is too long or cut short.
    if (answer.error().stage == HttpFailure::Stage::kRequest) {
      return fail("could not reach {}: {}", kMakerHost, answer.error().text);
    }
    return fail("unexpected response from {}: {}", kMakerHost, answer.error().text);
  }
  const auto& [head, body] = *answer;
  // The status is judged before the body, so an error page is reported by its code and not as bad
  // JSON. A redirect without a target also ends here, as 302.
  if (head.status < 200 || head.status > 299) {
    // The phrase is looked up from the code, not taken from the server's status line; a code
    // without one is reported as the bare number.
    auto reason = http_reason_phrase(head.status);
    if (reason.empty()) return fail("update check failed ({})", head.status);
    return fail("update check failed ({} {})", head.status, reason);
  }
  auto manifest = parse_update_manifest(body);
  // The parser's own error is replaced by one fixed text, so callers see the same message for
  // every malformed body.
  if (!manifest) return fail("unexpected response from {}: error decoding response body", kMakerHost);
  return update_info(*manifest, own_version);
}

}  // namespace nuvrel::desktop
