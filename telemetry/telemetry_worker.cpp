/*
 * Runs the telemetry thread: telemetry_worker makes the HTTP client, fills a TelemetryState and
 * gives it to a Worker, whose loop gathers received events and flushes them by number or age. A
 * delivered batch empties the list and a failed one stays for the next flush. What is left at
 * shutdown goes to the queue file, which the next start reads back if the switch is on. The queue
 * file must be read before it is removed, and both must happen before the loop.
 */
#include "telemetry/telemetry_worker.h"

#include <fmt/format.h>

#include <source_location>
#include <vector>

#include "core/base/utf8.h"
#include "telemetry/crash_report.h"
#include "telemetry/telemetry_files.h"
#include "telemetry/telemetry_upload.h"

namespace nuvrel::telemetry {
namespace {

using Clock = std::chrono::steady_clock;

// The client made when the preferred one cannot be: the library's defaults
// with a longer limit.
constexpr std::chrono::milliseconds kFallbackRequestTimeout{30000};

// Everything the worker holds while it runs.
struct TelemetryState {
  std::string batch_url;
  std::string version;
  std::string install_id;
  std::string os;
  // Pending events, oldest first; flush_batch counts on this order when it drops from the front.
  std::vector<Event> events;
  std::filesystem::path queue_path;
  std::filesystem::path crash_path;
  std::string session;
  Clock::time_point started;
  UploadClient client;
  std::string app;
  bool enabled = false;
};

class Worker {
 public:
  Worker(TelemetryState state, WorkerTiming timing) : state_(std::move(state)), timing_(std::move(timing)) {}

  // Serves messages until Shutdown or the last sender's end, then shuts down.
  void run(TelemetryReceiver& receiver);
  void send_pending_crash_report();
  void take_queue_file();

 private:
  // The result only views strings of state_, so it must not outlive them; the callers use it
  // within one expression.
  BatchContext context() const { return {state_.app, state_.install_id, state_.os, state_.version}; }

  Event worker_event(std::string_view name) const { return worker_event(name, timing_.now() - state_.started); }

  // Takes the elapsed time from outside so that shut_down can base both t and d of app_close on
  // one clock reading.
  Event worker_event(std::string_view name, Clock::duration elapsed) const {
    Event event;
    event.e = std::string(name);
    event.s = state_.session;
    event.t = whole_milliseconds(elapsed);
    return event;
  }

  bool upload_batch() {
    return batch_delivered(state_.client.post_json(state_.batch_url, telemetry_batch_body(context(), state_.events)));
  }

  // True when the service answered at all, whatever the status.
  bool upload_crash_report(const CrashReport& report) {
    return state_.client.post_json(telemetry_api_base() + "/api/crash", crash_upload_body(context(), report))
        .has_value();
  }

  void flush_batch() {
    if (state_.events.empty() || !state_.enabled) return;
    // After a failed upload the whole list stays and is sent again with the next flush. Only then
    // is it cut to the newest 500: of 520 events the first 20 go. The size check also keeps end()
    // - kBatchCap inside the vector.
    if (upload_batch()) state_.events.clear();
    if (state_.events.size() > kBatchCap) {
      state_.events.erase(state_.events.begin(), state_.events.end() - kBatchCap);
    }
  }

  void drop_files() {
    remove_file(state_.queue_path);
    remove_file(state_.crash_path);
  }

  void set_enabled(bool on) {
    if (state_.enabled && !on) {
      // Sent while enabled is still true, because flush_batch does nothing once it is false. There
      // is one try; what fails is discarded with the files below.
      state_.events.push_back(worker_event("analytics_off"));
      flush_batch();
      state_.enabled = false;
      state_.events.clear();
      drop_files();
    } else if (!state_.enabled && on) {
      state_.events.push_back(worker_event("analytics_on"));
      state_.enabled = true;
    } else if (!state_.enabled && !on) {
      // Already off, yet there can be something to remove: a start with the switch off leaves a
      // crash report in place.
      state_.events.clear();
      drop_files();
    }
  }

