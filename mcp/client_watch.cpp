#include "mcp/client_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace nuvrel::mcp {
namespace {

// The process has one client, so one lock: held by file writes, taken by
// the watch before it ends the process.
std::mutex& write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

ClientWatch::ClientWatch(int fd) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    wake_[0] = wake_[1] = -1;
    return;
  }
  thread_ = std::thread([fd, wake = wake_[0]] {
    // No event is asked for on `fd`: poll still reports POLLERR (a pipe
    // whose reader has gone) and POLLHUP (a socket or terminal hung up).
    // Output that cannot go away (a file) never reports either.
    pollfd fds[2] = {{fd, 0, 0}, {wake, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP)) break;
      if (fds[0].revents & POLLNVAL) return;
    }
    write_lock().lock();
    ::_exit(0);
  });
}

ClientWatch::~ClientWatch() {
  if (wake_[1] >= 0) {
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  if (thread_.joinable()) thread_.join();
  for (const int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

FileWriteGuard::FileWriteGuard() { write_lock().lock(); }

FileWriteGuard::~FileWriteGuard() { write_lock().unlock(); }

}  // namespace nuvrel::mcp
