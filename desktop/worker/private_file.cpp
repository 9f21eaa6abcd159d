#include "desktop/worker/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace nuvrel::desktop {

Result<void> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  auto failed = [fd](int errnum) -> Result<void> {
    ::close(fd);
    return std::unexpected(error_from_errno(errnum));
  };
  if (::fchmod(fd, 0600) != 0) return failed(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(error_from_errno(errno));
  return {};
}

Result<void> ensure_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(error_from_errno(ec.value()));
  if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(error_from_errno(errno));
  return {};
}

Result<void> prepare_private_folder(const std::filesystem::path& dir) {
  if (auto made = ensure_private_folder(dir); !made) return made;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
  if (ec) return std::unexpected(error_from_errno(ec.value()));
  return {};
}

}  // namespace nuvrel::desktop
