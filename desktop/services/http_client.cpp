/*
 * Performs HTTP GETs with libcurl, blocking the calling thread until each transfer ends. `get`
 * puts the transfer's state on its stack and hands its address to curl's callbacks: header lines
 * build up the head, which goes to the caller ahead of the first body chunk or, when there is
 * none, after the transfer. The callbacks record why they broke off in that state, and `get` reads
 * it before curl's own result code. `get_text` is built on `get` and turns its own stops back into
 * meaningful results. A client resets and reuses one curl handle, so it must not run two transfers
 * at the same time.
 */
#include "desktop/services/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include <fmt/format.h>

namespace nuvrel::desktop {
namespace {

// Shared by all clients in the process, so that curl's global setup runs once even when several
// are built on different threads.
std::once_flag curl_initialised;

// Folds only the ASCII letters, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool starts_with_https(std::string_view url) { return url.size() >= 8 && iequals(url.substr(0, 8), "https://"); }

// Line ends are stripped from the back only; that is enough to turn a bare "\r\n" into an empty
// view, which is how on_header_line finds the end of a head.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The state of one transfer, reached from curl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const HttpClient::HeadCallback* on_head = nullptr;
  const HttpClient::BodyCallback* on_body = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  HttpHead head;
  // True once the blank line after the latest head has arrived; a new status line clears it.
  bool head_complete = false;
  bool head_delivered = false;
  bool stopped = false;
  bool cancelled = false;

  // Latches: once the flag has been seen set, the transfer counts as cancelled even if the flag is
  // cleared later.
  bool is_cancelled() {
    if (cancel != nullptr && cancel->load()) cancelled = true;
    return cancelled;
  }

  // Hands the final head to the caller once; false when the caller stops.
  bool deliver_head() {
    // Later chunks, and the calls at the end of `get`, pass through here without running the
    // callback again.
    if (head_delivered) return true;
    head_delivered = true;
    long status = 0;
    // The status is asked of curl because on_header_line does not parse the status line.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    head.status = status;
    if (!(*on_head)(head)) stopped = true;
    return !stopped;
  }
};

// Curl passes one whole header line per call. Returning anything but the full byte count would
// abort the transfer.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Each answer (an interim one, a redirect, the final one) starts afresh.
    transfer->head.headers.clear();
    transfer->head_complete = false;
  } else if (trim(line).empty()) {
    transfer->head_complete = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // The split is at the first colon, so a value may hold more of them: "Location: a:b\r\n" gives
    // "Location" and "a:b".
    transfer->head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                        std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

// Returning 0 for a non-empty chunk makes curl fail with a write error; the flags set here let
// `get` report the real cause instead. Curl does not pass on the bodies of redirects it follows,
// so the first chunk belongs to the final answer.
size_t on_body_chunk(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->is_cancelled()) return 0;
  if (!transfer->deliver_head()) return 0;
  if (!(*transfer->on_body)(std::string_view(data, size * count))) {
    transfer->stopped = true;
    return 0;
  }
  return size * count;
}

// A nonzero result aborts the transfer. Curl keeps calling this while no data moves, so a cancel
// is noticed during connecting and waiting too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->is_cancelled() ? 1 : 0;
}

}  // namespace

