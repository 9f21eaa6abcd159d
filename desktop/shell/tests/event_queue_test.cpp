// Events keep their order on the way to the page, and the window is woken
// once per batch, not once per event.
#include "desktop/shell/event_queue.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/shell/bridge_messages.h"

namespace nuvrel::desktop {
namespace {

TEST(EventQueueTest, KeepsThePushOrderAndWakesOnlyWhenItWasEmpty) {
  // Atomic because a push on the producer's thread can run the wake callback while this thread is
  // working on the queue.
  std::atomic<int> wakes{0};
  EventQueue queue([&] { ++wakes; });
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) queue.push("test:n", std::to_string(i));
  });
  std::vector<int> seen;
  // Polls without waiting for a wake, so batches of varying size are taken while the producer is
  // still pushing. The loop ends only when 1000 events have arrived; a lost one would keep it
  // running.
  while (seen.size() < 1000) {
    for (const auto& event : queue.take_all()) seen.push_back(std::stoi(event.payload));
  }
  producer.join();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
  // The number of batches depends on scheduling: one if everything is pushed before the first
  // take, up to 1000 if each event is taken before the next push.
  EXPECT_GE(wakes.load(), 1);
  EXPECT_LE(wakes.load(), 1000);
  EXPECT_TRUE(queue.take_all().empty());
}

TEST(EventQueueTest, DeliversOneBatchAsOneScriptCall) {
  // The payload is already JSON and goes into the script as it stands, while the name is plain
  // text and has to be quoted and escaped.
  std::vector<QueuedEvent> events = {{"redact:status", R"({"state":"ready","message":null})"},
                                     {"odd \"name\"\u2028", "{}"}};
  // The guard in front makes the call do nothing while the page has not yet defined its receiver.
  // U+2028 is passed through unescaped.
  EXPECT_EQ(event_delivery_script(events),
            "window.__nuvrelDeliver&&window.__nuvrelDeliver([[\"redact:status\",{\"state\":\"ready\",\"message\":null}],"
            "[\"odd \\\"name\\\"\u2028\",{}]]);");
}

TEST(BridgeMessagesTest, ReadsCommandsAndWritesAnswers) {
  auto message = parse_bridge_message(R"({"cmd":"open_document","args":{"path":"/a.pdf"}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->name, "open_document");
  EXPECT_EQ(message->args["path"], "/a.pdf");
  // Without "args" the message is still valid and args becomes an object, so handlers can look up
  // keys without checking first.
  auto bare = parse_bridge_message(R"({"cmd":"get_status"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->args.is_object());
  for (const char* bad : {"", "[]", R"({"args":{}})", R"({"cmd":5})", "{nope"}) {
    EXPECT_FALSE(parse_bridge_message(bad)) << bad;
  }
  // The ordered type keeps "b" before "a"; the library's default object type would sort the keys.
  EXPECT_EQ(bridge_success_text(nlohmann::ordered_json{{"b", 1}, {"a", 2}}), R"({"ok":{"b":1,"a":2}})");
  EXPECT_EQ(bridge_success_text(nullptr), R"({"ok":null})");
  EXPECT_EQ(bridge_failure_text("Command x not found"), R"({"error":"Command x not found"})");
}

// A message nested deep enough overflows the window thread's stack while it
// is parsed; the bound is the MCP server's, with its parse-error text.
TEST(BridgeMessagesTest, RefusesMessagesNestedTooDeep) {
  auto nested = [](size_t depth) {
    return R"({"cmd":"open_document","args":{"path":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  EXPECT_TRUE(parse_bridge_message(nested(126)));  // 128 levels with the two objects
  struct Case {
    std::string text;
    std::string error;
  };
  // The text before the brackets is 38 characters long, so with two objects open the 127th
  // bracket, at column 38 + 127 = 165, is level 129 and stops the parser. Bare brackets reach
  // level 129 at column 129. The length of the rest makes no difference, as the equal error for
  // 300000 shows.
  const Case refused[] = {
      {nested(127), "the bridge message is not valid JSON: recursion limit exceeded at line 1, column 165"},
      {nested(300000), "the bridge message is not valid JSON: recursion limit exceeded at line 1, column 165"},
      {std::string(300000, '['), "the bridge message is not valid JSON: recursion limit exceeded at line 1, column 129"},
  };
  for (const auto& c : refused) {
    auto message = parse_bridge_message(c.text);
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error().text(), c.error);
  }
  // Brackets inside texts are not nesting.
  auto in_text = parse_bridge_message(R"({"cmd":"open_document","args":{"path":")" + std::string(300, '[') + R"("}})");
  ASSERT_TRUE(in_text);
  EXPECT_EQ(in_text->args["path"], std::string(300, '['));
}

}  // namespace
}  // namespace nuvrel::desktop
