/*
 * Tries the candidate folders in turn with one shared existence check; a candidate that is unset
 * or fails the check falls through to the next, and nullopt means none passed.
 */
#include "mcp/model_folder.h"

#include <cstdlib>
#include <system_error>

#include "platform/executable_path.h"
#include "platform/user_folders.h"

namespace nuvrel::mcp {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as no folder instead of throwing.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> resolve_model_folder() {
  if (const char* dir = std::getenv("NUVREL_MODEL_DIR"); dir != nullptr && is_folder(dir)) {
    return std::filesystem::path(dir);
  }
  if (auto app = platform::app_local_data_dir()) {
    auto folder = *app / "models" / "nuvrel";
    if (is_folder(folder)) return folder;
  }
  if (auto checkout = platform::development_checkout()) {
    auto folder = *checkout / "spike" / "models" / "nuvrel";
    if (is_folder(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace nuvrel::mcp
