/*
 * Pins down the text forms of an event: the line written to the queue, the object put into a
 * batch, and the parser that reads queue lines back. The writers are compared with literal text,
 * then writer and parser are run against each other, and last the parser gets handwritten lines
 * that separate what it tolerates from what refuses a whole line. The tests work on strings in
 * memory and share no state.
 */
#include "telemetry/event.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace nuvrel::telemetry {
namespace {

Event full(std::optional<double> d) { return Event{"batch_run", d, "00112233445566ff", 1234}; }

TEST(EventJson, QueueLineInDeclaredOrderBatchInByteOrder) {
  struct Case {
    Event event;
    const char* line;
    const char* batch;
  };
  // NaN and infinity have no JSON number and are written as null, while an absent d leaves the key
  // out. A whole value keeps its fraction: 3.0 is written as 3.0, not 3.
  const Case cases[] = {
      {full(3.0), R"({"e":"batch_run","d":3.0,"s":"00112233445566ff","t":1234})",
       R"({"d":3.0,"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {full(0.1), R"({"e":"batch_run","d":0.1,"s":"00112233445566ff","t":1234})",
       R"({"d":0.1,"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {full(1234.5), R"({"e":"batch_run","d":1234.5,"s":"00112233445566ff","t":1234})",
       R"({"d":1234.5,"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {full(std::numeric_limits<double>::quiet_NaN()), R"({"e":"batch_run","d":null,"s":"00112233445566ff","t":1234})",
       R"({"d":null,"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {full(std::numeric_limits<double>::infinity()), R"({"e":"batch_run","d":null,"s":"00112233445566ff","t":1234})",
       R"({"d":null,"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {full(std::nullopt), R"({"e":"batch_run","s":"00112233445566ff","t":1234})",
       R"({"e":"batch_run","s":"00112233445566ff","t":1234})"},
      {Event{"a\"b\n", std::nullopt, std::nullopt, std::nullopt}, R"({"e":"a\"b\n"})", R"({"e":"a\"b\n"})"},
  };
  for (const auto& c : cases) {
    // Compared as text, because comparing parsed JSON would hide a change in key order.
    EXPECT_EQ(event_queue_line(c.event), c.line);
    EXPECT_EQ(event_batch_json(c.event).dump(), c.batch);
  }
}

TEST(EventJson, WrittenLinesReadBack) {
  // Exact equality shows that the written digits restore the same double. NaN and infinity would
  // not fit here: they are written as null, which reads back as an absent value.
  for (double d : {3.0, 0.1, 1234.5, 1e-7, 123456789.123, 1e300}) {
    auto back = parse_event_line(event_queue_line(full(d)));
    ASSERT_TRUE(back) << d;
    EXPECT_EQ(*back, full(d));
  }
}

TEST(EventLine, TolerantOfWhatTheFormatAllowsStrictOtherwise) {
  struct Case {
    const char* line;
    std::optional<Event> expected;
  };
  const Event name_only{"x", std::nullopt, std::nullopt, std::nullopt};
  // Array elements stand for e, d, s and t in that order; later ones may be missing, but a fifth
  // refuses the line. A t of 18446744073709551616 is 2^64, one too large for 64 unsigned bits.
  const Case cases[] = {
      {R"({"e":"x"})", name_only},
      {R"(  {"e":"x"}  )", name_only},
      {"\t{\"e\":\"x\"}\r", name_only},
      {R"({"e":"x","d":2})", Event{"x", 2.0, std::nullopt, std::nullopt}},
      {R"({"e":"x","d":-2})", Event{"x", -2.0, std::nullopt, std::nullopt}},
      {R"({"e":"x","d":null,"s":null,"t":null})", name_only},
      {R"({"t":7,"s":"ab","e":"x","d":1.5})", Event{"x", 1.5, "ab", 7}},
      {R"({"e":"x","extra":{"deep":[1,2,{"e":5}]},"more":[]})", name_only},
      {R"(["x"])", name_only},
      {R"(["x",null,"ab",7])", Event{"x", std::nullopt, "ab", 7}},
      {R"(["x",2])", Event{"x", 2.0, std::nullopt, std::nullopt}},
      // Invalid lines.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"plain words", std::nullopt},
      {R"({"d":1.0})", std::nullopt},
      {R"({"e":null})", std::nullopt},
      {R"({"e":5})", std::nullopt},
      {R"({"e":"x","d":"1"})", std::nullopt},
      {R"({"e":"x","d":true})", std::nullopt},
      {R"({"e":"x","s":5})", std::nullopt},
      {R"({"e":"x","t":-1})", std::nullopt},
      {R"({"e":"x","t":1.0})", std::nullopt},
      {R"({"e":"x","t":18446744073709551616})", std::nullopt},
      {R"({"e":"x","e":"y"})", std::nullopt},
      {R"({"e":"x","z":1,"z":2})", std::nullopt},
      {R"({"e":"x"} x)", std::nullopt},
      {R"({"e":"x"}{"e":"y"})", std::nullopt},
      {R"({"e":"x")", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["x",null,"ab",7,8])", std::nullopt},
      {R"([null])", std::nullopt},
      {R"(["x",[1]])", std::nullopt},
      {R"("x")", std::nullopt},
      {"{\"e\":\"\xff\"}", std::nullopt},
      {R"({"e":"\ud800"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_event_line(c.line), c.expected) << c.line;
}

TEST(EventLine, DeepNestingIsRefusedOrSkippedWithoutRecursion) {
  std::string deep = R"({"e":"x","z":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The nesting sits under an unknown key, so it is skipped and the event survives; a parser
  // calling itself per level would need 100000 stack frames.
  EXPECT_EQ(parse_event_line(deep), (Event{"x", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(parse_event_line(std::string(100000, '[')));
}

}  // namespace
}  // namespace nuvrel::telemetry
