#include "desktop/worker/engine_worker.h"

#include <thread>

#include <gtest/gtest.h>

#include "desktop/services/tests/desktop_test_support.h"

namespace nuvrel::desktop {
namespace {

TEST(EngineWorker, EndsWhenTheChannelCloses) {
  auto sink = std::make_shared<testing::RecordingSink>();
  auto status = std::make_shared<StatusSlot>();
  auto [sender, receiver] = make_job_channel();
  std::thread worker(run_engine_worker, sink, std::filesystem::path("/nonexistent-model-folder"), std::move(receiver),
                     status);
  sender.close();
  worker.join();
  EXPECT_FALSE(sender.send(Job{Job::Preview{1, 0, 1400}}));
}

}  // namespace
}  // namespace nuvrel::desktop
