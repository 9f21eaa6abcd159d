// One program per user: a second process finds the first, hands over and is
// told to end; a first process that died leaves nothing in the way.
#include "desktop/shell/single_instance.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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
