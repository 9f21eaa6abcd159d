// The per-user folders the desktop program keeps its files in.
//
// Roaming application data is $XDG_CONFIG_HOME (else ~/.config), local
// application data $XDG_DATA_HOME (else ~/.local/share) and the cache
// $XDG_CACHE_HOME (else ~/.cache); the program's own folders are
// com.marlowick.nuvrel inside each. Only paths are built here: nothing is
// checked or created on disk.
#ifndef NUVREL_PLATFORM_USER_FOLDERS_H_
#define NUVREL_PLATFORM_USER_FOLDERS_H_

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::platform {

inline constexpr std::string_view kAppIdentifier = "com.marlowick.nuvrel";

// Each failure carries a text users can read ("cannot find the home folder").
using FolderResult = std::expected<std::filesystem::path, std::string>;

FolderResult roaming_data_dir();
FolderResult local_data_dir();
FolderResult cache_dir();

// The three folders above, each joined with kAppIdentifier.
FolderResult app_config_dir();
FolderResult app_local_data_dir();
FolderResult app_cache_dir();

// The resolution rule, apart from the environment: `xdg_value` is the
// variable's value (used only when it is an absolute path), `home` the home
// folder, `home_relative` the fallback below it (".config").
FolderResult resolve_xdg_dir(const std::optional<std::string>& xdg_value,
                             const std::optional<std::filesystem::path>& home,
                             std::string_view home_relative);

// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry; nullopt when neither gives one.
std::optional<std::filesystem::path> home_dir();

// An environment variable's value, nullopt when it is not set.
std::optional<std::string> env_value(const char* name);

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_USER_FOLDERS_H_
