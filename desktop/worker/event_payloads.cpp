/*
 * Turns the worker's results into JSON and hands them to the event sink. Records are built
 * directly as insertion-ordered JSON and go straight to deliver_event; maps are built as plain
 * JSON and pass through emit_json_event, which makes an ordered copy first. Both ways end in
 * deliver_event, where an exception from the sink stops. emit_job_error picks the failure event
 * from the kind of job and uses the same two ways.
 */
#include "desktop/worker/event_payloads.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "desktop/services/json_values.h"

namespace nuvrel::desktop {
namespace {

// nlohmann::json keeps object members in a std::map, so they come out in
// byte order; the sink takes the insertion-ordered kind.
nlohmann::ordered_json ordered_copy(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // The source is walked in key order and each member is appended, so sorting reaches every
    // level: {"b":1,"a":{"d":2,"c":3}} comes out as {"a":{"c":3,"d":2},"b":1}.
    for (const auto& [key, member] : value.items()) object[key] = ordered_copy(member);
    return object;
  }
  if (value.is_array()) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& element : value) array.push_back(ordered_copy(element));
    return array;
  }
  // The three number kinds stay apart: an unsigned value above the signed 64-bit maximum would
  // turn negative if read as int64_t.
  switch (value.type()) {
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return value.get<bool>();
    case nlohmann::json::value_t::number_unsigned: return value.get<uint64_t>();
    case nlohmann::json::value_t::number_integer: return value.get<int64_t>();
    case nlohmann::json::value_t::number_float: return value.get<double>();
    default: return nullptr;
  }
}

}  // namespace

// For 0.97f the text is "0.97" and strtod gives the double nearest to it, which prints as 0.97; a
// plain cast would carry the float's rounding error into the output.
nlohmann::ordered_json record_float(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The float's shortest digits read as a double print as those digits again.
  return std::strtod(fmt::format("{}", value).c_str(), nullptr);
}

nlohmann::json map_float(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

void deliver_event(EventSink& app, std::string_view name, const nlohmann::ordered_json& payload) {
  try {
    app.emit_json_event(name, payload);
  } catch (...) {
    // An event that cannot be written or handed over is lost, never the job.
  }
}

void emit_json_event(EventSink& app, std::string_view name, const nlohmann::json& map) {
  deliver_event(app, name, ordered_copy(map));
}

nlohmann::ordered_json done_payload_json(const DonePayload& payload) {
  // The order of these assignments is the order of the fields in the output.
  nlohmann::ordered_json json;
  json["id"] = payload.id;
  json["ok"] = payload.ok;
  json["dest"] = json_or_null(payload.dest);
  json["pagesRasterized"] = payload.pages_rasterized;
  json["warnings"] = payload.warnings;
  json["error"] = json_or_null(payload.error);
  json["ms"] = payload.ms;
  return json;
}

nlohmann::ordered_json preview_payload_json(const PreviewPayload& payload) {
  nlohmann::ordered_json json;
  json["id"] = payload.id;
  json["page"] = payload.page;
  json["path"] = payload.path;
  json["pageWidth"] = record_float(payload.page_width);
  json["pageHeight"] = record_float(payload.page_height);
  return json;
}

void emit_redact_done(EventSink& app, const DonePayload& payload) {
  deliver_event(app, "redact:done", done_payload_json(payload));
}

void emit_redact_preview(EventSink& app, const PreviewPayload& payload) {
  deliver_event(app, "redact:preview", preview_payload_json(payload));
}

void emit_job_error(EventSink& app, const Job& job, std::string_view message) {
  // By default nlohmann::json throws when it writes a string that is not valid UTF-8, and the
  // event would then be lost.
  const std::string text = utf8_lossy(message);
  // A Reload matches no branch and ends silently. So would a new kind of job: the chain has no
  // final else, and the compiler would not complain.
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, Job::Open>) {
          emit_json_event(app, "redact:opened-error", {{"id", variant.id}, {"message", text}});
        } else if constexpr (std::is_same_v<V, Job::Preview>) {
          emit_json_event(app, "redact:preview-error", {{"id", variant.id}, {"message", text}, {"page", variant.page}});
        } else if constexpr (std::is_same_v<V, Job::Redact>) {
          // The other fields keep their defaults, so the event says ok false, dest null, no pages
          // and ms 0.
          DonePayload done;
          done.id = variant.id;
          done.error = text;
          emit_redact_done(app, done);
        } else if constexpr (std::is_same_v<V, Job::Batch>) {
          emit_json_event(app, "redact:batch-done",
                          {{"done", 0}, {"error", text}, {"id", variant.id}, {"total", 0}});
        }
      },
      job.variant);
}

}  // namespace nuvrel::desktop
