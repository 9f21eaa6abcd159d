/*
 * Builds the JSON bodies for the service and posts them through one reusable libcurl handle. A
 * caller gets an UploadClient from create, appends a path to telemetry_api_base, and gives
 * post_json a body made by telemetry_batch_body or crash_upload_body. While the transfer runs, the
 * header callback notes the final status in an Exchange on post_json's stack and breaks off, so
 * even a fully answered request ends with a libcurl error code.
 */
#include "telemetry/telemetry_upload.h"

#include <curl/curl.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "platform/user_folders.h"

namespace nuvrel::telemetry {
namespace {

std::once_flag curl_initialised;

struct Exchange {
  CURL* curl = nullptr;
  std::optional<long> status;
};

// Stops the transfer at the end of the final answer's head: its status is
// all we want, and its body is never read.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // libcurl passes one whole header line per call, so a bare line end closes a head. After an
  // interim 100 the status is below 200 and reading goes on; the blank line after the following
  // 200 head ends it.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      exchange->status = status;
      // A return other than the line's size makes curl_easy_perform fail, which is why post_json
      // looks at exchange.status before the result code.
      return 0;
    }
  }
  return size * count;
}

size_t refuse_body(char*, size_t, size_t, void*) { return 0; }

bool is_absolute_address(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  // With no flags set the parser insists on a scheme: an empty base gives "/api/telemetry", which
  // is refused here before a transfer starts.
  bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(parsed);
  return ok;
}

std::string compact(const nlohmann::json& value) {
  // By default dump throws on bytes that are not UTF-8; with this handler they become U+FFFD.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string telemetry_api_base() {
  auto value = platform::env_value("MARLOWICK_API_BASE");
  if (value && is_valid_utf8(*value)) return *value;
  return std::string(kServiceBaseUrl);
}

struct UploadClient::Handle {
  CURL* curl = nullptr;
  std::chrono::milliseconds timeout{0};
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

UploadClient::UploadClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here, where Handle is complete, because unique_ptr must be able to delete it. A
// moved-from client holds no handle and must not post.
UploadClient::UploadClient(UploadClient&&) noexcept = default;
UploadClient& UploadClient::operator=(UploadClient&&) noexcept = default;
UploadClient::~UploadClient() = default;

std::optional<UploadClient> UploadClient::create(std::chrono::milliseconds timeout) {
  std::call_once(curl_initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (handle->curl == nullptr) return std::nullopt;
  handle->timeout = timeout;
  return UploadClient(std::move(handle));
}

std::optional<long> UploadClient::post_json(const std::string& url, std::string_view body) {
  if (!is_absolute_address(url)) return std::nullopt;
  CURL* curl = handle_->curl;
  // Drops the options of the previous post, which still point at that call's body and Exchange;
  // open connections survive for reuse.
  curl_easy_reset(curl);
  Exchange exchange{curl, std::nullopt};
  // Our one header; the empty Expect keeps the library from adding its own.
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so body must outlive the transfer; the explicit
  // size below lets it go without a terminating zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(handle_->timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, refuse_body);
  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (exchange.status) return exchange.status;
  if (code != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return std::nullopt;
  return status;
}

std::string telemetry_batch_body(const BatchContext& context, std::span<const Event> events) {
  nlohmann::json list = nlohmann::json::array();
  for (const Event& event : events) list.push_back(event_batch_json(event));
  // A json object sorts its keys, so the byte order of the body does not depend on the order
  // written here.
  nlohmann::json body = {{"app", context.app},
                         {"events", std::move(list)},
                         {"installId", context.install_id},
                         {"os", context.os},
                         {"version", context.version}};
  return compact(body);
}

std::string crash_upload_body(const BatchContext& context, const CrashReport& report) {
  nlohmann::json body = {{"app", context.app},           {"backtrace", report.backtrace},
                         {"installId", context.install_id}, {"location", report.location},
                         {"message", report.message},   {"os", context.os},
                         {"thread", report.thread},     {"version", context.version}};
  return compact(body);
}

bool batch_delivered(std::optional<long> status) { return status && *status >= 200 && *status <= 299; }

}  // namespace nuvrel::telemetry
