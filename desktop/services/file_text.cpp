/*
 * Reads whole files into memory as checked UTF-8 text, and writes files and creates folders, with
 * system failures returned as values rather than thrown. A read passes in order through open, a
 * check of the file's kind and size, a bounded read loop and the UTF-8 check.
 */
#include "desktop/services/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/base/atomic_file.h"
#include "core/base/utf8.h"

namespace nuvrel::desktop {

std::expected<std::string, ReadFailure> read_utf8_file(const std::filesystem::path& path, size_t limit) {
  // Non-blocking, so that a pipe at the path cannot hold the caller up; only
  // regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // errno is saved first because later calls may overwrite it. ENOENT also covers a missing
    // parent folder.
    int err = errno;
    return std::unexpected(ReadFailure{err == ENOENT ? ReadFailure::Kind::kMissing : ReadFailure::Kind::kUnreadable,
                                       os_error_text(err)});
  }
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A folder opens for reading without an error, so it is turned away here, with EISDIR.
    int err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::unexpected(ReadFailure{ReadFailure::Kind::kUnreadable, os_error_text(err)});
  }
  auto too_long = [&] {
    ::close(fd);
    return std::unexpected(ReadFailure{ReadFailure::Kind::kUnreadable, fmt::format("longer than {} bytes", limit)});
  };
  if (static_cast<uint64_t>(info.st_size) > limit) return too_long();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(ReadFailure{ReadFailure::Kind::kUnreadable, os_error_text(err)});
    }
    // The file may grow while it is read.
    if (static_cast<size_t>(n) > limit - content.size()) return too_long();
    // The content never outgrows `limit`, so the subtraction above cannot wrap: with a limit of 10
    // and 8 bytes held, a chunk of 3 is refused since 3 > 2.
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(content)) {
    return std::unexpected(ReadFailure{ReadFailure::Kind::kNotUtf8, "stream did not contain valid UTF-8"});
  }
  return content;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomically(path, bytes);
}

Result<void> create_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A folder that already exists sets no error.
  if (ec) return std::unexpected(error_from_errno(ec.value()));
  return {};
}

}  // namespace nuvrel::desktop
