/*
 * Checks a queue that several senders share and one receiver drains. Values arrive in the order
 * each sender sent them, and receiving blocks until there is a value or no sender is left. The
 * ways to end it differ: releasing the last sender lets queued values through first, while closing
 * drops them at once.
 */
#include "desktop/worker/job_channel.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace nuvrel::desktop {
namespace {

using namespace std::chrono_literals;

// Order holds within one sender only, and the two may interleave freely. The ranges 0 to 99 and
// 100 to 199 tell the senders apart, so each can be checked against its own counter.
TEST(JobChannel, DeliversInSendingOrderFromSeveralSenders) {
  auto [sender, receiver] = make_channel<int>();
  ChannelSender<int> second = sender;
  std::thread other([second]() mutable {
    for (int i = 100; i < 200; ++i) ASSERT_TRUE(second.send(i));
  });
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender.send(i));
  other.join();
  // Both handles must go before the loop below, or receive would wait forever after the last
  // value.
  second.release();
  sender.release();
  int next_low = 0, next_high = 100;
  while (auto value = receiver.receive()) {
    if (*value < 100) EXPECT_EQ(*value, next_low++);
    else EXPECT_EQ(*value, next_high++);
  }
  EXPECT_EQ(next_low, 100);
  EXPECT_EQ(next_high, 200);
}

TEST(JobChannel, ReceiveWaitsForAValueAndEndsWhenEverySenderIsGone) {
  auto [sender, receiver] = make_channel<std::string>();
  auto copy = sender;
  auto waiting = std::async(std::launch::async, [&receiver] { return receiver.receive(); });
  // A timeout here means the receiver is really blocked on the empty queue and did not return
  // early with nothing.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(copy.send("a"));
  EXPECT_EQ(waiting.get(), "a");

  auto ended = std::async(std::launch::async, [&receiver] { return receiver.receive(); });
  sender.release();
  EXPECT_EQ(ended.wait_for(50ms), std::future_status::timeout) << "one sender is still there";
  copy.release();
  EXPECT_EQ(ended.get(), std::nullopt);
}

TEST(JobChannel, ValuesSentBeforeTheLastSenderWentAreStillReceived) {
  auto [sender, receiver] = make_channel<int>();
  ASSERT_TRUE(sender.send(1));
  ASSERT_TRUE(sender.send(2));
  sender.release();
  EXPECT_EQ(receiver.receive(), 1);
  EXPECT_EQ(receiver.receive(), 2);
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(JobChannel, SendFailsOnceTheReceiverIsGoneAndDropsTheValue) {
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
  auto queued = std::make_shared<int>(1);
  ASSERT_TRUE(sender.send(queued));
  { auto gone = std::move(receiver); }
  EXPECT_EQ(queued.use_count(), 1) << "the receiver releases what it never took";
  auto refused = std::make_shared<int>(2);
  // A refused value must not be kept: the count of 1 below shows that the test holds the only
  // reference left.
  EXPECT_FALSE(sender.send(refused));
  EXPECT_EQ(refused.use_count(), 1);
  EXPECT_FALSE(ChannelSender<int>().send(3)) << "an unconnected sender";
}

TEST(JobChannel, CloseEndsTheReceiverAtOnceAndDropsWhatWasQueued) {
  auto [sender, receiver] = make_channel<int>();
  auto elsewhere = sender;  // a copy that the shutdown path does not know
  ASSERT_TRUE(sender.send(1));
  // Closing acts on the shared channel, not just on this handle. The queued 1 is never delivered,
  // and the other copy can no longer send.
  sender.close();
  EXPECT_EQ(receiver.receive(), std::nullopt);
  EXPECT_FALSE(elsewhere.send(2));
}

TEST(JobChannel, CarriesEveryKindOfJobInItsVariantOrder) {
  auto [sender, receiver] = make_job_channel();
  ASSERT_TRUE(sender.send(Job{Job::Reload{"/models"}}));
  ASSERT_TRUE(sender.send(Job{Job::Open{"/a.txt", {"term"}, std::make_shared<std::atomic<bool>>(false), 1}}));
  ASSERT_TRUE(sender.send(Job{Job::Preview{2, 0, 1400}}));
  ASSERT_TRUE(sender.send(Job{Job::Redact{{{0, 4}}, "/b.txt", 3, 200.0f, true}}));
  ASSERT_TRUE(sender.send(Job{Job::Batch{{"/c.txt"}, "/out", {}, nullptr, 4, 0.5f, 150.0f, false}}));
  sender.release();
  // The index is the position of the job's type in the variant: Reload is 0, Open 1, Preview 2,
  // Redact 3 and Batch 4. Reordering the types would break this.
  for (size_t index = 0; index < 5; ++index) {
    auto job = receiver.receive();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->variant.index(), index);
  }
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

}  // namespace
}  // namespace nuvrel::desktop
