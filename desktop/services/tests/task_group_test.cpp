#include "desktop/services/task_group.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace nuvrel::desktop {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, StopWaitsForEveryTaskAndRefusesLaterOnes) {
  TaskGroup tasks;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tasks.start([&](const std::atomic<bool>& stop) {
      while (!stop) std::this_thread::sleep_for(1ms);
      ++ended;
    }));
  }
  ASSERT_TRUE(tasks.start([&](const std::atomic<bool>&) { throw std::runtime_error("a task that throws"); }));
  tasks.stop_and_join();
  EXPECT_EQ(ended, 3) << "every task has ended when stop returns";
  auto late = tasks.start([](const std::atomic<bool>&) {});
  ASSERT_FALSE(late);
  EXPECT_EQ(error_text(late.error()), "the program is closing");
}

// The state that holds the group may be let go last by one of its own tasks
// (a download that ends after the window closed): the group then goes on
// that task's thread, which must not wait for itself.
TEST(TaskGroup, ATaskMayHoldTheLastReferenceToItsGroup) {
  auto group = std::make_shared<TaskGroup>();
  std::weak_ptr<TaskGroup> watch = group;
  std::atomic<bool> release{false};
  ASSERT_TRUE(group->start([owner = group, &release](const std::atomic<bool>&) {
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  group.reset();
  release = true;
  for (int i = 0; i < 2000 && !watch.expired(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace nuvrel::desktop
