// The asset protocol: how the page shows the page previews the worker writes.
// Only regular files inside the cache's view/ folder are served, judged on
// canonical paths, so "..", encoded dots and symbolic links cannot leave it.
#ifndef NUVREL_DESKTOP_SHELL_ASSET_SCOPE_H_
#define NUVREL_DESKTOP_SHELL_ASSET_SCOPE_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "desktop/shell/page_server.h"

namespace nuvrel::desktop {

// The canonical file that `request_path` ("/" then the percent-encoded
// absolute path) names, when it lies inside `scope_dir`; nullopt otherwise.
std::optional<std::filesystem::path> asset_in_scope(const std::filesystem::path& scope_dir,
                                                    std::string_view request_path);

// The answer: the file (200), the byte range that `range` asks for (206), or
// 403 with an empty body for anything outside the scope or unreadable.
SchemeResponse serve_asset(const std::filesystem::path& scope_dir, std::string_view request_path,
                           std::optional<std::string_view> range);

// The answer for `file`, already found in scope, judged again on the file
// actually opened: opened without following a link or waiting on a FIFO,
// and served only when it is a regular file (of a sane size) that lies
// inside `scope_dir` at the time it is read.
SchemeResponse serve_asset_file(const std::filesystem::path& scope_dir, const std::filesystem::path& file,
                                std::optional<std::string_view> range);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_ASSET_SCOPE_H_
