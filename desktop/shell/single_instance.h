// One running program per user: the first start holds a lock and listens on
// a socket in the user's runtime folder; a later start finds the lock taken,
// asks the running program to show its window, and ends.
#ifndef NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_
#define NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

// The program's folder in $XDG_RUNTIME_DIR (else the user cache folder that
// GLib names), created 0700.
Result<std::filesystem::path> instance_folder();

class SingleInstance {
 public:
  enum class Role { kPrimary, kForwarded };

  // Takes the lock in `folder`. As primary, listens for later starts; else
  // hands `args` and `cwd` to the running program, waits for its
  // acknowledgement, and reports kForwarded. When the lock is taken but the
  // running program cannot be reached, the error says so: the caller must
  // then end rather than run beside it.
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

  // Serves later starts on a thread of its own until this is destroyed, so
  // a connection that says nothing never holds the caller's thread; calls
  // `on_start` on that thread for each start served. Primary only; once.
  Result<void> serve_in_background(std::function<void()> on_start);

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path)
      : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  void stop_serving();

  Role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
  int stop_fd_ = -1;  // written to end the serving thread
  std::thread server_;
};

// The text of an acquire failure that means another copy holds the lock.
inline constexpr std::string_view kUnreachableInstance = "another copy of the program is running but cannot be reached";

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_SINGLE_INSTANCE_H_