  void shut_down() {
    if (!state_.enabled) return;
    const auto elapsed = timing_.now() - state_.started;
    Event close = worker_event("app_close", elapsed);
    // d keeps fractions of a millisecond, and a start time that lies ahead of the clock gives 0.0
    // instead of a negative duration.
    close.d = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
    state_.events.push_back(std::move(close));
    flush_batch();
    // The start removed the old queue file, so this normally begins a new one holding just what
    // this run could not deliver.
    if (!state_.events.empty()) append_queue_lines(state_.queue_path, state_.events);
  }

  TelemetryState state_;
  WorkerTiming timing_;
};

void Worker::send_pending_crash_report() {
  bool too_long = false;
  auto text = read_bounded(state_.crash_path, kCrashReadLimit, false, &too_long);
  // Whatever is there and cannot be read as one of our reports (a link, a
  // pipe, a folder, damaged or foreign bytes) goes: the crash hook writes
  // no new report while anything is at the name.
  auto report = !text || too_long || !is_valid_utf8(*text) ? std::nullopt : parse_crash_report(*text);
  if (!report) {
    remove_file(state_.crash_path);
    return;
  }
  // A status of 500 also counts as an answer and removes the report; without an answer it stays
  // for a later start.
  if (upload_crash_report(*report)) remove_file(state_.crash_path);
}

void Worker::take_queue_file() {
  for (Event& event : read_queue_file(state_.queue_path)) state_.events.push_back(std::move(event));
}

void Worker::run(TelemetryReceiver& receiver) {
  Clock::time_point last_flush = timing_.now();
  for (;;) {
    auto received = timing_.wait(receiver, kReceiveWait);
    if (std::holds_alternative<Disconnected>(received)) break;
    if (auto* message = std::get_if<TelemetryMsg>(&received)) {
      if (std::holds_alternative<Shutdown>(*message)) break;
      if (auto* event = std::get_if<Event>(message)) {
        if (state_.enabled) state_.events.push_back(std::move(*event));
      } else if (auto* change = std::get_if<SetEnabled>(message)) {
        set_enabled(change->on);
      }
    }
    // The wait above returns after 5 seconds even without a message, so a lone event is flushed
    // once 30 seconds have passed since the last flush, at the latest about 5 seconds later. With
    // 20 or more pending, age does not matter.
    if (state_.events.size() >= kBatchSize ||
        (!state_.events.empty() && timing_.now() - last_flush >= kFlushPeriod)) {
      flush_batch();
      // Set after a failed upload too, so fewer than 20 undelivered events wait a full period
      // before the next try.
      last_flush = timing_.now();
    }
  }
  shut_down();
}

}  // namespace

void telemetry_worker(TelemetryReceiver receiver, std::filesystem::path folder, std::string app, std::string version,
                      bool enabled, std::string session, std::chrono::steady_clock::time_point started,
                      WorkerTiming timing) {
  // Each default is filled in separately, so a test can replace the clock and keep the real wait,
  // or the reverse.
  if (!timing.now) timing.now = [] { return Clock::now(); };
  if (!timing.wait) {
    timing.wait = [](TelemetryReceiver& from, Clock::duration limit) { return from.receive_for(limit); };
  }
  auto client = UploadClient::create(timing.request_timeout);
  if (!client) client = UploadClient::create(kFallbackRequestTimeout);
  if (!client) {
    // A fault of this thread alone: reported like a crash, and the program
    // runs on without telemetry.
    auto here = std::source_location::current();
    write_crash_report("Client::new()", fmt::format("{}:{}:{}", here.file_name(), here.line(), here.column()).c_str());
    return;
  }

  TelemetryState state{
      .batch_url = telemetry_api_base() + "/api/telemetry",
      .version = std::move(version),
      .install_id = establish_install_id(folder),
      .os = std::string(kTelemetryOs),
      .events = {},
      .queue_path = folder / kQueueFileName,
      .crash_path = folder / kCrashFileName,
      .session = std::move(session),
      .started = started,
      .client = std::move(*client),
      .app = std::move(app),
      .enabled = enabled,
  };
  Worker worker(std::move(state), std::move(timing));
  if (enabled) {
    worker.take_queue_file();
    worker.send_pending_crash_report();
  }
  // From here the queued events live in memory alone until shut_down writes the undelivered ones
  // back, so the next start does not read the same lines again. With the switch off the file goes
  // unread.
  remove_file(folder / kQueueFileName);
  worker.run(receiver);
}

}  // namespace nuvrel::telemetry
