// Whether usage statistics and crash reports are on: the user's analytics
// setting, overruled for the whole run by a no_analytics.txt marker (beside
// the executable or in the configuration folder) or by the administrator's
// DisableAnalytics policy.
#ifndef NUVREL_TELEMETRY_ANALYTICS_SWITCH_H_
#define NUVREL_TELEMETRY_ANALYTICS_SWITCH_H_

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "telemetry/telemetry.h"

namespace nuvrel::telemetry {

// Turned on at start when a marker or the policy switches analytics off;
// nothing turns it off again during the run.
inline std::atomic<bool> ANALYTICS_FORCED_OFF{false};

// A no_analytics.txt file (not a folder) in the executable's folder, when
// the executable is known and has one, or else in `config_folder` (an empty
// `config_folder` means the working directory). Every failure counts as no
// marker.
bool analytics_marker_present(const std::optional<std::filesystem::path>& executable,
                              const std::filesystem::path& config_folder);

// The rule at start, before anything of the telemetry runs: a marker, else
// the policy (asked only without a marker), forces analytics off; the
// switch is on when `analytics` is not false and nothing forces it off.
// Sets ANALYTICS_FORCED_OFF, CRASH_FOLDER (when unset) and ANALYTICS_ENABLED,
// installs the crash hook, and returns the switch for start_telemetry.
bool analytics_start_rule(std::optional<bool> analytics, bool marker_found,
                          const std::filesystem::path& config_folder);
bool analytics_start_rule(std::optional<bool> analytics, bool marker_found,
                          const std::filesystem::path& config_folder, const std::function<bool()>& policy_disabled);

// The rule on every save of the settings, changed or not: sets
// ANALYTICS_ENABLED (never on while forced off) and tells the telemetry
// thread (a failed send is ignored). Returns the new switch.
bool analytics_save_rule(const Telemetry& telemetry, std::optional<bool> analytics);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_ANALYTICS_SWITCH_H_
