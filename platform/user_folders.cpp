/*
 * Builds each folder in steps: the environment and the home folder are read, resolve_xdg_dir picks
 * the base, and app_dir appends the identifier. Nothing is cached, so every call sees the
 * environment as it is then.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace nuvrel::platform {
namespace {

FolderResult user_dir(const char* variable, std::string_view home_relative) {
  return resolve_xdg_dir(env_value(variable), home_dir(), home_relative);
}

FolderResult app_dir(FolderResult base) {
  // The error passes through unchanged, so callers get the text from resolve_xdg_dir.
  if (!base) return base;
  return *base / kAppIdentifier;
}

}  // namespace

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing yields an empty string, not nullopt; callers test for emptiness
  // themselves.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env_value("HOME"); home && !home->empty() && (*home)[0] == '/') {
    return std::filesystem::path(*home);
  }
  // sysconf gives -1 when the system names no size, and the fixed 16384 bytes then serve.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0 but leaves `found` null, so both are tested. pw_dir
  // points into `buffer`, hence the path is built before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

FolderResult resolve_xdg_dir(const std::optional<std::string>& xdg_value,
                             const std::optional<std::filesystem::path>& home,
                             std::string_view home_relative) {
  // A relative value is invalid by the XDG rules and is ignored.
  if (xdg_value && !xdg_value->empty() && (*xdg_value)[0] == '/') {
    return std::filesystem::path(*xdg_value);
  }
  if (!home) return std::unexpected(std::string("cannot find the home folder"));
  // `home_relative` must not start with a slash, or the join would drop the home folder.
  return *home / home_relative;
}

FolderResult roaming_data_dir() { return user_dir("XDG_CONFIG_HOME", ".config"); }
FolderResult local_data_dir() { return user_dir("XDG_DATA_HOME", ".local/share"); }
FolderResult cache_dir() { return user_dir("XDG_CACHE_HOME", ".cache"); }

FolderResult app_config_dir() { return app_dir(roaming_data_dir()); }
FolderResult app_local_data_dir() { return app_dir(local_data_dir()); }
FolderResult app_cache_dir() { return app_dir(cache_dir()); }

}  // namespace nuvrel::platform
