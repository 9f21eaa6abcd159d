// What the telemetry reads back from its own files, which anything on the
// machine may have damaged: the queue, one line of it, the installation id
// and the pending crash report. What
// is read must be written back as a text that reads the same.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "telemetry/crash_report.h"
#include "telemetry/event.h"
#include "telemetry/flat_json.h"
#include "telemetry/telemetry_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = nuvrel::fuzz;
  namespace telemetry = nuvrel::telemetry;
  const std::string_view text = fuzz::as_text(data, size);
  (void)telemetry::parse_flat_json(text);
  (void)telemetry::parse_queue_text(text);
  (void)telemetry::parse_queue_text(text, 3);
  if (auto id = telemetry::parse_install_id(text); id && id->empty()) fuzz::fail("an empty installation id was taken");

  if (auto event = telemetry::parse_event_line(text)) {
    const std::string line = telemetry::event_queue_line(*event);
    auto again = telemetry::parse_event_line(line);
    telemetry::Event expected = *event;
    // A duration that is not a finite number is written as null.
    if (expected.d && !std::isfinite(*expected.d)) expected.d.reset();
    if (!again || !(*again == expected)) fuzz::fail("a queue line does not read back as written: " + line);
    (void)telemetry::event_batch_json(*event).dump();
  }
  if (auto report = telemetry::parse_crash_report(text)) {
    const std::string json = telemetry::crash_report_json(*report);
    auto again = telemetry::parse_crash_report(json);
    if (!again || again->message != report->message || again->location != report->location ||
        again->thread != report->thread || again->backtrace != report->backtrace) {
      fuzz::fail("a crash report does not read back as written: " + json);
    }
  }
  (void)telemetry::scrub_user_paths(text);
  (void)telemetry::cut_at_char_boundary(text, size / 2);
  return 0;
}
