// Reading and replacing the small text files the desktop program keeps.
#ifndef NUVREL_DESKTOP_SERVICES_FILE_TEXT_H_
#define NUVREL_DESKTOP_SERVICES_FILE_TEXT_H_

#include <expected>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

struct ReadFailure {
  enum class Kind { kMissing, kUnreadable, kNotUtf8 };
  Kind kind;
  // "<system message> (os error N)" or a note on the invalid UTF-8.
  std::string text;
};

// The whole file as UTF-8 text. Only a file that does not exist is kMissing;
// a folder, a pipe or device, a file without read access, a file longer
// than `limit` bytes or any other failure is kUnreadable.
std::expected<std::string, ReadFailure> read_utf8_file(const std::filesystem::path& path,
                                                       size_t limit = std::numeric_limits<size_t>::max());

// Replaces `path` with `bytes` through a temporary file and a rename, so a
// failure leaves the previous file whole. The error's text is the system's.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` and its missing parents; the error's text is the system's.
Result<void> create_folder(const std::filesystem::path& dir);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_FILE_TEXT_H_
