/*
 * Builds the running program's shared parts and takes them down again. Settings and folders come
 * first because telemetry and the worker need them; the job channel is then split, its receiver
 * going to the worker thread and its sender into the state, while both sides share one status
 * slot.
 */
#include "desktop/shell/app_setup.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "desktop/services/model_files.h"
#include "desktop/ui/app_config.h"
#include "desktop/worker/engine_worker.h"
#include "platform/executable_path.h"
#include "platform/user_folders.h"
#include "telemetry/analytics_switch.h"

namespace nuvrel::desktop {

RunningApp app_setup(std::shared_ptr<EventSink> app) {
  Settings settings = load_settings();
  std::filesystem::path model_dir = model_folder();
  // An unresolvable folder stands in as the empty path: relative names then
  // resolve against the working folder.
  std::filesystem::path config_dir = platform::app_config_dir().value_or(std::filesystem::path());
  std::string version(app_config::kVersion);

  bool marker = telemetry::analytics_marker_present(platform::executable_path(), config_dir);
  bool enabled = telemetry::analytics_start_rule(settings.analytics, marker, config_dir);
  telemetry::Telemetry handle = telemetry::start_telemetry(config_dir, version, enabled);

  auto [jobs, receiver] = make_job_channel();
  auto status = std::make_shared<StatusSlot>();

  RunningApp running;
  try {
    // The lambda is mutable so that it can move its captures, the receiver among them, on into the
    // worker.
    running.worker = std::thread(
        [app, model_dir, receiver = std::move(receiver), status]() mutable {
          run_engine_worker(std::move(app), std::move(model_dir), std::move(receiver), std::move(status));
        });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    // _Exit need not flush open streams, so the message is flushed by hand.
    std::fflush(stderr);
    std::_Exit(101);
  }
  // The settings are moved away only here, after the analytics choice has been read from them.
  running.state = std::make_shared<AppState>(std::move(jobs), std::move(status), std::move(settings), std::move(handle));
  return running;
}

void app_shutdown(RunningApp& running) {
  if (running.state) {
    telemetry::telemetry_shutdown(running.state->telemetry);
    running.state->jobs.close();
    running.state->detect_cancel.cancel();
    running.state->batch_cancel.cancel();
    // The download and the update checks reach the window and the state:
    // they end here, before either goes.
    running.state->stop_tasks();
  }
  // Joined last, once the channel is closed and the cancel flags are set, since a worker still
  // waiting for jobs would block the join. A thread that was never started or is already joined is
  // skipped.
  if (running.worker.joinable()) running.worker.join();
}

}  // namespace nuvrel::desktop
