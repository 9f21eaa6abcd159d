// Whether usage statistics and crash reports may be sent: the user's
// analytics setting, overruled by a no_analytics.txt marker (beside the
// executable or in the configuration folder) or by the administrator's
// DisableAnalytics policy.
#ifndef NUVREL_DESKTOP_SERVICES_TELEMETRY_DECISION_H_
#define NUVREL_DESKTOP_SERVICES_TELEMETRY_DECISION_H_

#include <filesystem>
#include <functional>
#include <optional>

#include "desktop/services/settings.h"

namespace nuvrel::desktop {

struct TelemetryDecision {
  // A marker or the policy forbids telemetry; the settings cannot undo it.
  bool blocked = false;
  // The setting counts as on (absent means on) and nothing blocks.
  bool enabled = false;
};

// A no_analytics.txt file (not a folder) in the executable's folder, when
// the executable is known and has one, or else in `config_dir` (an empty
// `config_dir` means the working directory).
bool analytics_marker_present(const std::optional<std::filesystem::path>& executable,
                              const std::filesystem::path& config_dir);

// The markers first; `policy_blocks` is asked only when no marker is found.
TelemetryDecision decide_telemetry(const Settings& settings, const std::optional<std::filesystem::path>& executable,
                                   const std::filesystem::path& config_dir,
                                   const std::function<bool()>& policy_blocks);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_TELEMETRY_DECISION_H_
