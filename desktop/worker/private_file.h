// Files that hold personal data in the clear (rendered pages, audit reports):
// readable by their owner only.
#ifndef NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_
#define NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_

#include <filesystem>
#include <string_view>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

enum class LastLink { kFollow, kRefuse };

// Writes `bytes` as the whole of `path`, creating it or truncating it, with
// mode 0600 also when it existed with another. With LastLink::kRefuse a
// symbolic link at `path` fails (ELOOP) instead of writing to its target.
// The error's text is the system's.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view bytes,
                                LastLink last = LastLink::kFollow);

// Makes `dir` a folder of this user's alone, mode 0700, creating its missing
// parents. Whatever else stands at `dir` (a symbolic link, dangling or not, a
// file, a FIFO) is removed, never followed, and a fresh folder made in its
// place; a folder of another user is refused. The error's text is the
// system's, or says whose the folder is.
Result<void> ensure_private_folder(const std::filesystem::path& dir);

// ensure_private_folder, then removes everything inside `dir` without
// following any link found there.
Result<void> prepare_private_folder(const std::filesystem::path& dir);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_
