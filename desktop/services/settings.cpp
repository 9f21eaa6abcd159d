/*
 * Turns the user's choices into JSON and back, and keeps them in one file in the configuration
 * folder. Reading runs from size-limited file text through a parse that is told the five known
 * keys to a member-by-member conversion, and a failure at any of these steps discards the whole
 * result. The file text and the command answer are built from the same JSON form, so both show an
 * absent choice as null. Nothing is cached: a read opens the file again, and a save replaces it.
 */
#include "desktop/services/settings.h"

#include <cmath>
#include <cstdlib>

#include "desktop/services/file_text.h"
#include "desktop/services/json_values.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::json;

Result<void> wrong_kind(const json& value, std::string_view expected) {
  return fail("invalid type: {}, expected {}", json_kind_text(value), expected);
}

// Null leaves `field` untouched, which means absent here because settings_from_json starts from an
// empty Settings.
Result<void> read_bool(const json& value, std::optional<bool>& field) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return wrong_kind(value, "a boolean");
  field = value.get<bool>();
  return {};
}

// The dpi as the JSON writer should see it: the shortest decimal that reads
// back to the same 32-bit float, held as the double that decimal names, so
// 200 is written as 200.0 and 0.1f as 0.1 rather than 0.10000000149011612.
nlohmann::ordered_json dpi_json(const std::optional<float>& dpi) {
  // JSON has no NaN or infinity, so such a dpi is written as null and reads back as absent.
  if (!dpi || !std::isfinite(*dpi)) return nullptr;
  return std::strtod(fmt::format("{}", *dpi).c_str(), nullptr);
}

}  // namespace

Result<Settings> settings_from_json(const json& value) {
  if (!value.is_object()) {
    return fail("invalid type: {}, expected struct Settings", json_kind_text(value));
  }
  Settings settings;
  for (const auto& [key, member] : value.items()) {
    Result<void> read;
    if (key == "dpi") {
      if (member.is_number()) {
        // Whole numbers are accepted too: 200 in the file gives 200.0f.
        settings.dpi = static_cast<float>(member.get<double>());
      } else if (!member.is_null()) {
        read = wrong_kind(member, "f32");
      }
    } else if (key == "audit") {
      read = read_bool(member, settings.audit);
    } else if (key == "analytics") {
      read = read_bool(member, settings.analytics);
    } else if (key == "checkUpdates") {
      read = read_bool(member, settings.checkUpdates);
    } else if (key == "terms") {
      if (member.is_array()) {
        std::vector<std::string> terms;
        for (const auto& term : member) {
          if (!term.is_string()) {
            read = wrong_kind(term, "a string");
            // This leaves only the loop over the terms; `read` carries the error to the check
            // after the key chain.
            break;
          }
          terms.push_back(term.get<std::string>());
        }
        // Stored only when every item was text, so a bad item never leaves half a list behind.
        if (read) settings.terms = std::move(terms);
      } else if (!member.is_null()) {
        read = wrong_kind(member, "a sequence");
      }
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return settings;
}

Result<Settings> parse_settings_text(std::string_view text) {
  // These names must match the keys handled in settings_from_json; a new field has to be added in
  // both places.
  auto value = parse_json_refusing_duplicates(text, {"dpi", "audit", "terms", "analytics", "checkUpdates"});
  if (!value) return std::unexpected(std::move(value.error()));
  return settings_from_json(*value);
}

nlohmann::ordered_json settings_response(const Settings& settings) {
  nlohmann::ordered_json out;
  // ordered_json keeps insertion order, so the order of these lines is the order of the keys in
  // the file.
  out["dpi"] = dpi_json(settings.dpi);
  out["audit"] = json_or_null(settings.audit);
  out["terms"] = json_or_null(settings.terms);
  out["analytics"] = json_or_null(settings.analytics);
  out["checkUpdates"] = json_or_null(settings.checkUpdates);
  return out;
}

std::string settings_file_text(const Settings& settings) {
  // Invalid UTF-8 in a term is written as the replacement character; the default handler would
  // throw instead.
  return settings_response(settings).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::filesystem::path> settings_path() {
  auto dir = platform::app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

LoadedSettings read_settings() {
  auto path = settings_path();
  if (!path) return {};
  auto text = read_utf8_file(*path, kSettingsFileLimit);
  // When there is no text, an empty success stands in for the settings, so the next line has to
  // test both.
  auto settings = text ? parse_settings_text(*text) : Result<Settings>();
  if (text && settings) return {std::move(*settings), false};
  if (!text && text.error().kind == ReadFailure::Kind::kMissing) return {};
  LoadedSettings unreadable;
  unreadable.settings.analytics = false;
  unreadable.settings.checkUpdates = false;
  unreadable.unreadable = true;
  return unreadable;
}

nlohmann::ordered_json get_settings() {
  LoadedSettings loaded = read_settings();
  nlohmann::ordered_json answer = settings_response(loaded.settings);
  if (loaded.unreadable) answer["unreadable"] = true;
  return answer;
}

Result<void> save_settings(const Settings& settings) {
  auto path = settings_path();
  if (!path) return fail("cannot resolve the app config directory");
  if (auto made = create_folder(path->parent_path()); !made) return made;
  return replace_file(*path, settings_file_text(settings));
}

}  // namespace nuvrel::desktop
