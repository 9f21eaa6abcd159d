#include "platform/executable_path.h"

#include <gtest/gtest.h>

namespace nuvrel::platform {
namespace {

namespace fs = std::filesystem;

// This test runs from its build folder, so it belongs to the checkout; an
// installed program's side is checked by installing one (installed_layout).
TEST(ExecutablePath, AProgramInItsBuildFolderBelongsToItsCheckout) {
  auto exe = executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "platform_executable_path_test");
  auto checkout = development_checkout();
  ASSERT_TRUE(checkout);
  EXPECT_EQ(fs::weakly_canonical(*checkout), fs::weakly_canonical(NUVREL_SOURCE_DIR));
}

}  // namespace
}  // namespace nuvrel::platform
