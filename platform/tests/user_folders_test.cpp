/*
 * Checks the folder rules on two levels. The first test hands values straight to resolve_xdg_dir
 * and never touches the environment; the second changes the process's own variables and reads the
 * results through the app folder functions.
 */
#include "platform/user_folders.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace nuvrel::platform {
namespace {

TEST(ResolveXdgDir, FollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::filesystem::path> home;
    std::string expected;  // empty: no folder
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {"relative/dir", "/home/u", "/home/u/.config"},  // relative values are invalid
      {"/x/config", std::nullopt, "/x/config"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto dir = resolve_xdg_dir(c.xdg, c.home, ".config");
    // An empty expectation stands for failure, which needs both values unusable: an absolute XDG
    // value succeeds even without a home folder.
    if (c.expected.empty()) {
      ASSERT_FALSE(dir.has_value());
      EXPECT_EQ(dir.error(), "cannot find the home folder");
    } else {
      // Has to be an ASSERT, because dereferencing a result that holds an error is undefined.
      ASSERT_TRUE(dir.has_value()) << c.expected;
      EXPECT_EQ(*dir, c.expected);
    }
  }
}

TEST(AppFolders, AreTheIdentifierInsideEachUserFolder) {
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  setenv("XDG_DATA_HOME", "/tmp/data", 1);
  setenv("XDG_CACHE_HOME", "/tmp/cache", 1);
  EXPECT_EQ(*app_config_dir(), "/tmp/cfg/com.marlowick.nuvrel");
  EXPECT_EQ(*app_local_data_dir(), "/tmp/data/com.marlowick.nuvrel");
  EXPECT_EQ(*app_cache_dir(), "/tmp/cache/com.marlowick.nuvrel");

  // The XDG variables must go before HOME can show through, since an absolute value in one of them
  // wins over the fallback.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(*app_config_dir(), "/home/someone/.config/com.marlowick.nuvrel");
  EXPECT_EQ(*app_local_data_dir(), "/home/someone/.local/share/com.marlowick.nuvrel");
  EXPECT_EQ(*app_cache_dir(), "/home/someone/.cache/com.marlowick.nuvrel");
}

}  // namespace
}  // namespace nuvrel::platform
