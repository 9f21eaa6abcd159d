// A small HTTP/1.1 server on 127.0.0.1 for the tests: every request (its
// head and a body announced by Content-Length) is logged and answered by the
// test's handler, which can shape the answer (short, long, dropped, slow or
// stalled bodies, or no answer at all).
#ifndef NUVREL_TEST_SUPPORT_TEST_HTTP_SERVER_H_
#define NUVREL_TEST_SUPPORT_TEST_HTTP_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nuvrel::testing {

struct TestRequest {
  std::string method;
  std::string target;              // "/models/a.txt"
  std::vector<std::string> lines;  // header lines as sent, "Range: bytes=1000-"
  std::string body;                // as many bytes as Content-Length announced
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& line : lines) {
      auto colon = line.find(':');
      if (colon == std::string::npos || colon != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < colon; ++i) same = same && std::tolower(line[i]) == std::tolower(name[i]);
      if (same) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return std::nullopt;
  }
};

struct TestReply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;
  std::string body;
  // The declared Content-Length; the body's size when unset.
  std::optional<uint64_t> content_length;
  // Send only this many bytes of the body, then close the connection.
  size_t drop_after = std::numeric_limits<size_t>::max();
  // Send this many bytes of the body, then wait until the client leaves.
  size_t stall_after = std::numeric_limits<size_t>::max();
  // Wait until the client leaves without sending any answer.
  bool stall_before_head = false;
  // Pace of the body: bytes per write and the pause after each.
  size_t chunk = 16384;
  std::chrono::milliseconds pause{0};
};

class TestHttpServer {
 public:
  using Handler = std::function<TestReply(const TestRequest&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestHttpServer() {
    stop();
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& connection : connections) connection.join();
  }

  // Ends every stall and stops taking connections.
  void stop() { stop_ = true; }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<TestRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Waits (up to `limit`) until `count` requests have arrived; false on
  // time-out.
  bool wait_for_requests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd poller{listener_, POLLIN, 0};
      if (::poll(&poller, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits until the client closes the connection or the server stops.
  void wait_for_client(int fd) {
    char sink[4096];
    while (!stop_) {
      pollfd poller{fd, POLLIN, 0};
      int ready = ::poll(&poller, 1, 20);
      if (ready > 0) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0) return;
      }
    }
  }

  bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd poller{fd, POLLIN, 0};
      if (::poll(&poller, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    if (head.find("\r\n\r\n") == std::string::npos) {
      ::close(fd);
      return;
    }
    TestRequest request;
    size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    request.method = request_line.substr(0, request_line.find(' '));
    size_t target_start = request_line.find(' ') + 1;
    request.target = request_line.substr(target_start, request_line.rfind(' ') - target_start);
    for (size_t pos = line_end + 2; pos < head.find("\r\n\r\n") + 2;) {
      size_t end = head.find("\r\n", pos);
      request.lines.push_back(head.substr(pos, end - pos));
      pos = end + 2;
    }
    size_t body_start = head.find("\r\n\r\n") + 4;
    request.body = head.substr(body_start);
    size_t wanted = 0;
    if (auto length = request.header("Content-Length")) wanted = std::stoull(*length);
    while (request.body.size() < wanted && !stop_) {
      pollfd poller{fd, POLLIN, 0};
      if (::poll(&poller, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.body.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    arrived_.notify_all();
    TestReply reply = handler_(request);
    if (reply.stall_before_head) {
      wait_for_client(fd);
      ::close(fd);
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& header : reply.headers) out += header + "\r\n";
    out += "Content-Length: " + std::to_string(reply.content_length.value_or(reply.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    bool ok = send_all(fd, out);
    size_t limit = std::min({reply.body.size(), reply.drop_after, reply.stall_after});
    for (size_t sent = 0; ok && sent < limit && !stop_;) {
      size_t n = std::min(reply.chunk, limit - sent);
      ok = send_all(fd, std::string_view(reply.body).substr(sent, n));
      sent += n;
      if (reply.pause.count() > 0) std::this_thread::sleep_for(reply.pause);
    }
    if (ok && reply.stall_after <= reply.body.size()) wait_for_client(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  Handler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::condition_variable arrived_;
  std::vector<TestRequest> requests_;
};

// A port on 127.0.0.1 that nothing listens on: bound once, then closed.
inline uint16_t closed_local_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace nuvrel::testing

#endif  // NUVREL_TEST_SUPPORT_TEST_HTTP_SERVER_H_
