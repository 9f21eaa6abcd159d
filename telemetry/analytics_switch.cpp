/*
 * Combines the user's setting with the two overrides and publishes the result to the crash
 * handlers and the telemetry thread. analytics_start_rule runs first and may latch
 * ANALYTICS_FORCED_OFF; analytics_save_rule then honours that latch on later saves.
 */
#include "telemetry/analytics_switch.h"

#include <system_error>

#include "platform/analytics_policy.h"
#include "telemetry/crash_report.h"

namespace nuvrel::telemetry {
namespace {

constexpr const char* kMarkerName = "no_analytics.txt";

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool analytics_marker_present(const std::optional<std::filesystem::path>& executable,
                              const std::filesystem::path& config_folder) {
  // A bare executable name has no parent path, so only the configuration folder is searched then.
  if (executable && executable->has_parent_path() && is_file(executable->parent_path() / kMarkerName)) return true;
  return is_file(config_folder / kMarkerName);
}

bool analytics_start_rule(std::optional<bool> analytics, bool marker_found,
                          const std::filesystem::path& config_folder) {
  return analytics_start_rule(analytics, marker_found, config_folder,
                              [] { return platform::analytics_disabled_by_policy(); });
}

bool analytics_start_rule(std::optional<bool> analytics, bool marker_found,
                          const std::filesystem::path& config_folder, const std::function<bool()>& policy_disabled) {
  // Only ever stores true, so a second call without a marker cannot lift an earlier override.
  if (marker_found || policy_disabled()) ANALYTICS_FORCED_OFF = true;
  bool enabled = analytics.value_or(true) && !ANALYTICS_FORCED_OFF;
  // The folder and the switch are set before the hook goes in, because the handlers read both.
  CRASH_FOLDER.set(config_folder);
  ANALYTICS_ENABLED = enabled;
  install_crash_hook();
  return enabled;
}

bool analytics_save_rule(const Telemetry& telemetry, std::optional<bool> analytics) {
  // A setting never chosen counts as on; a saved true still gives false while forced off.
  bool enabled = analytics.value_or(true) && !ANALYTICS_FORCED_OFF;
  ANALYTICS_ENABLED = enabled;
  telemetry.tx.send(SetEnabled{enabled});
  return enabled;
}

}  // namespace nuvrel::telemetry
