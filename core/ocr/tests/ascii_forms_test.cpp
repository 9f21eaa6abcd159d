#include "core/ocr/ascii_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/unicode_text.h"

namespace nuvrel::ocr {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  platform::append_utf8(s, c);
  return s;
}

TEST(AsciiForm, EveryFullwidthFormGivesItsAsciiCharacter) {
  for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) {
    EXPECT_EQ(ascii_form(utf8(c)), std::string(1, static_cast<char>(c - 0xFF00 + 0x20))) << std::hex << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(ascii_form(utf8(0x3000)), " ");
}

TEST(AsciiForm, EverythingElseIsGivenBackAsItIs) {
  const std::string cases[] = {
      utf8(0xFF00),  // just before the fullwidth forms
      utf8(0xFF5F),  // just after: fullwidth white parenthesis, no ASCII form
      utf8(0xFF61),  // halfwidth ideographic full stop
      utf8(0x3001),  // ideographic comma
      utf8(0x4E2D),  // a Chinese character
      utf8(0xE9),
      "a",
      "",
      "\xEF\xBC",          // a fullwidth form cut short
      "\xEF\xBC\x28",      // a continuation byte missing
      "\xEF\xBC\x81\x81",  // more than one character's bytes
      "ab",
  };
  for (const std::string& c : cases) EXPECT_EQ(ascii_form(c), c);
}

}  // namespace
}  // namespace nuvrel::ocr
