// The commands through which the page drives the document worker. Each only
// takes a job id, queues one job and answers the id; the work's outcome
// comes later as events.
#ifndef NUVREL_DESKTOP_COMMANDS_DOCUMENT_COMMANDS_H_
#define NUVREL_DESKTOP_COMMANDS_DOCUMENT_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/core_error.h"
#include "core/copy/redacted_copy.h"
#include "desktop/commands/app_state.h"
#include "desktop/worker/engine_status.h"

namespace nuvrel::desktop {

inline constexpr std::string_view kWorkerGone = "worker is not running";
inline constexpr uint32_t kDefaultPreviewWidth = 1400;
inline constexpr float kDefaultDpi = 200.0f;
inline constexpr float kDefaultThreshold = 0.3f;

// `value`, or `fallback` when absent or not a number, limited to [low, high].
float clamp_or_default(std::optional<float> value, float fallback, float low, float high);

EngineStatus get_status(AppState& state);
Result<uint64_t> open_document(AppState& state, std::string path);
void cancel_detect(AppState& state);
Result<uint64_t> request_preview(AppState& state, uint64_t page, std::optional<uint32_t> width);
Result<uint64_t> redact_document(AppState& state, std::vector<Span> spans, std::string dest);
Result<uint64_t> batch_run(AppState& state, std::vector<std::string> paths, std::string out_dir,
                           std::optional<float> threshold);
void batch_cancel(AppState& state);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_DOCUMENT_COMMANDS_H_
