#include "platform/executable_path.h"

#include <system_error>

namespace nuvrel::platform {
namespace {

bool is_checkout(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "CMakeLists.txt", ec) &&
         std::filesystem::is_directory(dir / "core", ec);
}

// Whether path lies in folder or below it; the folder is resolved first, as the
// running program's path always is.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  const auto rest = path.lexically_relative(base);
  return !rest.empty() && *rest.begin() != "..";
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> development_checkout() {
  auto exe = executable_path();
  if (!exe) return std::nullopt;
  for (auto dir = exe->parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (is_checkout(dir)) return dir;
    if (dir == dir.root_path()) break;
  }
#if defined(NUVREL_SOURCE_DIR) && defined(NUVREL_BUILD_DIR)
  // A build folder outside the checkout still belongs to it; an installed
  // copy of the program does not, even on the machine that built it: it must
  // never load the checkout's models or runtime libraries.
  if (is_within(*exe, NUVREL_BUILD_DIR) && is_checkout(NUVREL_SOURCE_DIR)) {
    return std::filesystem::path(NUVREL_SOURCE_DIR);
  }
#endif
  return std::nullopt;
}

std::optional<std::filesystem::path> private_library_folder() {
  auto exe = executable_path();
  if (!exe) return std::nullopt;
  return (exe->parent_path() / ".." / "lib" / "nuvrel").lexically_normal();
}

}  // namespace nuvrel::platform
