#include "platform/executable_path.h"

#include <system_error>

namespace nuvrel::platform {
namespace {

bool is_checkout(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "CMakeLists.txt", ec) &&
         std::filesystem::is_directory(dir / "core", ec);
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> development_checkout() {
  if (auto exe = executable_path()) {
    for (auto dir = exe->parent_path(); !dir.empty(); dir = dir.parent_path()) {
      if (is_checkout(dir)) return dir;
      if (dir == dir.root_path()) break;
    }
  }
#ifdef NUVREL_SOURCE_DIR
  if (is_checkout(NUVREL_SOURCE_DIR)) return std::filesystem::path(NUVREL_SOURCE_DIR);
#endif
  return std::nullopt;
}

}  // namespace nuvrel::platform
