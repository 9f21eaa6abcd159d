#include "desktop/services/telemetry_decision.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_test_support.h"

namespace nuvrel::desktop {
namespace {

using testing::write_bytes;

class TelemetryDecisionTest : public testing::UserFoldersTest {};

TEST_F(TelemetryDecisionTest, MarkersAndPolicyOverruleTheSetting) {
  auto app = root_ / "app";
  auto exe = app / "nuvrel_desktop_app";
  auto config = config_dir();
  enum Marker { kNone, kBesideExe, kInConfig, kFolderBesideExe, kFolderInConfig };
  struct Case {
    const char* what;
    std::optional<bool> analytics;
    Marker marker;
    bool policy;
    bool blocked;
    bool enabled;
    bool policy_asked;
  };
  const Case cases[] = {
      {"nothing set", std::nullopt, kNone, false, false, true, true},
      {"switched off by the user only", false, kNone, false, false, false, true},
      {"marker beside the program", true, kBesideExe, false, true, false, false},
      {"marker in the config folder", true, kInConfig, false, true, false, false},
      {"a folder of that name beside the program", true, kFolderBesideExe, false, false, true, true},
      {"a folder of that name in the config folder", std::nullopt, kFolderInConfig, false, false, true, true},
      {"policy", true, kNone, true, true, false, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(app);
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(config);
    switch (c.marker) {
      case kBesideExe: write_bytes(app / "no_analytics.txt", ""); break;
      case kInConfig: write_bytes(config / "no_analytics.txt", "x"); break;
      case kFolderBesideExe: std::filesystem::create_directories(app / "no_analytics.txt"); break;
      case kFolderInConfig: std::filesystem::create_directories(config / "no_analytics.txt"); break;
      case kNone: break;
    }
    Settings settings;
    settings.analytics = c.analytics;
    bool asked = false;
    auto decision = decide_telemetry(settings, exe, config, [&] {
      asked = true;
      return c.policy;
    });
    EXPECT_EQ(decision.blocked, c.blocked) << c.what;
    EXPECT_EQ(decision.enabled, c.enabled) << c.what;
    EXPECT_EQ(asked, c.policy_asked) << c.what;
  }
}

TEST_F(TelemetryDecisionTest, EmptyConfigFolderMeansTheWorkingDirectory) {
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  EXPECT_FALSE(analytics_marker_present(std::nullopt, {}));
  write_bytes(root_ / "no_analytics.txt", "");
  EXPECT_TRUE(analytics_marker_present(std::nullopt, {}));
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace nuvrel::desktop
