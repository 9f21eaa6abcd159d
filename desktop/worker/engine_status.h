// What the document worker is doing, as the web interface sees it, and the
// one operation that changes it.
#ifndef NUVREL_DESKTOP_WORKER_ENGINE_STATUS_H_
#define NUVREL_DESKTOP_WORKER_ENGINE_STATUS_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/services/event_sink.h"
#include "desktop/services/guarded_value.h"

namespace nuvrel::desktop {

// The four states.
inline constexpr std::string_view kStatusLoading = "loading";
inline constexpr std::string_view kStatusReady = "ready";
inline constexpr std::string_view kStatusWorking = "working";
inline constexpr std::string_view kStatusError = "error";

struct EngineStatus {
  std::string state{kStatusLoading};
  std::optional<std::string> message;  // absent when there is nothing to add
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

// {"state": ..., "message": ... or null}, in this order.
nlohmann::ordered_json engine_status_json(const EngineStatus& status);

// The status record shared between the worker, which alone replaces it, and
// the commands, which read copies. Starts as "loading" with no message. The
// lock is held only for the copy or the swap, never while an event goes out.
using StatusSlot = GuardedValue<EngineStatus>;

using SharedStatus = std::shared_ptr<StatusSlot>;

// Replaces the slot's record, then emits "redact:status" with it; emits on
// every call, also when nothing changed.
void set_status(EventSink& app, StatusSlot& slot, std::string_view state, std::optional<std::string> message);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_ENGINE_STATUS_H_
