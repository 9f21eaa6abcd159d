// One running program per user: the first start holds a lock and listens on
// a socket in the user's runtime folder; a later start finds the lock taken,
// asks the running program to show its window, and ends.
#ifndef NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_
#define NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core_error.h"

namespace nuvrel::desktop {

// The program's folder in $XDG_RUNTIME_DIR (else the user cache folder that
// GLib names), created 0700.
Result<std::filesystem::path> instance_folder();

class SingleInstance {
 public:
  enum class Role { kPrimary, kForwarded };

  // Takes the lock in `folder`. As primary, listens for later starts; else
  // hands `args` and `cwd` to the running program, waits for its
  // acknowledgement, and reports kForwarded.
  static Result<SingleInstance> acquire(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                        const std::string& cwd);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  // The listening socket (primary only), to watch for readability.
  int listen_fd() const { return listen_fd_; }

  // Accepts one waiting start, reads its message and acknowledges it; true
  // when a start was served. Never blocks longer than a short time-out.
  bool serve_one();

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path)
      : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  Role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_
