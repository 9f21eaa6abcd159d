/*
 * Records the worker's state and announces it as an event.
 */
#include "desktop/worker/engine_status.h"

#include "desktop/services/json_values.h"
#include "desktop/worker/event_payloads.h"

namespace nuvrel::desktop {

nlohmann::ordered_json engine_status_json(const EngineStatus& status) {
  nlohmann::ordered_json json;
  json["state"] = status.state;
  json["message"] = json_or_null(status.message);
  return json;
}

void set_status(EventSink& app, StatusSlot& slot, std::string_view state, std::optional<std::string> message) {
  EngineStatus status{std::string(state), std::move(message)};
  // Stored before the event goes out, so a listener that then reads the slot finds this record or
  // a newer one.
  slot.replace(status);
  deliver_event(app, "redact:status", engine_status_json(status));
}

}  // namespace nuvrel::desktop
