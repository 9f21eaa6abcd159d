/*
 * Checks the UTF-16 helpers by table: how the byte order is told, that conversion there and back
 * gives the same text, and that ill-formed input yields no value.
 */
#include "core/base/utf16.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(Utf16Test, ByteOrderAndRoundTrips) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Utf16Order> order;
  } orders[] = {
      {"little-endian mark", "\xFF\xFE<\0", Utf16Order::kLittleEndian},
      {"big-endian mark", "\xFE\xFF\0<", Utf16Order::kBigEndian},
      {"XML without a mark", std::string("<\0?\0", 4), Utf16Order::kLittleEndian},
      {"XML without a mark, big-endian", std::string("\0<\0?", 4), Utf16Order::kBigEndian},
      {"UTF-8 XML", "<?xml", std::nullopt},
      {"one byte", "<", std::nullopt},
  };
  // The two XML rows give their length because a plain literal would end at its first zero byte.
  for (const Case& c : orders) EXPECT_EQ(utf16_order(c.bytes), c.order) << c.name;

  // A mark, ASCII, a letter beyond ASCII and one beyond the first plane.
  const std::string text = "\xEF\xBB\xBF" "a\xC3\xA9\xF0\x9F\x98\x80";
  // U+1F600 becomes the pair D83D DE00, stored low byte first as 3D D8 00 DE.
  EXPECT_EQ(utf8_to_utf16(text, Utf16Order::kLittleEndian), std::string("\xFF\xFE" "a\0\xE9\0=\xD8\0\xDE", 10));
  for (const Utf16Order order : {Utf16Order::kLittleEndian, Utf16Order::kBigEndian}) {
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text, order), order), text);
  }
}

TEST(Utf16Test, IllFormedUtf16IsRefused) {
  // In order: an odd byte count, a high surrogate followed by "a", a lone low surrogate, and a
  // high surrogate at the end.
  for (const std::string& bytes : {std::string("a\0b", 3), std::string("\0\xD8" "a\0", 4), std::string("\0\xDC", 2),
                                   std::string("\0\xD8", 2)}) {
    EXPECT_EQ(utf16_to_utf8(bytes, Utf16Order::kLittleEndian), std::nullopt);
  }
}

}  // namespace
}  // namespace nuvrel
