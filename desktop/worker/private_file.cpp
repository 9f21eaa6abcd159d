#include "desktop/worker/private_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace nuvrel::desktop {
namespace {

// Something that keeps putting a link back at the folder's name is not
// outrun forever.
constexpr int kClaimAttempts = 4;
// Previews are flat; anything deeper was not put there by the program.
constexpr int kMaxRemovalDepth = 16;

std::unexpected<CoreError> system_failure(int errnum) { return std::unexpected(error_from_errno(errnum)); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder at `dir`, opened without following a link, of this user and
// mode 0700; whatever else stands there is replaced by a fresh folder.
Result<int> claim_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return system_failure(ec.value());
  int err = 0;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) {
      err = errno;
      if (err != ENOENT) return system_failure(err);
      if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return system_failure(errno);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      // A link goes as a link: its target is never touched.
      if (::unlink(dir.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
      continue;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      err = errno;
      // Swapped for a link or a file since the look: look again.
      if (err == ELOOP || err == ENOTDIR) continue;
      return system_failure(err);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      err = errno;
      ::close(fd);
      return system_failure(err);
    }
    if (opened.st_uid != ::geteuid()) {
      ::close(fd);
      return fail("{} belongs to another user; remove it to see page previews", dir.string());
    }
    if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
      err = errno;
      ::close(fd);
      return system_failure(err);
    }
    return fd;
  }
  return fail("{} keeps changing; it could not be made a private folder", dir.string());
}

// Removes everything inside the open folder `dir_fd`; links are removed as
// links, folders emptied through descriptors opened without following.
Result<void> empty_folder(int dir_fd, int depth) {
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return system_failure(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    const int err = errno;
    ::close(listing_fd);
    return system_failure(err);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  Result<void> outcome;
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR || depth >= kMaxRemovalDepth) {
      outcome = system_failure(errno);
      continue;
    }
    Fd inner(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.get() < 0) {
      outcome = system_failure(errno);
      continue;
    }
    if (auto emptied = empty_folder(inner.get(), depth + 1); !emptied) outcome = emptied;
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) outcome = system_failure(errno);
  }
  return outcome;
}

}  // namespace

Result<void> write_private_file(const std::filesystem::path& path, std::string_view bytes, LastLink last) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (last == LastLink::kRefuse ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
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
  auto fd = claim_private_folder(dir);
  if (!fd) return std::unexpected(std::move(fd.error()));
  ::close(*fd);
  return {};
}

Result<void> prepare_private_folder(const std::filesystem::path& dir) {
  auto fd = claim_private_folder(dir);
  if (!fd) return std::unexpected(std::move(fd.error()));
  Fd folder(*fd);
  return empty_folder(folder.get(), 0);
}

}  // namespace nuvrel::desktop
