// One anonymous usage event and its two JSON forms.
//
// The queue file writes an event's members in declared order (e, d, s, t);
// the upload batch writes them in byte order of their names (d, e, s, t).
// Either way an absent member is left out, `d` keeps a fractional part on
// whole values (3.0) and is null when it is not finite.
#ifndef NUVREL_TELEMETRY_EVENT_H_
#define NUVREL_TELEMETRY_EVENT_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nuvrel::telemetry {

struct Event {
  std::string e;                // the event name ("app_open", ...)
  std::optional<double> d;      // a count or a duration in milliseconds
  std::optional<std::string> s; // the session id
  std::optional<uint64_t> t;    // whole milliseconds since telemetry started

  bool operator==(const Event&) const = default;
};

// An event's `t`: whole milliseconds of `elapsed`, 0 for a clock that went
// backwards.
inline uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
  if (elapsed.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// One line of the queue file, without its line feed.
std::string event_queue_line(const Event& event);

// The event as an element of an upload batch (keys sorted by the library).
nlohmann::json event_batch_json(const Event& event);

// Reads one queue line: an object with `e` (text, required), `d` (number or
// null), `s` (text or null), `t` (unsigned integer or null), other keys
// ignored, no key twice; or an array of one to four values in the order
// e, d, s, t. White space may surround the value, nothing else. Any other
// input, however damaged, gives nullopt.
std::optional<Event> parse_event_line(std::string_view line);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_EVENT_H_
