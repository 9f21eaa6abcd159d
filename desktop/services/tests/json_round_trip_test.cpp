#include "desktop/services/json_round_trip.h"

#include <gtest/gtest.h>

namespace nuvrel::desktop {
namespace {

TEST(JsonRoundTrip, FindsEveryValueThatWouldChange) {
  struct Case {
    std::string text;
    std::optional<std::string> loss;
  };
  const std::string deep = std::string(kRoundTripDepthLimit, '[') + std::string(kRoundTripDepthLimit, ']');
  const std::string too_deep = "[" + deep + "]";
  const Case cases[] = {
      // Same values, other text: written back as they are.
      {R"({"a": 1.50, "b": 15e-1, "c": 1E+2, "d": 0.1, "e": -0.0, "f": 0e7})", std::nullopt},
      {R"({"max": 18446744073709551615, "min": -9223372036854775808, "big": 9007199254740993})", std::nullopt},
      {R"({"s": "\u00e9\n", "t": true, "n": null, "list": [1, [2, {"x": 1}]]})", std::nullopt},
      {R"({"a": {"k": 1}, "b": {"k": 2}})", std::nullopt},
      {deep, std::nullopt},
      // Values the parsed form holds only approximately.
      {R"({"n": 12345678901234567890123})", "the number 12345678901234567890123 would change"},
      {R"({"n": 18446744073709551616})", "the number 18446744073709551616 would change"},
      {R"({"n": 0.12345678901234567890})", "the number 0.12345678901234567890 would change"},
      {R"({"n": 9007199254740993.0})", "the number 9007199254740993.0 would change"},
      {R"([1e-400])", "the number 1e-400 would change"},
      {R"({"n": [1, 2e-99999999999999999999]})", "the number 2e-99999999999999999999 would change"},
      // The reader keeps one of two values of a key.
      {R"({"a": 1, "b": 2, "a": 3})", "the key \"a\" is given twice"},
      {R"({"outer": {"k": 1, "k": 1}})", "the key \"k\" is given twice"},
      {too_deep, "it is nested deeper than 512 levels"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_round_trip_loss(c.text), c.loss) << c.text.substr(0, 80);
  // Not JSON to the reader (a number beyond the double range included): the
  // reader's own message.
  for (const char* text : {R"({"a": })", "[1e400]"}) {
    auto loss = json_round_trip_loss(text);
    ASSERT_TRUE(loss) << text;
    EXPECT_TRUE(loss->starts_with("[json.exception.")) << *loss;
  }
}

}  // namespace
}  // namespace nuvrel::desktop
