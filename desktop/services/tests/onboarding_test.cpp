/*
 * Checks that onboarding is remembered by the mere presence of something at one path in the config
 * folder. set_onboarded() creates or removes it, and onboarded() ignores its content and kind.
 */
#include "desktop/services/onboarding.h"

#include <gtest/gtest.h>

#include "desktop_test_support.h"

namespace nuvrel::desktop {
namespace {

using testing::read_bytes;
using testing::write_bytes;

class Onboarding : public testing::UserFoldersTest {
 protected:
  std::filesystem::path marker() const { return config_dir() / "onboarded"; }
};

TEST_F(Onboarding, MarkerComesAndGoes) {
  EXPECT_EQ(onboarded_marker_path(), marker());
  EXPECT_FALSE(onboarded());
  ASSERT_TRUE(set_onboarded(false)) << "removing a missing marker succeeds";

  ASSERT_TRUE(set_onboarded(true));
  // Setting it twice must succeed and leave a single entry in the folder.
  ASSERT_TRUE(set_onboarded(true));
  EXPECT_TRUE(onboarded());
  EXPECT_EQ(read_bytes(marker()), "1");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config_dir()), {}), 1);

  ASSERT_TRUE(set_onboarded(false));
  EXPECT_FALSE(onboarded());
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(Onboarding, AnythingAtThePathCounts) {
  write_bytes(marker(), "");
  EXPECT_TRUE(onboarded());
  std::filesystem::remove(marker());
  std::filesystem::create_directories(marker());
  EXPECT_TRUE(onboarded());
  // A folder is not removed by switching the marker off, and that is no error.
  EXPECT_TRUE(set_onboarded(false));
  EXPECT_TRUE(onboarded());
}

TEST_F(Onboarding, SettingFailsWithTheSystemText) {
  // A file in place of a parent folder makes creating the marker fail. Removing it still succeeds,
  // since no marker can exist below a plain file.
  write_bytes(root_ / "config", "a file where the roaming folder should be");
  auto set = set_onboarded(true);
  ASSERT_FALSE(set);
  EXPECT_EQ(error_text(set.error()), "Not a directory (os error 20)");
  EXPECT_TRUE(set_onboarded(false));
}

}  // namespace
}  // namespace nuvrel::desktop
