// Where the desktop services send the events the web interface listens to.
//
// The window implements it by emitting to every page; tests record what
// arrives. Implementations may be called from any thread.
#ifndef NUVREL_DESKTOP_SERVICES_EVENT_SINK_H_
#define NUVREL_DESKTOP_SERVICES_EVENT_SINK_H_

#include <string_view>

#include <nlohmann/json.hpp>

namespace nuvrel::desktop {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `name` is the event ("model:progress"), `payload` its JSON body.
  virtual void emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_EVENT_SINK_H_
