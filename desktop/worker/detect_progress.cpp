/*
 * Makes the callbacks that detection calls as it advances; the returned bool says whether to go
 * on.
 */
#include "desktop/worker/detect_progress.h"

#include <utility>

#include "desktop/worker/event_payloads.h"

namespace nuvrel::desktop {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// A null flag counts as not cancelled.
bool cancelled(const CancelFlag& cancel) { return cancel && cancel->load(); }

}  // namespace

DetectProgress report_progress(EventSink& app, uint64_t id, CancelFlag cancel, MonotonicClock clock) {
  auto last = clock();
  // `app` is held by reference and must outlive the callback; `last` changes between calls, hence
  // `mutable`.
  return [&app, id, cancel = std::move(cancel), clock = std::move(clock), last](size_t done, size_t total) mutable {
    const auto now = clock();
    // A clock that reads earlier than the last emission counts as no time.
    const auto elapsed = now > last ? now - last : std::chrono::steady_clock::duration::zero();
    // After an emission at 0 ms, a call at 99 ms stays silent and one at 100 ms emits. The last
    // call is no exception, so `done` may never be shown reaching `total`.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) >= kProgressInterval) {
      last = clock();
      emit_json_event(app, "redact:progress",
                      {{"done", static_cast<uint64_t>(done)}, {"id", id}, {"total", static_cast<uint64_t>(total)}});
    }
    return !cancelled(cancel);
  };
}

DetectProgress keep_detecting(CancelFlag cancel) {
  return [cancel = std::move(cancel)](size_t, size_t) { return !cancelled(cancel); };
}

}  // namespace nuvrel::desktop
