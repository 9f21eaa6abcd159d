#include "desktop/shell/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nuvrel::desktop {
namespace {

// Work handed over by another thread runs on the thread of the main loop, in
// the order it was handed over, also when no loop was running yet (the worker
// reports its first status before the window's loop starts).
TEST(RunOnMainThread, WorkFromAnotherThreadWaitsForTheLoop) {
  std::vector<std::thread::id> ran_on;
  std::vector<int> order;
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) {
      run_on_main_thread([&, i] {
        ran_on.push_back(std::this_thread::get_id());
        order.push_back(i);
      });
    }
  });
  other.join();
  EXPECT_TRUE(ran_on.empty());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(ran_on.size(), 3u);
  for (auto id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RunOnMainThread, WorkOnTheLoopsOwnThreadRunsAtOnce) {
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  bool ran = false;
  run_on_main_thread([&] { ran = true; });
  EXPECT_TRUE(ran);
  g_main_context_release(context);
}

}  // namespace
}  // namespace nuvrel::desktop
