/*
 * Lets one program run per folder. A lock on instance.lock decides which start is the primary;
 * that one binds instance.sock and keeps the lock until its SingleInstance is destroyed. A start
 * that finds the lock taken sends its message through the socket and waits for one byte back,
 * retrying while nobody listens yet. The primary answers from serve_one or from a background
 * thread, which a stop signal wakes and ends. The lock has to be taken before the socket file is
 * touched and released after it is removed.
 */
#include "desktop/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <glib.h>

#include "desktop/ui/app_config.h"

namespace nuvrel::desktop {
namespace fs = std::filesystem;
namespace {

constexpr char kAck = '\n';
// How long one later start may take to say what it has to say.
constexpr auto kMessageDeadline = std::chrono::seconds(1);
// A later start's message is a command line and a folder: a few KB.
constexpr size_t kMaxMessageBytes = 1 << 20;

// Reads errno, so it has to run before any cleanup call that may change it; callers that must
// close first save errno and put it back.
std::unexpected<CoreError> os_failure(std::string_view what) {
  return std::unexpected(error_with_context(error_from_errno(errno), std::string(what)));
}

bool fill_address(const fs::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must also hold the closing NUL: with Linux's 108 bytes a path of 107 fits and one of
  // 108 is refused.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n;
  do {
    // A signal restarts the wait with the full timeout. A hang-up or error also counts as ready
    // and shows in the caller's recv.
    n = ::poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// The message: the arguments and the working folder, NUL-separated, ending
// with an empty field. The running program does not look at them.
std::string encode_message(const std::vector<std::string>& args, const std::string& cwd) {
  // {"app", "x"} with folder "/tmp" gives app, x and /tmp, each closed by a NUL, and one more NUL:
  // two NULs in a row mark the end for serve_connection.
  std::string message;
  for (const auto& arg : args) message += arg + '\0';
  message += cwd + '\0';
  message += '\0';
  return message;
}

Result<void> forward(const fs::path& socket_path, const std::string& message) {
  sockaddr_un address;
  if (!fill_address(socket_path, address)) return fail("instance socket path too long: {}", socket_path.string());
  // The running program may be between taking its lock and listening.
  for (int attempt = 0;; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return os_failure("creating the instance socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      bool sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
      char ack = 0;
      bool acked = sent && wait_fd(fd, POLLIN, 5000) && ::recv(fd, &ack, 1, 0) == 1 && ack == kAck;
      ::close(fd);
      if (acked) return {};
      return fail("the running program did not answer");
    }
    int err = errno;
    ::close(fd);
    // Fifty pauses of 100 ms give the running program about five seconds to begin listening; a
    // failed connect is retried, a missing answer is not.
    if (attempt >= 50) {
      errno = err;
      return os_failure("reaching the running program");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Accepts one waiting start (the listening socket does not block), reads its
// message up to one deadline for the whole of it, and acknowledges it.
bool serve_connection(int listen_fd) {
  int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  // Read up to the closing empty field; the content is not used.
  const auto deadline = std::chrono::steady_clock::now() + kMessageDeadline;
  char buffer[4096];
  // Starts as a non-NUL, so one NUL at the very beginning does not count as the end; kept across
  // reads, so the closing pair may be split between two.
  char previous = 1;
  size_t received = 0;
  bool complete = false;
  while (!complete && received < kMaxMessageBytes) {
    // Worked out anew each turn, so a slow sender gets one second in all and not one per read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_fd(fd, POLLIN, static_cast<int>(left.count()))) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    received += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\0' && previous == '\0') complete = true;
      previous = buffer[i];
    }
  }
  if (complete) ::send(fd, &kAck, 1, MSG_NOSIGNAL);
  ::close(fd);
  return complete;
}

}  // namespace

Result<fs::path> instance_folder() {
  const char* runtime = g_get_user_runtime_dir();
  if (!runtime || !*runtime) return fail("no runtime folder");
  fs::path folder = fs::path(runtime) / std::string(app_config::kIdentifier);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_failure("creating " + folder.string());
  struct stat st {};
  // lstat does not follow a link, so a link in the folder's place fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &st) != 0) return os_failure("reading " + folder.string());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return fail("{} is not a folder of this user", folder.string());
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return os_failure("protecting " + folder.string());
  return folder;
}

Result<SingleInstance> SingleInstance::acquire(const fs::path& folder, const std::vector<std::string>& args,
                                               const std::string& cwd) {
  fs::path lock_path = folder / "instance.lock";
  fs::path socket_path = folder / "instance.sock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return os_failure("opening " + lock_path.string());
  // The kernel drops this lock when the descriptor closes, even after a crash, so a leftover lock
  // file blocks nobody.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) {
      errno = err;
      return os_failure("locking " + lock_path.string());
    }
    auto sent = forward(socket_path, encode_message(args, cwd));
    // run_app compares the outer text with kUnreachableInstance to end this start, where other
    // failures let it run on.
    if (!sent) return std::unexpected(error_with_context(std::move(sent.error()), std::string(kUnreachableInstance)));
    return SingleInstance(Role::kForwarded, -1, -1, {});
  }

  sockaddr_un address;
  if (!fill_address(socket_path, address)) {
    ::close(lock_fd);
    return fail("instance socket path too long: {}", socket_path.string());
  }
  // Whoever held the lock before us is gone; its socket file is stale.
  ::unlink(socket_path.c_str());
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 8) != 0) {
    auto failure = os_failure("listening on " + socket_path.string());
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return failure;
  }
  return SingleInstance(Role::kPrimary, lock_fd, listen_fd, socket_path);
}

// The source is left with -1 in its descriptors, so its destructor closes and unlinks nothing. The
// server thread has copies of the descriptors and no pointer to the object, so it may run on
// during a move.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_path_(std::move(other.socket_path_)),
      stop_fd_(std::exchange(other.stop_fd_, -1)),
      server_(std::move(other.server_)) {}

// The thread ends first because it still uses the listening socket. The lock goes last: were it
// released earlier, a new start could bind its own socket and have that file unlinked here.
SingleInstance::~SingleInstance() {
  stop_serving();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::serve_one() { return listen_fd_ >= 0 && serve_connection(listen_fd_); }

// on_start runs on the server's thread, once for each acknowledged start.
Result<void> SingleInstance::serve_in_background(std::function<void()> on_start) {
  if (listen_fd_ < 0 || server_.joinable()) return fail("this instance does not listen");
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) return os_failure("making the instance's stop signal");
  try {
    server_ = std::thread([listen_fd = listen_fd_, stop_fd = stop_fd_, on_start = std::move(on_start)] {
      pollfd watched[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      while (true) {
        watched[0].revents = watched[1].revents = 0;
        if (::poll(watched, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        // Checked before serving, so a stop goes ahead of starts still waiting.
        if (watched[1].revents != 0) return;
        while (serve_connection(listen_fd)) on_start();
      }
    });
  } catch (const std::system_error& e) {
    ::close(std::exchange(stop_fd_, -1));
    return fail("starting the instance's server: {}", e.what());
  }
  return {};
}

void SingleInstance::stop_serving() {
  if (server_.joinable()) {
    // The eventfd stays readable after this write, so the signal is kept even when the thread is
    // busy with a connection; join then waits for that to finish.
    const uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    server_.join();
  }
  if (stop_fd_ >= 0) ::close(std::exchange(stop_fd_, -1));
}

}  // namespace nuvrel::desktop
