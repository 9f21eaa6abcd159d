#include "desktop/services/telemetry_decision.h"

#include <system_error>

namespace nuvrel::desktop {
namespace {

constexpr const char* kMarkerName = "no_analytics.txt";

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool analytics_marker_present(const std::optional<std::filesystem::path>& executable,
                              const std::filesystem::path& config_dir) {
  if (executable && executable->has_parent_path() && is_file(executable->parent_path() / kMarkerName)) return true;
  return is_file(config_dir / kMarkerName);
}

TelemetryDecision decide_telemetry(const Settings& settings, const std::optional<std::filesystem::path>& executable,
                                   const std::filesystem::path& config_dir,
                                   const std::function<bool()>& policy_blocks) {
  TelemetryDecision decision;
  decision.blocked = analytics_marker_present(executable, config_dir) || policy_blocks();
  decision.enabled = settings.analytics.value_or(true) && !decision.blocked;
  return decision;
}

}  // namespace nuvrel::desktop
