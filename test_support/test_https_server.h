// An HTTPS server on 127.0.0.1 whose certificate is signed by a certificate
// authority made for the test run (openssl), serving a folder (Python's
// http.server). Certificate checks stay on: a client trusts the server only
// when handed ca_file().
#ifndef NUVREL_TEST_SUPPORT_TEST_HTTPS_SERVER_H_
#define NUVREL_TEST_SUPPORT_TEST_HTTPS_SERVER_H_

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Construction makes a throwaway certificate authority and a server certificate signed by it,
// starts a Python child with that certificate and the folder to serve, then blocks until the child
// prints a line, which becomes the port in base_url(). Destruction ends the child.
extern char** environ;

namespace nuvrel::testing {

class TestHttpsServer {
 public:
  // `work` holds the certificates; `folder` is served.
  TestHttpsServer(const std::filesystem::path& work, const std::filesystem::path& folder) : work_(work) {
    make_certificates();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string script = std::string(NUVREL_SOURCE_DIR) + "/test_support/https_server.py";
    std::string cert = (work_ / "server.pem").string();
    std::string key = (work_ / "server.key").string();
    std::string served = folder.string();
    // The entries point into the strings above, which must outlive the spawn call; the null entry
    // ends the list.
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), script.data(), cert.data(), key.data(),
                               served.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the HTTPS test server");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // Reads up to the child's first newline or end of file, so "8443\n" gives "8443". The parent's
    // write end has to be closed before this, or a child that exits silently would leave the read
    // waiting forever.
    std::string line;
    char c;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipe_fds[0]);
    if (line.empty()) throw std::runtime_error("the HTTPS test server did not start");
    port_ = line;
  }

  // Waiting after the signal reaps the child, so no zombie is left behind.
  ~TestHttpsServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  std::string base_url() const { return "https://127.0.0.1:" + port_; }
  std::string ca_file() const { return (work_ / "ca.pem").string(); }

 private:
  void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  // Order matters: the final signing reads the authority's pair, the request and the extension
  // file written by the earlier steps, and run() throws at the first failure.
  void make_certificates() {
    std::filesystem::create_directories(work_);
    std::string w = work_.string();
    std::string quiet = " >/dev/null 2>&1";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "'/CN=Nuvrel Test CA' -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign -keyout '" + w + "/ca.key' -out '" + w + "/ca.pem'" + quiet);
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout '" + w +
        "/server.key' -out '" + w + "/server.csr'" + quiet);
    run("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > '" + w + "/server.ext'");
    run("openssl x509 -req -days 2 -in '" + w + "/server.csr' -CA '" + w + "/ca.pem' -CAkey '" + w +
        "/ca.key' -CAcreateserial -extfile '" + w + "/server.ext' -out '" + w + "/server.pem'" + quiet);
  }

  std::filesystem::path work_;
  pid_t pid_ = -1;
  std::string port_;
};

}  // namespace nuvrel::testing

#endif  // NUVREL_TEST_SUPPORT_TEST_HTTPS_SERVER_H_
