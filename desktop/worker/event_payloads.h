// How the worker's events are written, and its events of fixed shape
// ("model:progress" belongs to the model download).
//
// Records keep their fields in declared order and write 32-bit floats in the
// shortest form that reads back as the same float (612.0, 0.97). Map payloads
// are written with their keys in byte order, nested objects included, and
// their 32-bit floats widened to 64 bits first (0.9700000286102295). A float
// that is not finite is null everywhere. Texts that come from paths or
// outside input are made valid UTF-8 (U+FFFD for what is not).
#ifndef NUVREL_DESKTOP_WORKER_EVENT_PAYLOADS_H_
#define NUVREL_DESKTOP_WORKER_EVENT_PAYLOADS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/event_sink.h"
#include "desktop/worker/job.h"

namespace nuvrel::desktop {

// A 32-bit float of a record: its shortest decimal form, or null.
nlohmann::ordered_json record_float(float value);

// A 32-bit float of a map: widened to 64 bits, or null.
nlohmann::json map_float(float value);

// Hands the event to `app`; a failure to deliver it is ignored.
void deliver_event(EventSink& app, std::string_view name, const nlohmann::ordered_json& payload);

// Emits `map` under `name` with its keys (and those of every nested object)
// in byte order.
void emit_json_event(EventSink& app, std::string_view name, const nlohmann::json& map);

struct DonePayload {
  uint64_t id = 0;
  bool ok = false;
  std::optional<std::string> dest;
  std::vector<uint64_t> pages_rasterized;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  uint64_t ms = 0;
};

struct PreviewPayload {
  uint64_t id = 0;
  uint64_t page = 0;
  std::string path;
  float page_width = 0;
  float page_height = 0;
};

nlohmann::ordered_json done_payload_json(const DonePayload& payload);
nlohmann::ordered_json preview_payload_json(const PreviewPayload& payload);

void emit_redact_done(EventSink& app, const DonePayload& payload);
void emit_redact_preview(EventSink& app, const PreviewPayload& payload);

// Answers a job the worker cannot serve with that job's failure event
// carrying `message`; a reload gets none.
void emit_job_error(EventSink& app, const Job& job, std::string_view message);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_EVENT_PAYLOADS_H_
