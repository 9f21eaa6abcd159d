// What the document worker takes from its surroundings besides its jobs: a
// clock and the cache folder. The program uses the real ones; tests move the
// clock by hand and keep pictures in a folder of their own.
#ifndef NUVREL_DESKTOP_WORKER_WORKER_ENVIRONMENT_H_
#define NUVREL_DESKTOP_WORKER_WORKER_ENVIRONMENT_H_

#include <chrono>
#include <filesystem>
#include <memory>

#include "desktop/worker/detect_progress.h"
#include "desktop/worker/engine_worker.h"
#include "desktop/worker/page_preview.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {

struct WorkerEnvironment {
  MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
  CacheFolder cache_folder = [] { return platform::app_cache_dir(); };
};

// run_engine_worker with the given surroundings.
void run_engine_worker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
                       SharedStatus status, WorkerEnvironment environment);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_WORKER_ENVIRONMENT_H_
