// Fetching the missing model files into the per-user model folder: one file
// after the other, resuming a partial file with a range request, reporting
// progress, stoppable at any time, and finally having the document worker
// load the models again.
//
// Events: "model:progress" {"received", "total"}, "model:done" {} and
// "model:error" {"message"}.
#ifndef NUVREL_DESKTOP_SERVICES_MODEL_DOWNLOAD_H_
#define NUVREL_DESKTOP_SERVICES_MODEL_DOWNLOAD_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/base/core_error.h"
#include "desktop/services/cancel_slot.h"
#include "desktop/services/event_sink.h"
#include "desktop/services/http_client.h"
#include "desktop/services/model_files.h"
#include "desktop/services/task_group.h"

namespace nuvrel::desktop {

// Where the model files are served: the base, a slash and the file name.
inline constexpr std::string_view kModelDownloadBase = "https://downloads.marlowick.com/models/nuvrel";

struct ModelDownloadOptions {
  std::string base_url = std::string(kModelDownloadBase);
  HttpOptions http;
  std::span<const ModelFile> files = MODEL_FILES;
};

// What the download reaches of the running program.
struct ModelDownloadServices {
  EventSink* events = nullptr;
  // The download slot: filled while a download task runs.
  CancelSlot* slot = nullptr;
  // Sends the document worker its reload job with the model folder; does
  // nothing when the worker has ended.
  std::function<void(const std::filesystem::path&)> send_reload;
  // Records the usage event "model_download".
  std::function<void()> record_usage_event;
  ModelDownloadOptions options;
};

// The command: fails with "a download is already in progress" while a task
// runs; otherwise fills the slot, records the usage event, starts the task in
// `tasks` and returns at once. The task stops at its slot's cancel flag, so
// whoever stops `tasks` cancels the slot first.
Result<void> download_model(std::shared_ptr<const ModelDownloadServices> services, TaskGroup& tasks);

// The command: asks a running download to stop; nothing when none runs.
void cancel_download(CancelSlot& slot);

// The task itself, run to its end on the calling thread; its outcome is the
// events. It empties the slot before the last event.
void model_download_task(const ModelDownloadServices& services, const CancelFlag& cancel);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_MODEL_DOWNLOAD_H_
