/*
 * Runs a two-slot pool from two threads to show that take() blocks once the limit is out, that
 * give_back() wakes the waiter with the very raster returned, buffer included, and that a limit of
 * zero acts as one.
 */
#include "core/copy/picture_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nuvrel {
namespace {

TEST(PictureSlots, HandsOutAtMostTheLimitAndReusesWhatComesBack) {
  PictureSlots slots(2);
  RgbxRaster first = slots.take();
  RgbxRaster second = slots.take();
  first.pixels.reset(new uint8_t[64]);
  first.capacity = 64;
  const uint8_t* memory = first.pixels.get();

  // A third picture waits until one is given back, and is that one.
  std::atomic<bool> taken = false;
  RgbxRaster third;
  std::thread taker([&] {
    third = slots.take();
    taken = true;
  });
  // Gives the taker time to reach take(); without the pause the next check could pass merely
  // because the thread had not started.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken.load());
  slots.give_back(std::move(first));
  taker.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(third.pixels.get(), memory);
  EXPECT_EQ(third.capacity, 64u);
}

TEST(PictureSlots, ALimitOfZeroStillAllowsOnePicture) {
  PictureSlots slots(0);
  RgbxRaster only = slots.take();
  slots.give_back(std::move(only));
  RgbxRaster again = slots.take();
  EXPECT_EQ(again.pixels, nullptr);
}

}  // namespace
}  // namespace nuvrel
