// How the telemetry thread talks to the maker's service: a batch of usage
// events to {base}/api/telemetry and one crash report to {base}/api/crash,
// each a compact JSON body with its keys in byte order, posted with no
// header of our own but the content type. Only the answer's status line
// counts; its body is never read.
#ifndef NUVREL_TELEMETRY_TELEMETRY_UPLOAD_H_
#define NUVREL_TELEMETRY_TELEMETRY_UPLOAD_H_

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/crash_report.h"
#include "telemetry/event.h"

namespace nuvrel::telemetry {

// The maker's service, unless MARLOWICK_API_BASE says otherwise.
inline constexpr std::string_view kServiceBaseUrl = "https://marlowick.com";
// The platform word the service is told.
inline constexpr std::string_view kTelemetryOs = "linux";

// MARLOWICK_API_BASE exactly as it stands (also empty, also with a trailing
// slash) when it is set and valid UTF-8; else kServiceBaseUrl. Read anew at
// each call.
std::string telemetry_api_base();

// One HTTP client for the run: certificate checks on, no redirects, each
// request limited as a whole to `timeout`.
class UploadClient {
 public:
  // nullopt when the HTTP library cannot make a client.
  static std::optional<UploadClient> create(std::chrono::milliseconds timeout);
  UploadClient(UploadClient&&) noexcept;
  UploadClient& operator=(UploadClient&&) noexcept;
  ~UploadClient();

  // POSTs `body` as application/json; the final status, or nullopt when no
  // answer came (an address that is not absolute, no connection, TLS refused,
  // time-out, broken transfer).
  std::optional<long> post_json(const std::string& url, std::string_view body);

 private:
  struct Handle;
  explicit UploadClient(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// What a batch upload carries besides its events.
struct BatchContext {
  std::string_view app;
  std::string_view install_id;
  std::string_view os;
  std::string_view version;
};

// {"app":..,"events":[{"d":..,"e":..,"s":..,"t":..},..],"installId":..,"os":..,"version":..}
std::string telemetry_batch_body(const BatchContext& context, std::span<const Event> events);

// {"app","backtrace","installId","location","message","os","thread","version"}
std::string crash_upload_body(const BatchContext& context, const CrashReport& report);

// Delivered only with a status from 200 to 299.
bool batch_delivered(std::optional<long> status);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_TELEMETRY_UPLOAD_H_
