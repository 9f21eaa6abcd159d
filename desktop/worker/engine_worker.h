// The document worker: the one thread that loads the engines, opens
// documents, detects, renders pages and writes redacted copies.
#ifndef NUVREL_DESKTOP_WORKER_ENGINE_WORKER_H_
#define NUVREL_DESKTOP_WORKER_ENGINE_WORKER_H_

#include <filesystem>
#include <memory>

#include "desktop/services/event_sink.h"
#include "desktop/worker/engine_status.h"
#include "desktop/worker/job_channel.h"

namespace nuvrel::desktop {

// The worker's whole life: loads the engines from `model_dir`, then serves
// the jobs of `jobs` strictly in arrival order, reporting every result as an
// event through `app` and its state through `status`. No job's failure ends
// it; it returns only when the channel is closed or every sender is gone.
//
// Run it on a thread of its own and join that thread at shutdown, after
// closing the channel and setting every cancel flag, and before the process
// tears down its statics: a worker still running then can crash at exit.
void run_engine_worker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
                       SharedStatus status);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_ENGINE_WORKER_H_
