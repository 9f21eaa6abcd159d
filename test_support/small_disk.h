// A real full disk for tests: a small tmpfs, mounted in a private mount
// namespace of a child process so that it disappears with the child whatever
// happens. Needs root (as the tests run here and in CI); without it the
// caller is told to skip.
#ifndef NUVREL_TEST_SUPPORT_SMALL_DISK_H_
#define NUVREL_TEST_SUPPORT_SMALL_DISK_H_

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>

namespace nuvrel::testing {

struct SmallDiskRun {
  bool mounted = false;  // false: no tmpfs could be mounted here; skip
  std::string failure;   // empty when the body passed; else what went wrong
};

// Bytes still free on the file system holding `folder`.
inline uint64_t free_bytes(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return uint64_t{info.f_bavail} * info.f_frsize;
}

// Leaves about `keep` bytes free on the file system of `folder` by writing a
// filler file there (tmpfs counts whole pages). False when that failed.
inline bool fill_disk(const std::filesystem::path& folder, uint64_t keep) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  std::string block(4096, 'x');
  while (free_bytes(folder) > keep + block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
  }
  ::close(fd);
  return true;
}

// Runs `body(folder)` in a child process where `folder` is an empty tmpfs of
// `size` bytes; `body` returns "" when its checks passed, else a description
// of the fault, which comes back in `failure`.
template <typename Body>
SmallDiskRun run_on_small_disk(uint64_t size, Body body) {
  int report[2];
  if (::pipe(report) != 0) return {true, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    char pattern[] = "/tmp/nuvrel-disk-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    const bool mounted = folder != nullptr && ::unshare(CLONE_NEWNS) == 0 &&
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV,
                                 fmt::format("size={},mode=0700", size).c_str()) == 0;
    std::string failure;
    if (mounted) failure = body(std::filesystem::path(folder));
    if (mounted) ::umount2(folder, MNT_DETACH);
    if (folder != nullptr) ::rmdir(folder);
    if (!failure.empty()) (void)!::write(report[1], failure.data(), failure.size());
    ::_exit(mounted ? 0 : 77);
  }
  ::close(report[1]);
  SmallDiskRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) run.failure.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    run.mounted = true;
    run.failure += "\nthe child process did not exit normally";
    return run;
  }
  run.mounted = WEXITSTATUS(status) != 77;
  return run;
}

}  // namespace nuvrel::testing

#endif  // NUVREL_TEST_SUPPORT_SMALL_DISK_H_
