#include "desktop/shell/event_queue.h"

#include <nlohmann/json.hpp>

namespace nuvrel::desktop {

void EventQueue::push(std::string name, std::string payload) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    was_empty = events_.empty();
    events_.push_back({std::move(name), std::move(payload)});
  }
  if (was_empty) wake_();
}

std::vector<QueuedEvent> EventQueue::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

std::string event_delivery_script(const std::vector<QueuedEvent>& events) {
  std::string script = "window.__nuvrelDeliver&&window.__nuvrelDeliver([";
  bool first = true;
  for (const auto& event : events) {
    if (!first) script += ',';
    first = false;
    // The payload is already JSON, which is a valid script expression; the
    // name is written as a JSON string.
    script += '[';
    script += nlohmann::json(event.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    script += ',';
    script += event.payload;
    script += ']';
  }
  script += "]);";
  return script;
}

}  // namespace nuvrel::desktop
