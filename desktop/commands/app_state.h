// The desktop program's shared state: made once by the set-up step and
// reached by every command, the model download and the exit path.
#ifndef NUVREL_DESKTOP_COMMANDS_APP_STATE_H_
#define NUVREL_DESKTOP_COMMANDS_APP_STATE_H_

#include <atomic>
#include <cstdint>
#include <mutex>

#include "desktop/services/cancel_slot.h"
#include "desktop/services/guarded_value.h"
#include "desktop/services/settings.h"
#include "desktop/services/task_group.h"
#include "desktop/worker/engine_status.h"
#include "desktop/worker/job_channel.h"
#include "telemetry/telemetry.h"

namespace nuvrel::desktop {

// The in-memory settings: read by the document commands, replaced whole by
// set_settings. The lock is held only for a copy or a swap.
using SettingsSlot = GuardedValue<Settings>;

// No command holds two of its locks at once; the worker takes only the
// status lock.
struct AppState {
  JobSender jobs;
  SharedStatus status;
  SettingsSlot settings;
  // Every open, preview, redact and batch job takes the current value as its
  // id and adds 1 in one step, so ids start at 1.
  std::atomic<uint64_t> next_id{1};
  CancelSlot detect_cancel;
  CancelSlot download_cancel;
  CancelSlot batch_cancel;
  telemetry::Telemetry telemetry;
  // The model download and the update checks; stopped before the state goes.
  TaskGroup tasks;

  AppState(JobSender jobs_in, SharedStatus status_in, Settings settings_in, telemetry::Telemetry telemetry_in)
      : jobs(std::move(jobs_in)),
        status(std::move(status_in)),
        settings(std::move(settings_in)),
        telemetry(std::move(telemetry_in)) {}

  ~AppState() { stop_tasks(); }

  uint64_t take_job_id() { return next_id.fetch_add(1); }

  // Cancels the download and waits for every background task to end.
  void stop_tasks() {
    download_cancel.cancel();
    tasks.stop_and_join();
  }
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_APP_STATE_H_