// Defined here so that the header needs no curl types.
struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient(HttpOptions options) : handle_(std::make_unique<Handle>()), options_(std::move(options)) {
  std::call_once(curl_initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // May give null; `get` checks for that and fails with kRequest.
  handle_->curl = curl_easy_init();
}

// Defaulted here rather than in the header because unique_ptr needs the complete Handle to delete
// it.
HttpClient::~HttpClient() = default;

std::expected<HttpHead, HttpFailure> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                                     const HeadCallback& on_head, const BodyCallback& on_body,
                                                     const std::atomic<bool>* cancel) {
  CURL* curl = handle_->curl;
  if (curl == nullptr) return std::unexpected(HttpFailure{HttpFailure::Stage::kRequest, "cannot start the HTTP client"});
  // Drops the options of the previous call, among them pointers to its finished Transfer, but
  // keeps live connections for reuse.
  curl_easy_reset(curl);

  Transfer transfer;
  transfer.curl = curl;
  transfer.on_head = &on_head;
  transfer.on_body = &on_body;
  transfer.cancel = cancel;

  curl_slist* header_list = nullptr;
  // Curl copies each string but not the list, so the list is freed only after the transfer has
  // run.
  for (const auto& header : headers) header_list = curl_slist_append(header_list, header.c_str());

  const bool secure = starts_with_https(url);
  // Zeroed, so that an empty buffer afterwards means curl wrote no message of its own.
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps curl from using signals for timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate match the host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count() * 1000));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count() * 1000));
  if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
  if (header_list != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_chunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Progress calls are off by default; without this line on_progress would never run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(header_list);

  using Stage = HttpFailure::Stage;
  // The flags come before `code`, since a callback that breaks off shows up there only as a write
  // error or an abort. Cancelling wins over stopping.
  if (transfer.cancelled) return std::unexpected(HttpFailure{Stage::kCancelled, "cancelled"});
  if (transfer.stopped) return std::unexpected(HttpFailure{Stage::kStopped, "stopped"});
  // Must precede the general failure branch: the redirect's head is complete, so that branch would
  // hand it to on_head as if it were the final answer.
  if (secure && code == CURLE_UNSUPPORTED_PROTOCOL) {
    // The redirect's answer is complete by now; it is no answer of ours.
    return std::unexpected(HttpFailure{Stage::kRequest, "refusing a redirect from https to another scheme"});
  }
  if (code != CURLE_OK) {
    // The buffer usually says more than the generic text for the code.
    std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    // A failure after the whole head arrived is a failure of the body: the
    // caller sees the head first, as it would have had the body begun.
    if (transfer.head_delivered || transfer.head_complete) {
      if (!transfer.deliver_head()) return std::unexpected(HttpFailure{Stage::kStopped, "stopped"});
      return std::unexpected(HttpFailure{Stage::kBody, std::move(text)});
    }
    return std::unexpected(HttpFailure{Stage::kRequest, std::move(text)});
  }
  // Reached with the head still undelivered when the answer had no body, as with a 204.
  if (!transfer.deliver_head()) return std::unexpected(HttpFailure{Stage::kStopped, "stopped"});
  return transfer.head;
}

std::expected<std::pair<HttpHead, std::string>, HttpFailure> HttpClient::get_text(const std::string& url,
                                                                                  size_t max_body,
                                                                                  const std::atomic<bool>* cancel) {
  std::string body;
  bool too_long = false;
  // Set when the status is outside 200 to 299. Stopping there skips the body, and the saved head
  // is still returned to the caller as a value.
  std::optional<HttpHead> refused;
  auto head = get(
      url, {},
      [&](const HttpHead& answer) {
        if (answer.status >= 200 && answer.status <= 299) return true;
        refused = answer;
        return false;
      },
      [&](std::string_view chunk) {
        // Compared before appending, so `body` never exceeds `max_body` and the subtraction cannot
        // wrap: with a bound of 1000 and 900 bytes held, a chunk of 200 is refused because 200 >
        // 100.
        if (chunk.size() > max_body - body.size()) {
          too_long = true;
          return false;
        }
        body.append(chunk);
        return true;
      },
      cancel);
  // Both of these cases stopped the transfer from a callback, so `head` holds only kStopped; they
  // must be checked before it.
  if (refused) return std::pair{std::move(*refused), std::string()};
  if (too_long) {
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::kBody, fmt::format("the answer is longer than {} bytes", max_body)});
  }
  if (!head) return std::unexpected(std::move(head.error()));
  return std::pair{std::move(*head), std::move(body)};
}

// The views point at string literals and stay valid for the whole run.
std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string http_status_error_text(long status, std::string_view url) {
  // Everything below 500 is worded as a client error, so callers should pass only error statuses.
  // A status without a phrase, such as 599, gives "server error (599)".
  std::string_view kind = status >= 500 ? "server error" : "client error";
  std::string_view reason = http_reason_phrase(status);
  if (reason.empty()) return fmt::format("HTTP status {} ({}) for url ({})", kind, status, url);
  return fmt::format("HTTP status {} ({} {}) for url ({})", kind, status, reason, url);
}

}  // namespace nuvrel::desktop
