#include "core/base/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>

#include "core/base/utf8.h"

namespace nuvrel {

namespace fs = std::filesystem;

namespace {

// Leaves room for the dot, the random part and ".tmp" within the usual
// 255-byte limit of a file name.
constexpr size_t kMaxStemBytes = 200;

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Unpredictability is not needed for correctness (O_EXCL guards against
    // clashes), so a weak fallback is fine.
    static std::atomic<uint64_t> counter{0};
    uint64_t v = (static_cast<uint64_t>(getpid()) << 32) ^ ++counter;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(v >>= 8);
  }
  std::string out;
  for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
}

// A hidden name beside `target`, so that a half-written file is never
// mistaken for the real one by someone browsing the folder.
fs::path temp_name_for(const fs::path& target) {
  std::string stem = target.filename().native();
  if (stem.size() > kMaxStemBytes) stem.resize(kMaxStemBytes);
  return target.parent_path() / ("." + stem + "." + random_suffix() + ".tmp");
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error_from_errno(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Best effort: the rename has happened by now, so a failure here must not be
// reported as a failed copy.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const fs::path& destination) {
  AtomicFile file;
  file.target_ = destination;

  std::error_code ec;
  const fs::file_status link_status = fs::symlink_status(destination, ec);
  if (fs::is_symlink(link_status)) {
    // Write through the link, as an ordinary write would, instead of
    // replacing the link itself. A dangling link is replaced by the file.
    fs::path resolved = fs::canonical(destination, ec);
    if (!ec) file.target_ = resolved;
  }

  struct stat st {};
  if (::stat(file.target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      return fail("{} is not a regular file", path_display(file.target_));
    }
    file.replaced_mode_ = static_cast<int>(st.st_mode & 07777);
  }

  for (int attempt = 0;; ++attempt) {
    fs::path temp = temp_name_for(file.target_);
    // 0666 lets the process's umask decide, as for any new file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.temp_path_ = std::move(temp);
      file.fd_ = fd;
      file.pending_ = true;
      return file;
    }
    if (errno == EEXIST && attempt < 16) continue;
    return std::unexpected(
        error_with_context(error_from_errno(errno), "creating a temporary file " + path_display(temp)));
  }
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(other.fd_),
      replaced_mode_(other.replaced_mode_),
      pending_(other.pending_) {
  other.fd_ = -1;
  other.pending_ = false;
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    abort();
    target_ = std::move(other.target_);
    temp_path_ = std::move(other.temp_path_);
    fd_ = other.fd_;
    replaced_mode_ = other.replaced_mode_;
    pending_ = other.pending_;
    other.fd_ = -1;
    other.pending_ = false;
  }
  return *this;
}

AtomicFile::~AtomicFile() { abort(); }

Result<void> AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail("{} is no longer open for writing", path_display(temp_path_));
  return write_all(fd_, bytes);
}

void AtomicFile::abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (pending_) {
    ::unlink(temp_path_.c_str());
    pending_ = false;
  }
}

Result<void> AtomicFile::commit() {
  if (!pending_) return fail("{} has already been committed or abandoned", path_display(temp_path_));
  auto failed = [this](int errnum, std::string what) -> Result<void> {
    abort();
    return std::unexpected(error_with_context(error_from_errno(errnum), std::move(what)));
  };

  if (fd_ >= 0) {
    int rc = ::close(fd_);
    fd_ = -1;
    // close() can report a delayed write error (NFS, quota).
    if (rc != 0 && errno != EINTR) return failed(errno, "writing " + path_display(temp_path_));
  }
  // Reopened by name because a path writer may have replaced the file we
  // created with one of its own.
  int fd = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno, "opening " + path_display(temp_path_));
  if (replaced_mode_ >= 0 && ::fchmod(fd, static_cast<mode_t>(replaced_mode_)) != 0) {
    int errnum = errno;
    ::close(fd);
    return failed(errnum, "setting the mode of " + path_display(temp_path_));
  }
  if (::fsync(fd) != 0) {
    int errnum = errno;
    ::close(fd);
    return failed(errnum, "flushing " + path_display(temp_path_));
  }
  ::close(fd);

  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    return failed(errno, "renaming " + path_display(temp_path_) + " to " + path_display(target_));
  }
  pending_ = false;
  sync_folder(target_.parent_path());
  return {};
}

Result<void> write_file_atomically(const fs::path& destination, std::string_view bytes) {
  Result<AtomicFile> file = AtomicFile::create(destination);
  if (!file) return std::unexpected(std::move(file.error()));
  if (Result<void> written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace nuvrel
