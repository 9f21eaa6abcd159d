#include "desktop/worker/engine_worker.h"

#include <utility>

namespace nuvrel::desktop {

void run_engine_worker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
                       SharedStatus status) {
  set_status(*app, *status, kStatusLoading, std::nullopt);
  (void)model_dir;
  while (auto job = jobs.receive()) {
  }
}

}  // namespace nuvrel::desktop
