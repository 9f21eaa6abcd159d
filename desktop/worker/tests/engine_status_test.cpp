/*
 * Checks that a status slot holds one current state, and that set_status both overwrites that
 * record and sends it to the sink as JSON, where an absent message becomes null.
 */
#include "desktop/worker/engine_status.h"

#include <gtest/gtest.h>

#include "desktop/services/tests/desktop_test_support.h"

namespace nuvrel::desktop {
namespace {

TEST(EngineStatus, StartsLoadingWithoutMessage) {
  StatusSlot slot;
  EXPECT_EQ(slot.get(), (EngineStatus{"loading", std::nullopt}));
  EXPECT_EQ(engine_status_json(slot.get()).dump(), R"({"state":"loading","message":null})");
}

TEST(EngineStatus, SetStatusReplacesTheRecordAndEmitsOnEveryCall) {
  testing::RecordingSink sink;
  StatusSlot slot;
  set_status(sink, slot, kStatusWorking, "detecting PII");
  set_status(sink, slot, kStatusReady, std::nullopt);
  // Repeats the previous call exactly: three calls must give three events, so a status equal to
  // the stored one is still sent.
  set_status(sink, slot, kStatusReady, std::nullopt);
  EXPECT_EQ(slot.get(), (EngineStatus{"ready", std::nullopt}));
  auto events = sink.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "redact:status");
  EXPECT_EQ(events[0].payload.dump(), R"({"state":"working","message":"detecting PII"})");
  EXPECT_EQ(events[1].payload.dump(), R"({"state":"ready","message":null})");
  EXPECT_EQ(events[2].payload.dump(), R"({"state":"ready","message":null})");
}

}  // namespace
}  // namespace nuvrel::desktop
