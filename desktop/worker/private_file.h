// Files that hold personal data in the clear (rendered pages, audit reports):
// readable by their owner only.
#ifndef NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_
#define NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_

#include <filesystem>
#include <string_view>

#include "core/core_error.h"

namespace nuvrel::desktop {

// Writes `bytes` as the whole of `path`, creating it or truncating it, with
// mode 0600 also when it existed with another. The error's text is the
// system's.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` (and its missing parents) when needed and gives it mode
// 0700. The error's text is the system's.
Result<void> ensure_private_folder(const std::filesystem::path& dir);

// ensure_private_folder, then removes everything inside `dir`.
Result<void> prepare_private_folder(const std::filesystem::path& dir);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_PRIVATE_FILE_H_
