// The ONNX Runtime location rule of the program's start: a variable that is
// set, to anything, is left alone; an unset one is pointed at the fallback
// only when that is a regular file.
#include "desktop/shell/run_app.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;

class OnnxRuntimeFallbackTest : public nuvrel::testing::TempFolderTest {};

TEST_F(OnnxRuntimeFallbackTest, SetsTheVariableOnlyWhenUnsetAndTheFileExists) {
  nuvrel::testing::write_bytes(root_ / "libonnxruntime.so.1", "lib");
  fs::create_directory(root_ / "folder.so");
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<fs::path> fallback;
    std::optional<std::string> after;
  };
  const std::string file = (root_ / "libonnxruntime.so.1").string();
  const Case cases[] = {
      {"set to a missing path", "/no/such/lib.so", root_ / "libonnxruntime.so.1", "/no/such/lib.so"},
      {"set to empty", "", root_ / "libonnxruntime.so.1", ""},
      {"unset, fallback present", std::nullopt, root_ / "libonnxruntime.so.1", file},
      {"unset, fallback missing", std::nullopt, root_ / "missing.so", std::nullopt},
      {"unset, fallback a folder", std::nullopt, root_ / "folder.so", std::nullopt},
      {"unset, no fallback", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.before) {
      ::setenv("ORT_DYLIB_PATH", c.before->c_str(), 1);
    } else {
      ::unsetenv("ORT_DYLIB_PATH");
    }
    use_onnx_runtime_fallback(c.fallback);
    const char* now = std::getenv("ORT_DYLIB_PATH");
    EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after) << c.name;
  }
  ::unsetenv("ORT_DYLIB_PATH");
}

}  // namespace
}  // namespace nuvrel::desktop
