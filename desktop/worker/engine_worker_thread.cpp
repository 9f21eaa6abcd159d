/*
 * Owns the worker thread and the sending end of its job channel, from the start in the constructor
 * to the join in shutdown.
 */
#include "desktop/worker/engine_worker_thread.h"

#include <utility>

namespace nuvrel::desktop {

EngineWorkerThread::EngineWorkerThread(std::shared_ptr<EventSink> app, std::filesystem::path model_dir,
                                       SharedStatus status, WorkerEnvironment environment) {
  auto [sender, receiver] = make_job_channel();
  sender_ = std::move(sender);
  thread_ = std::thread([app = std::move(app), model_dir = std::move(model_dir), receiver = std::move(receiver),
                         status = std::move(status), environment = std::move(environment)]() mutable {
    run_engine_worker(std::move(app), std::move(model_dir), std::move(receiver), std::move(status),
                      std::move(environment));
  });
}

EngineWorkerThread::~EngineWorkerThread() { shutdown(); }

void EngineWorkerThread::shutdown(std::initializer_list<CancelSlot*> cancels) {
  // Closing and cancelling must precede the join, which would otherwise wait for a worker still
  // waiting for jobs.
  sender_.close();
  for (CancelSlot* slot : cancels) {
    if (slot != nullptr) slot->cancel();
  }
  // After an explicit shutdown the destructor's call finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace nuvrel::desktop
