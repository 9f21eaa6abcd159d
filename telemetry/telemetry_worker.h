// The body of the "telemetry" thread: it keeps the installation id, batches
// usage events and sends them to the maker's service, keeps what could not be
// delivered across runs in telemetry-queue.jsonl, sends the crash report left
// by a previous run, and follows the analytics switch.
#ifndef NUVREL_TELEMETRY_TELEMETRY_WORKER_H_
#define NUVREL_TELEMETRY_TELEMETRY_WORKER_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "telemetry/telemetry.h"

namespace nuvrel::telemetry {

inline constexpr size_t kBatchSize = 20;
inline constexpr std::chrono::seconds kFlushPeriod{30};
inline constexpr std::chrono::seconds kReceiveWait{5};
inline constexpr size_t kBatchCap = 500;
inline constexpr std::chrono::seconds kRequestTimeout{10};

// The worker's sense of time and its wait for messages, so that tests can
// run the 30-second period in milliseconds. The defaults are the monotonic
// clock, a real wait on the channel and the service's 10-second limit.
struct WorkerTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits at most `limit` for the next message.
  std::function<Received<TelemetryMsg>(TelemetryReceiver&, std::chrono::steady_clock::duration limit)> wait;
  std::chrono::milliseconds request_timeout = kRequestTimeout;
};

// Runs until Shutdown arrives or every sender is gone. `folder` holds the
// three files (an empty path means the working directory); `app` is the
// product tag, `enabled` the switch decided at start, `session` and
// `started` those of the handle.
void telemetry_worker(TelemetryReceiver receiver, std::filesystem::path folder, std::string app, std::string version,
                      bool enabled, std::string session, std::chrono::steady_clock::time_point started,
                      WorkerTiming timing = {});

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_TELEMETRY_WORKER_H_
