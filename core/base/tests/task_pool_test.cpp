#include "core/base/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace nuvrel {
namespace {

TEST(TaskPool, RunsEveryJobOnceWhateverTheNumberOfThreads) {
  // No thread at all runs each job inside submit.
  for (size_t threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(200);
    {
      TaskPool pool(threads);
      EXPECT_EQ(pool.threads(), threads);
      for (auto& r : runs) pool.submit([&r] { r.fetch_add(1); });
      pool.wait_idle();
      for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
      // Jobs still queued when the pool goes are finished, not dropped.
      for (auto& r : runs) {
        pool.submit([&r] {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          r.fetch_add(1);
        });
      }
    }
    for (const auto& r : runs) EXPECT_EQ(r.load(), 2);
  }
}

TEST(TaskPool, AJobMayOwnWhatCannotBeCopied) {
  std::atomic<int> sum = 0;
  {
    TaskPool pool(2);
    for (int i = 1; i <= 10; ++i) {
      pool.submit([&sum, value = std::make_unique<int>(i)] { sum += *value; });
    }
  }
  EXPECT_EQ(sum.load(), 55);
}

}  // namespace
}  // namespace nuvrel
