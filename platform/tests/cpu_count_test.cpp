#include "platform/cpu_count.h"

#include <sched.h>

#include <gtest/gtest.h>

namespace nuvrel::platform {
namespace {

TEST(AvailableCpuCount, FollowsTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
  EXPECT_EQ(available_cpu_count(), static_cast<unsigned>(CPU_COUNT(&original)));

  // Narrowed to one processor (as `taskset -c N` would), the count follows.
  int first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const unsigned narrowed = available_cpu_count();
  ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace nuvrel::platform
