// A small HTTP(S) client for the model download and the update check.
//
// Redirects are followed; only http and https are spoken, and a transfer
// that starts on https never follows a redirect to http (the model files
// carry no checksum: https is all that vouches for them). Certificates and
// host names are always checked: a test may name its own certificate
// authority, never switch the checks off. Bodies are streamed to the caller.
// No transfer waits forever: connecting and an answer that stops moving
// are both bounded.
#ifndef NUVREL_DESKTOP_SERVICES_HTTP_CLIENT_H_
#define NUVREL_DESKTOP_SERVICES_HTTP_CLIENT_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvrel::desktop {

struct HttpOptions {
  // A PEM file of certificate authorities trusted instead of the system's.
  std::string ca_file;
  // The longest wait for a connection, TLS handshake included.
  std::chrono::seconds connect_timeout{30};
  // An answer (its head or its body) that moves less than one byte a second
  // for this long is given up.
  std::chrono::seconds stall_timeout{60};
  // The longest a whole transfer may take; zero for no bound.
  std::chrono::seconds total_timeout{0};
};

// The final answer's status and headers (redirects already followed).
struct HttpHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
  enum class Stage {
    kRequest,    // no answer: bad address, no connection, TLS refused, ...
    kBody,       // the answer's body failed while being read
    kStopped,    // a callback of the caller asked to stop
    kCancelled,  // the cancel flag was set
  };
  Stage stage;
  std::string text;  // the client's description
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  using HeadCallback = std::function<bool(const HttpHead&)>;
  using BodyCallback = std::function<bool(std::string_view chunk)>;

  // GET `url` with the extra `headers` ("Range: bytes=10-"). `on_head` runs
  // once, before the first chunk of the body (or at its end when the body is
  // empty); `on_body` runs for every chunk. Either returning false stops the
  // transfer with kStopped. `cancel`, when given, is watched while the client
  // connects, waits for the answer and reads the body: once set, the
  // transfer ends with kCancelled within about a second, and no further
  // chunk is handed over.
  std::expected<HttpHead, HttpFailure> get(const std::string& url, const std::vector<std::string>& headers,
                                           const HeadCallback& on_head, const BodyCallback& on_body,
                                           const std::atomic<bool>* cancel = nullptr);

  // GET `url` and gather the whole body of a 2xx answer (the body of any
  // other answer is left unread and empty); a body longer than `max_body`
  // bytes fails with kBody without being read further.
  std::expected<std::pair<HttpHead, std::string>, HttpFailure> get_text(const std::string& url, size_t max_body,
                                                                        const std::atomic<bool>* cancel = nullptr);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  HttpOptions options_;
};

// The standard reason phrase of an HTTP status ("Not Found"); empty when the
// status has none.
std::string_view http_reason_phrase(long status);

// The client's description of a 4xx or 5xx answer:
// "HTTP status client error (404 Not Found) for url (https://...)".
std::string http_status_error_text(long status, std::string_view url);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_HTTP_CLIENT_H_
