// The progress callbacks the worker hands to detection.
#ifndef NUVREL_DESKTOP_WORKER_DETECT_PROGRESS_H_
#define NUVREL_DESKTOP_WORKER_DETECT_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/detect/detection.h"
#include "desktop/services/cancel_slot.h"
#include "desktop/services/event_sink.h"

namespace nuvrel::desktop {

// A monotonic clock; tests pass one they move by hand.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// At most every 100 ms of `clock`, counted from this call, emits
// "redact:progress" {done, id, total}; goes on while `cancel` is clear. Make
// it immediately before detection starts.
DetectProgress report_progress(EventSink& app, uint64_t id, CancelFlag cancel, MonotonicClock clock);

// Emits nothing; goes on while `cancel` is clear.
DetectProgress keep_detecting(CancelFlag cancel);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_DETECT_PROGRESS_H_
