#include "core/base/utf8.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;
  size_t prefix;  // bytes before the first ill-formed sequence
};

TEST(Utf8Test, ValidationAndLossyConversion) {
  const Utf8Case cases[] = {
      {"", true, "", 0},
      {"plain", true, "plain", 5},
      {"\xEF\xBB\xBFhi", true, "\xEF\xBB\xBFhi", 5},                  // byte-order mark is a character
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", 4},              // 4-byte emoji
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b", 1},                   // stray byte
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 0},             // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0},  // > U+10FFFF
      {"\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 0},             // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.prefix) << c.bytes;
  }
}

TEST(Utf8Test, CharBoundaries) {
  const std::string s = "a\xC3\xA9z";  // a é z
  EXPECT_TRUE(is_char_boundary(s, 0));
  EXPECT_TRUE(is_char_boundary(s, 1));
  EXPECT_FALSE(is_char_boundary(s, 2));
  EXPECT_TRUE(is_char_boundary(s, 3));
  EXPECT_TRUE(is_char_boundary(s, 4));
  EXPECT_FALSE(is_char_boundary(s, 5));
}

}  // namespace
}  // namespace nuvrel
