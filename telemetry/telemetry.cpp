/*
 * Starts the telemetry thread and gives callers the handle that feeds it. The channel is made
 * first: its receiving end moves into the thread, its sending end into the handle. Both sides get
 * the same session id and start instant, so their times share one origin. Shutdown travels the
 * same channel as the events and therefore comes after those already sent.
 */
#include "telemetry/telemetry.h"

#include <pthread.h>

#include <thread>

#include "telemetry/random_hex.h"
#include "telemetry/telemetry_worker.h"

namespace nuvrel::telemetry {
namespace {

constexpr const char* kProductTag = "nuvrel";
constexpr std::chrono::milliseconds kShutdownGrace{400};

}  // namespace

std::string make_session_id() { return random_hex(8); }

Telemetry start_telemetry(const std::filesystem::path& config_folder, const std::string& version, bool enabled) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
  auto session = std::make_shared<const std::string>(make_session_id());
  auto started = std::chrono::steady_clock::now();
  try {
    // The thread owns copies of everything it uses, because it is detached and may outlive the
    // caller's arguments.
    std::thread thread([rx = std::move(rx), folder = config_folder, version, enabled, session = *session,
                        started]() mutable {
      telemetry_worker(std::move(rx), std::move(folder), kProductTag, std::move(version), enabled,
                       std::move(session), started);
    });
    // Named from here, so that the name is in place before anything can fail.
    ::pthread_setname_np(thread.native_handle(), "telemetry");
    // Destroying a std::thread that is still joinable would end the program.
    thread.detach();
  } catch (const std::exception&) {
    // The receiver went with the failed start, so every send fails quietly.
  }
  Telemetry telemetry{std::move(tx), started, std::move(session)};
  track_event(telemetry, "app_open");
  return telemetry;
}

Event make_event(const Telemetry& telemetry, std::string_view name, std::optional<double> value) {
  Event event;
  event.e = std::string(name);
  event.d = value;
  // A handle without a session gives an event whose `s` is absent.
  if (telemetry.session) event.s = *telemetry.session;
  event.t = whole_milliseconds(std::chrono::steady_clock::now() - telemetry.started);
  return event;
}

void track_event(const Telemetry& telemetry, std::string_view name) { telemetry.tx.send(make_event(telemetry, name)); }

void telemetry_shutdown(const Telemetry& telemetry) {
  telemetry.tx.send(Shutdown{});
  // The full time passes even if the thread finishes sooner, as a detached thread cannot be
  // joined.
  std::this_thread::sleep_for(kShutdownGrace);
}

}  // namespace nuvrel::telemetry
