/*
 * Turns an event into JSON for the queue or the upload, and a queue line back into an event. Both
 * writers share event_json and differ only in the JSON type, which decides the key order. Reading
 * goes through parse_flat_json, then hands each value to its reader in kMembers, and one refused
 * value discards the whole line.
 */
#include "telemetry/event.h"

#include "telemetry/flat_json.h"

namespace nuvrel::telemetry {
namespace {

using Kind = FlatValue::Kind;

// Each reader takes a member that is present; null counts as absent.
bool read_name(const FlatValue& value, Event& event) {
  // Null is refused here, unlike in the other readers, because an event must have a name.
  if (value.kind != Kind::kString) return false;
  event.e = value.text;
  return true;
}

bool read_number(const FlatValue& value, Event& event) {
  if (value.kind == Kind::kNull) return true;
  if (!value.is_number()) return false;
  event.d = value.as_double();
  return true;
}

bool read_session(const FlatValue& value, Event& event) {
  if (value.kind == Kind::kNull) return true;
  if (value.kind != Kind::kString) return false;
  event.s = value.text;
  return true;
}

bool read_time(const FlatValue& value, Event& event) {
  if (value.kind == Kind::kNull) return true;
  // Both -1 and 3.0 are refused, since they arrive as kNegative and kFloat.
  if (value.kind != Kind::kUnsigned) return false;
  event.t = value.unsigned_value;
  return true;
}

using MemberReader = bool (*)(const FlatValue&, Event&);
// The order is part of the array form: values[i] goes to entry i, so ["app_open", null, "ab", 5]
// sets e, s and t and leaves d absent.
constexpr std::pair<std::string_view, MemberReader> kMembers[] = {
    {"e", read_name}, {"d", read_number}, {"s", read_session}, {"t", read_time}};

template <typename Json>
Json event_json(const Event& event) {
  Json out = Json::object();
  out["e"] = event.e;
  if (event.d) out["d"] = *event.d;
  if (event.s) out["s"] = *event.s;
  if (event.t) out["t"] = *event.t;
  return out;
}

}  // namespace

std::string event_queue_line(const Event& event) {
  // The `replace` handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  return event_json<nlohmann::ordered_json>(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json event_batch_json(const Event& event) { return event_json<nlohmann::json>(event); }

std::optional<Event> parse_event_line(std::string_view line) {
  auto parsed = parse_flat_json(line);
  if (!parsed) return std::nullopt;
  Event event;
  if (parsed->is_array) {
    const auto& values = parsed->members;
    if (values.empty() || values.size() > std::size(kMembers)) return std::nullopt;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!kMembers[i].second(values[i].second, event)) return std::nullopt;
    }
    return event;
  }
  if (parsed->find("e") == nullptr) return std::nullopt;
  for (const auto& [name, read] : kMembers) {
    const FlatValue* value = parsed->find(name);
    if (value != nullptr && !read(*value, event)) return std::nullopt;
  }
  return event;
}

}  // namespace nuvrel::telemetry
