// Runs the built nuvrel-mcp as a child process with pipes on its standard
// input, output and error, the way an assistant application does.
#ifndef NUVREL_MCP_TESTS_SERVER_PROCESS_H_
#define NUVREL_MCP_TESTS_SERVER_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nuvrel::mcp::testing {

inline std::string server_program() {
#ifdef NUVREL_MCP_PROGRAM
  return NUVREL_MCP_PROGRAM;
#else
  return NUVREL_BINARY_DIR "/mcp/nuvrel-mcp";
#endif
}

// Environment changes for the child: a value sets the variable, nullopt
// removes it; everything else is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ServerProcess {
 public:
  pid_t pid() const { return pid_; }
  explicit ServerProcess(const EnvChanges& env = {}, const std::string& program = server_program()) {
    // A server that has gone away must fail our write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
      if (value) {
        vars[name] = *value;
      } else {
        vars.erase(name);
      }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_copy = program;
    char* argv[] = {program_copy.data(), nullptr};
    // The server starts with SIGPIPE at its default, as under a real client,
    // not with the disposition this test process chose for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }

  ~ServerProcess() {
    close_input();
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Writes raw bytes to the server's standard input.
  void write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot write to the server");
      done += static_cast<size_t>(n);
    }
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  void close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  // The next line of standard output without its line feed; nullopt at end
  // of output or after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const size_t nl = out_buffer_.find('\n'); nl != std::string::npos) {
        std::string line = out_buffer_.substr(0, nl);
        out_buffer_.erase(0, nl + 1);
        return line;
      }
      if (out_ < 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const int ready = ::poll(fds, err_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      if (fds[1].revents != 0 && err_ >= 0) drain(err_, err_text_);
      if (fds[0].revents != 0 && !drain(out_, out_buffer_)) {
        ::close(out_);
        out_ = -1;
      }
    }
  }

  // Reads both outputs to their end and waits for the exit; the exit status
  // as waitpid gives it.
  int finish() {
    close_input();
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (::poll(fds, 2, 60000) <= 0) break;
      if (out_ >= 0 && fds[0].revents != 0 && !drain(out_, out_buffer_)) {
        ::close(out_);
        out_ = -1;
      }
      if (err_ >= 0 && fds[1].revents != 0 && !drain(err_, err_text_)) {
        ::close(err_);
        err_ = -1;
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    return status;
  }

  // Waits up to `timeout` for the server to exit on its own, reading its
  // error output meanwhile; the status as waitpid gives it, or nullopt when
  // it is still running.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return status;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      if (err_ >= 0) {
        pollfd fd{err_, POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0 && !drain(err_, err_text_)) {
          ::close(err_);
          err_ = -1;
        }
      } else {
        ::poll(nullptr, 0, 50);
      }
    }
  }

  // What standard output held beyond the lines already read.
  const std::string& rest_of_output() const { return out_buffer_; }
  const std::string& error_output() const { return err_text_; }

 private:
  // Appends what is ready on `fd`; false at end of file.
  static bool drain(int fd, std::string& into) {
    char block[65536];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    into.append(block, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_buffer_;
  std::string err_text_;
  std::optional<int> status_;
};

struct Transcript {
  std::string output;  // all of standard output
  std::string error;   // all of standard error
  int status = 0;
};

// Feeds `input` to a fresh server, closes its input and collects everything.
// Input larger than a pipe's buffer is fine as long as the server keeps
// reading, which it does.
inline Transcript run_server(const std::string& input, const EnvChanges& env = {}) {
  ServerProcess server(env);
  server.write(input);
  Transcript transcript;
  transcript.status = server.finish();
  transcript.output = server.rest_of_output();
  transcript.error = server.error_output();
  return transcript;
}

}  // namespace nuvrel::mcp::testing

#endif  // NUVREL_MCP_TESTS_SERVER_PROCESS_H_
