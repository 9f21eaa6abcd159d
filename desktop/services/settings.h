// The user's choices, kept in settings.json in the configuration folder.
//
// Reading never fails: a missing file means nothing was chosen. A file that
// exists but cannot be read (damaged, invalid, over kSettingsFileLimit)
// counts as unreadable: no field of it survives, and usage statistics and
// update checks stay off, since the user may well have turned them off,
// until the user saves settings again. Nothing but saving writes the file,
// so a damaged one stays as it is until then. The file is written whole,
// always with all five keys.
#ifndef NUVREL_DESKTOP_SERVICES_SETTINGS_H_
#define NUVREL_DESKTOP_SERVICES_SETTINGS_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

// A settings file longer than this counts as unreadable: a real one is a
// few hundred bytes, and it is read at every start.
inline constexpr size_t kSettingsFileLimit = 1024 * 1024;

// Every field absent means the user never chose a value; each user of a
// field applies its own default.
struct Settings {
  std::optional<float> dpi;
  std::optional<bool> audit;
  std::optional<std::vector<std::string>> terms;
  std::optional<bool> analytics;
  std::optional<bool> checkUpdates;

  bool operator==(const Settings&) const = default;
};

// Reads a Settings from a parsed JSON value (the set_settings argument): keys
// matched exactly, unknown keys skipped, null the same as absent. A value of
// the wrong kind fails with the reader's message, which for the whole value
// names "struct Settings".
Result<Settings> settings_from_json(const nlohmann::json& value);

// The file's reading rules over its text: one JSON value with only white
// space around it, no known key twice, then settings_from_json.
Result<Settings> parse_settings_text(std::string_view text);

// The file's exact text: two-space indent, keys in declared order, absent as
// null, no newline after the closing brace.
std::string settings_file_text(const Settings& settings);

// The get_settings answer: the five keys in order, absent as null.
nlohmann::ordered_json settings_response(const Settings& settings);

// settings.json in the configuration folder; nullopt when that folder
// cannot be resolved.
std::optional<std::filesystem::path> settings_path();

struct LoadedSettings {
  Settings settings;
  // The file exists but could not be read: `settings` then holds only
  // analytics and checkUpdates, both false.
  bool unreadable = false;
};

LoadedSettings read_settings();

inline Settings load_settings() { return read_settings().settings; }

// Creates the configuration folder when needed and replaces the file whole.
// Fails with "cannot resolve the app config directory" or the system's text.
Result<void> save_settings(const Settings& settings);

// The command body: the file as it is now, not an in-memory copy; the five
// keys of settings_response, and "unreadable": true after them when the
// file could not be read.
nlohmann::ordered_json get_settings();

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_SETTINGS_H_
