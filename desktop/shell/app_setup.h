// The set-up step: run once on the window's thread after the window exists
// and before the page is served. Loads the settings, decides and starts
// telemetry, starts the document worker and makes the shared state.
#ifndef NUVREL_DESKTOP_SHELL_APP_SETUP_H_
#define NUVREL_DESKTOP_SHELL_APP_SETUP_H_

#include <memory>
#include <thread>

#include "desktop/commands/app_state.h"
#include "desktop/services/event_sink.h"

namespace nuvrel::desktop {

struct RunningApp {
  std::shared_ptr<AppState> state;
  // The document worker; joined at exit after its channel is closed.
  std::thread worker;
};

// Never fails, except when the worker thread cannot be created: then it
// writes "failed to spawn thread: ..." and ends the process.
RunningApp app_setup(std::shared_ptr<EventSink> app);

// The exit path: tells telemetry to finish (400 ms of grace), then stops the
// worker: closes its channel, sets every cancel flag, stops and joins the
// background tasks (download, update checks), and joins the worker.
void app_shutdown(RunningApp& running);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_APP_SETUP_H_
