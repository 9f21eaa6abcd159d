// The telemetry handle through which the program records usage events.
//
// Recording never blocks and never fails visibly: an event is built on the
// caller's thread (two text copies and one clock read) and pushed on an
// unbounded channel to the thread named "telemetry", which keeps or drops it
// by its own copy of the analytics switch, batches and sends it. When that
// thread has ended, or never started, events are silently lost.
#ifndef NUVREL_TELEMETRY_TELEMETRY_H_
#define NUVREL_TELEMETRY_TELEMETRY_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "telemetry/event.h"
#include "core/base/message_channel.h"

namespace nuvrel::telemetry {

// The analytics switch has a new value (sent on every save of the settings).
struct SetEnabled {
  bool on = false;
};

// The program is exiting.
struct Shutdown {};

// What the telemetry channel carries, served in the order sent.
using TelemetryMsg = std::variant<Event, SetEnabled, Shutdown>;
// The channel's vocabulary, as the telemetry's users name it.
using nuvrel::Disconnected;
using nuvrel::make_channel;
using nuvrel::Received;
using nuvrel::Timeout;
using TelemetrySender = ChannelSender<TelemetryMsg>;
using TelemetryReceiver = ChannelReceiver<TelemetryMsg>;

// Made once per process by start_telemetry and kept until the process ends;
// everyone else only borrows it.
struct Telemetry {
  TelemetrySender tx;
  // When telemetry started (monotonic clock); the thread has the same
  // instant.
  std::chrono::steady_clock::time_point started;
  // The session id: 16 lower-case hexadecimal digits.
  std::shared_ptr<const std::string> session;
};

// Starts the "telemetry" thread (detached, never joined) over `config_folder`
// (an empty path means the working directory), records "app_open" and
// returns the handle. `enabled` is the analytics switch decided at start.
// A thread that cannot be started is not reported: every later send then
// fails silently.
Telemetry start_telemetry(const std::filesystem::path& config_folder, const std::string& version, bool enabled);

// The event `name` with the handle's session, the whole milliseconds since
// the handle's start (0 should the clock read earlier) and `value` as `d`.
Event make_event(const Telemetry& telemetry, std::string_view name, std::optional<double> value = std::nullopt);

// Sends make_event(telemetry, name) on the channel; a failed send is ignored.
void track_event(const Telemetry& telemetry, std::string_view name);

// Sends Shutdown (a failed send is ignored) and sleeps 400 ms on the calling
// thread, the grace the telemetry thread gets to record "app_close" and send
// or store what it holds. It does not wait for the thread otherwise.
void telemetry_shutdown(const Telemetry& telemetry);

// 8 bytes of the system's cryptographic random source as 16 lower-case
// hexadecimal digits.
std::string make_session_id();

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_TELEMETRY_H_
