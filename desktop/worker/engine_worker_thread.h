// The document worker's thread, owned so that it ends before the process
// does: at exit the channel closes, every cancel flag is set and the thread
// is joined before statics are torn down (a worker still running in static
// destruction can crash the exit).
#ifndef NUVREL_DESKTOP_WORKER_ENGINE_WORKER_THREAD_H_
#define NUVREL_DESKTOP_WORKER_ENGINE_WORKER_THREAD_H_

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <thread>

#include "desktop/services/cancel_slot.h"
#include "desktop/worker/engine_worker.h"
#include "desktop/worker/worker_environment.h"

namespace nuvrel::desktop {

class EngineWorkerThread {
 public:
  // Makes the job channel and starts run_engine_worker on a new thread.
  EngineWorkerThread(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, SharedStatus status,
                     WorkerEnvironment environment = {});
  EngineWorkerThread(const EngineWorkerThread&) = delete;
  EngineWorkerThread& operator=(const EngineWorkerThread&) = delete;
  // Shuts down (without cancel slots) when that was not done.
  ~EngineWorkerThread();

  // A sending end for the commands and the model download.
  JobSender sender() const { return sender_; }

  // Closes the channel for every sender (jobs not yet taken are dropped),
  // sets the flag of each slot so that a running detection or batch stops
  // early, and waits for the worker to end. Later calls do nothing.
  void shutdown(std::initializer_list<CancelSlot*> cancels = {});

 private:
  JobSender sender_;
  std::thread thread_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_ENGINE_WORKER_THREAD_H_
