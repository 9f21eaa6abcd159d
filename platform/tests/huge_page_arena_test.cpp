#include "platform/huge_page_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace nuvrel::platform {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

bool overlap(const void* a, size_t a_bytes, const void* b, size_t b_bytes) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x < y + b_bytes && y < x + a_bytes;
}

TEST(HugePageArena, GivesAlignedSeparateBuffersAndReusesThem) {
  HugePageArena arena;
  const size_t sizes[] = {1, kMiB + 1, 3 * kMiB, HugePageArena::kGrain, 7 * kMiB - 5};
  std::vector<void*> taken;
  for (size_t size : sizes) {
    void* p = arena.take(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % HugePageArena::kGrain, 0u);
    std::memset(p, 0xab, size);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_FALSE(overlap(p, size, taken[i], sizes[i]));
    taken.push_back(p);
  }
  EXPECT_EQ(arena.figures().regions, 1u);
  for (void* p : taken) EXPECT_TRUE(arena.give_back(p));
  EXPECT_EQ(arena.figures().given_out, 0u);

  // Everything given back joins up again: a buffer as large as all of them
  // together fits in the same region, and nothing new is mapped.
  const size_t mapped = arena.figures().mapped;
  void* whole = arena.take(20 * kMiB);
  ASSERT_NE(whole, nullptr);
  std::memset(whole, 1, 20 * kMiB);
  EXPECT_EQ(arena.figures().mapped, mapped);
  EXPECT_EQ(arena.figures().regions, 1u);
  EXPECT_TRUE(arena.give_back(whole));
}

TEST(HugePageArena, RefusesPointersItDidNotGive) {
  HugePageArena arena;
  int local = 0;
  EXPECT_FALSE(arena.give_back(&local));
  EXPECT_FALSE(arena.give_back(nullptr));
  void* p = arena.take(2 * kMiB);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(arena.give_back(static_cast<char*>(p) + HugePageArena::kGrain));  // inside, not a start
  EXPECT_TRUE(arena.give_back(p));
  EXPECT_FALSE(arena.give_back(p));  // already given back
  EXPECT_EQ(arena.take(SIZE_MAX), nullptr);
}

TEST(HugePageArena, GrowsByNewRegionsAndNeverJoinsAcrossThem) {
  HugePageArena arena;
  void* first = arena.take(kMiB);
  ASSERT_NE(first, nullptr);
  const size_t region = arena.figures().mapped;
  // The rest of the first region cannot hold this one, so it gets a region
  // of its own.
  void* second = arena.take(region);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(arena.figures().regions, 2u);
  EXPECT_FALSE(overlap(first, kMiB, second, region));
  EXPECT_TRUE(arena.give_back(first));
  EXPECT_TRUE(arena.give_back(second));
  // Had the two regions been joined where they happen to meet, this would
  // be carved across both.
  void* both = arena.take(arena.figures().mapped);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(arena.figures().regions, 3u);
  EXPECT_TRUE(arena.give_back(both));
}

TEST(HugePageArena, ServesThreadsAtOnce) {
  HugePageArena arena;
  constexpr int kThreads = 6;
  std::vector<int> failures(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&arena, &failures, t] {
        for (int round = 0; round < 50; ++round) {
          const size_t size = (1 + (round + t) % 5) * kMiB;
          auto* p = static_cast<unsigned char*>(arena.take(size));
          if (p == nullptr) {
            ++failures[t];
            continue;
          }
          std::memset(p, t, size);
          std::this_thread::yield();
          // Another thread writing into this buffer would show here.
          for (size_t i = 0; i < size; i += 4096) {
            if (p[i] != t) ++failures[t];
          }
          if (!arena.give_back(p)) ++failures[t];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(arena.figures().given_out, 0u);
}

}  // namespace
}  // namespace nuvrel::platform
