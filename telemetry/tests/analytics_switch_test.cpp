/*
 * Checks the rules that turn analytics on or off: at start from the setting, marker files and a
 * policy, and at each save from the setting and the forced-off flag. The rules write process-wide
 * flags, which the fixture sets back to false after each test. CRASH_FOLDER takes a value once and
 * keeps it for the rest of the process. The save test also reads the message that the rule leaves
 * in the channel.
 */
#include "telemetry/analytics_switch.h"

#include <gtest/gtest.h>

#include "telemetry/crash_report.h"
#include "test_support/temp_folder.h"

namespace nuvrel::telemetry {
namespace {

using nuvrel::testing::write_bytes;

class AnalyticsSwitch : public nuvrel::testing::TempFolderTest {
 protected:
  void TearDown() override {
    ANALYTICS_FORCED_OFF = false;
    ANALYTICS_ENABLED = false;
    TempFolderTest::TearDown();
  }
};

TEST_F(AnalyticsSwitch, MarkersAndPolicyOverruleTheSetting) {
  auto app = root_ / "app";
  auto exe = app / "nuvrel-desktop-app";
  auto config = root_ / "config";
  enum Marker { kNone, kBesideExe, kInConfig, kFolderBesideExe, kFolderInConfig };
  struct Case {
    const char* what;
    std::optional<bool> analytics;
    Marker marker;
    bool policy;
    bool forced_off;
    bool enabled;
    // Whether the policy callback must be called: a marker settles the matter first, so the policy
    // is then not asked.
    bool policy_asked;
  };
  // No setting counts as on. The user's own "off" disables analytics without setting the
  // forced-off flag, whereas a marker or the policy sets it even against a setting of true.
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
    // The rows share one process, so a flag left true by a marker row would spoil the next row's
    // check.
    ANALYTICS_FORCED_OFF = false;
    std::filesystem::remove_all(app);
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(config);
    switch (c.marker) {
      case kBesideExe: write_bytes(app / "no_analytics.txt", ""); break;
      // One marker is empty and this one is not: presence counts, not content.
      case kInConfig: write_bytes(config / "no_analytics.txt", "x"); break;
      case kFolderBesideExe: std::filesystem::create_directories(app / "no_analytics.txt"); break;
      case kFolderInConfig: std::filesystem::create_directories(config / "no_analytics.txt"); break;
      case kNone: break;
    }
    bool asked = false;
    bool marker = analytics_marker_present(exe, config);
    bool enabled = analytics_start_rule(c.analytics, marker, config, [&] {
      asked = true;
      return c.policy;
    });
    EXPECT_EQ(ANALYTICS_FORCED_OFF.load(), c.forced_off) << c.what;
    EXPECT_EQ(enabled, c.enabled) << c.what;
    EXPECT_EQ(ANALYTICS_ENABLED.load(), c.enabled) << c.what;
    EXPECT_EQ(asked, c.policy_asked) << c.what;
  }
  // The crash report's folder is set by the first start and kept.
  EXPECT_EQ(CRASH_FOLDER.get(), config);
  // A second set is refused and must leave the first value as it was.
  EXPECT_FALSE(CRASH_FOLDER.set(root_ / "elsewhere"));
  EXPECT_EQ(CRASH_FOLDER.get(), config);
}

TEST_F(AnalyticsSwitch, EmptyConfigFolderMeansTheWorkingDirectory) {
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  // Without a program path only the config folder is searched, and an empty one resolves against
  // the current directory. The EXPECT checks do not leave the test, so the directory is restored
  // below even when one fails.
  EXPECT_FALSE(analytics_marker_present(std::nullopt, {}));
  write_bytes(root_ / "no_analytics.txt", "");
  EXPECT_TRUE(analytics_marker_present(std::nullopt, {}));
  std::filesystem::current_path(previous);
}

TEST_F(AnalyticsSwitch, SavingFollowsTheSettingUnlessForcedOffAndTellsTheThread) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
  Telemetry telemetry{tx, std::chrono::steady_clock::now(), std::make_shared<const std::string>("0123456789abcdef")};
  struct Case {
    bool forced_off;
    std::optional<bool> analytics;
    bool enabled;
  };
  // The forced-off flag beats each setting, and an absent setting again counts as on.
  const Case cases[] = {{false, true, true}, {false, std::nullopt, true}, {false, false, false},
                        {true, true, false}, {true, std::nullopt, false}};
  for (const auto& c : cases) {
    ANALYTICS_FORCED_OFF = c.forced_off;
    EXPECT_EQ(analytics_save_rule(telemetry, c.analytics), c.enabled);
    EXPECT_EQ(ANALYTICS_ENABLED.load(), c.enabled);
    // A wait of zero passes only if the message is already in the channel when analytics_save_rule
    // returns.
    auto received = rx.receive_for(std::chrono::seconds(0));
    auto* message = std::get_if<TelemetryMsg>(&received);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(std::holds_alternative<SetEnabled>(*message));
    EXPECT_EQ(std::get<SetEnabled>(*message).on, c.enabled);
  }
}

}  // namespace
}  // namespace nuvrel::telemetry
