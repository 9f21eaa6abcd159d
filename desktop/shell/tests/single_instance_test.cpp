// One program per user: a second process finds the first, hands over and is
// told to end; a first process that died leaves nothing in the way.
#include "desktop/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public nuvrel::testing::TempFolderTest {
 protected:
  // Forks the first program: it takes the instance, says so on the pipe,
  // then serves `starts` later starts (up to 10 s) and exits with how many
  // it served; with `crash` it dies at once instead, without cleaning up.
  pid_t start_first(int& ready_fd, int starts, bool crash = false) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      auto instance = SingleInstance::acquire(root_, {"first"}, "/");
      char role = !instance ? 'e' : instance->role() == SingleInstance::Role::kPrimary ? 'p' : 'f';
      (void)!::write(pipe_fds[1], &role, 1);
      if (crash || role != 'p') ::_exit(0);
      int served = 0;
      for (int waited = 0; served < starts && waited < 100; ++waited) {
        pollfd p{instance->listen_fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && instance->serve_one()) ++served;
      }
      std::exit(served);
    }
    ::close(pipe_fds[1]);
    ready_fd = pipe_fds[0];
    return pid;
  }
};

int exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SingleInstanceTest, ASecondProcessHandsOverToTheFirst) {
  int ready = -1;
  pid_t first = start_first(ready, 2);
  char role = 0;
  ASSERT_EQ(::read(ready, &role, 1), 1);
  ::close(ready);
  ASSERT_EQ(role, 'p');

  for (int i = 0; i < 2; ++i) {
    auto second = SingleInstance::acquire(root_, {"second", "--extra", "args"}, "/elsewhere");
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->role(), SingleInstance::Role::kForwarded);
  }
  EXPECT_EQ(exit_code(first), 2);

  // With the first gone, the next start is the first again.
  auto next = SingleInstance::acquire(root_, {}, "/");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->role(), SingleInstance::Role::kPrimary);
}

TEST_F(SingleInstanceTest, AStartAfterACrashBecomesTheFirst) {
  int ready = -1;
  pid_t crashed = start_first(ready, 0, /*crash=*/true);
  char role = 0;
  ASSERT_EQ(::read(ready, &role, 1), 1);
  ::close(ready);
  EXPECT_EQ(exit_code(crashed), 0);
  ASSERT_TRUE(fs::exists(root_ / "instance.sock"));  // left behind

  auto instance = SingleInstance::acquire(root_, {}, "/");
  ASSERT_TRUE(instance) << instance.error().text();
  EXPECT_EQ(instance->role(), SingleInstance::Role::kPrimary);
}

// The lock is held (by a program that hangs, or whose socket went away):
// the later start learns that it cannot hand over, and why.
TEST_F(SingleInstanceTest, AStartThatCannotHandOverIsToldWhy) {
  const int held = ::open((root_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto second = SingleInstance::acquire(root_, {"second"}, "/");
  ::close(held);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), kUnreachableInstance);
  EXPECT_EQ(second.error().root_text(), "No such file or directory (os error 2)");
}

int connect_to(const fs::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Any local process may connect and say nothing: the serving thread drops it
// after its deadline, and a real later start is still served meanwhile.
TEST_F(SingleInstanceTest, ASilentConnectionHoldsUpNeitherTheCallerNorLaterStarts) {
  auto first = SingleInstance::acquire(root_, {"first"}, "/");
  ASSERT_TRUE(first);
  std::mutex mutex;
  std::condition_variable changed;
  int starts = 0;
  std::thread::id served_on;
  ASSERT_TRUE(first->serve_in_background([&] {
    std::lock_guard lock(mutex);
    ++starts;
    served_on = std::this_thread::get_id();
    changed.notify_all();
  }));
  const int silent = connect_to(root_ / "instance.sock");
  ASSERT_GE(silent, 0);

  pid_t second = ::fork();
  if (second == 0) {
    auto forwarded = SingleInstance::acquire(root_, {"second"}, "/");
    ::_exit(forwarded && forwarded->role() == SingleInstance::Role::kForwarded ? 0 : 1);
  }
  EXPECT_EQ(exit_code(second), 0);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return starts == 1; }));
    EXPECT_NE(served_on, std::this_thread::get_id());
  }
  // The silent one was let go: its end reads as closed.
  pollfd p{silent, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 30000), 1);
  char byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
  ::close(silent);
}

TEST_F(SingleInstanceTest, TheFolderIsPrivateToTheUser) {
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  auto folder = instance_folder();
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_EQ(*folder, root_ / "com.marlowick.nuvrel");
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace nuvrel::desktop
