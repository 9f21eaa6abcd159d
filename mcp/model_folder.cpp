#include "mcp/model_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/executable_path.h"

namespace nuvrel::mcp {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The local application data folder: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share.
std::optional<std::filesystem::path> local_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> resolve_model_folder() {
  if (const char* dir = std::getenv("NUVREL_MODEL_DIR"); dir != nullptr && is_folder(dir)) {
    return std::filesystem::path(dir);
  }
  if (auto base = local_data_dir()) {
    auto folder = *base / "com.marlowick.nuvrel" / "models" / "nuvrel";
    if (is_folder(folder)) return folder;
  }
  if (auto checkout = platform::development_checkout()) {
    auto folder = *checkout / "spike" / "models" / "nuvrel";
    if (is_folder(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace nuvrel::mcp
