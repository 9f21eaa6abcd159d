/*
 * Checks that the processor count shrinks with the affinity mask and grows back.
 */
#include "platform/cpu_count.h"

#include <gtest/gtest.h>

#include "platform/tests/one_cpu.h"

namespace nuvrel::platform {
namespace {

TEST(AvailableCpuCount, FollowsTheAffinityMask) {
  unsigned narrowed = 0;
  int before = 0;
  {
    // Both figures are copied out because the pin lasts only for this block.
    const testing::OnOneCpu one;
    ASSERT_TRUE(one.pinned());
    narrowed = available_cpu_count();
    before = one.processors_before();
  }
  EXPECT_EQ(narrowed, 1u);
  EXPECT_EQ(available_cpu_count(), static_cast<unsigned>(before));
}

}  // namespace
}  // namespace nuvrel::platform
