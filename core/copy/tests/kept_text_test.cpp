/*
 * Checks which values count as still holding a redacted text. KeptTexts is built from a document's
 * text and its redacted spans, then asked through found_in about short values such as link
 * targets, and through found_in_bytes about raw data, which may also be UTF-16 or carry HTML
 * references. Near misses must stay unfound, so a match that is too loose fails as well.
 */
#include "core/copy/kept_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel {
namespace {

TEST(KeptTexts, FindsARedactedTextWithoutRegardToCaseOrPercentEncoding) {
  const std::string text = "Write to Alice.Smith@example.com or call 555-0142.\n";
  // Spans are byte offsets with an exclusive end: 9 to 32 is the 23-byte address, 41 to 49 the
  // 8-byte number.
  const KeptTexts kept(text, {Span{9, 32}, Span{41, 49}});
  struct Case {
    const char* value;
    bool found;
  };
  const Case cases[] = {
      {"mailto:alice.smith@example.com", true},
      {"MAILTO:ALICE.SMITH@EXAMPLE.COM?subject=hi", true},
      {"mailto:alice.smith%40example.com", true},
      {"mailto:%61lice.smith%40Example.com", true},
      {"tel:555-0142", true},
      {"tel:555%2D0142", true},
      {"mailto:alice.smith@example.org", false},
      {"mailto:alice.smith%4", false},  // a "%" without two digits stays
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kept.found_in(c.value), c.found) << c.value;
}

TEST(KeptTexts, SpansOfWhiteSpaceFindNothing) {
  const std::string text = "a  \n b";
  // Offsets 1 to 4 hold two blanks and a line break, which leaves nothing to look for, so even the
  // same text is no match.
  const KeptTexts kept(text, {Span{1, 4}});
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(kept.found_in("a  \n b"));
  // Trimmed: the text between the blanks is what is looked for.
  EXPECT_TRUE(KeptTexts(text, {Span{0, 4}}).found_in("xAx"));
}

// Bytes as a PDF string or stream holds them: UTF-16 in either byte order,
// HTML character references, percent-encoding, and a text that straddles
// the pieces the data is read in.
TEST(KeptTexts, FindsARedactedTextInBytes) {
  const std::string text = "Write to Alice.Smith@example.com or call 555-0142.\n";
  const KeptTexts kept(text, {Span{9, 32}, Span{41, 49}});
  // Pairs each byte with a zero byte, which gives UTF-16 for ASCII input only.
  auto utf16 = [](const std::string& ascii, bool big_endian) {
    std::string out;
    for (const char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  // The 23-byte address appended next fills offsets 65530 to 65552 and so crosses 65536.
  std::string straddling(65530, 'x');
  straddling += "ALICE.SMITH@example.com";
  struct Case {
    const char* name;
    std::string data;
    bool found;
  };
  // Encodings may nest either way round: "&#37;40" becomes "%40" and then "@", while "%26%2364;"
  // becomes "&#64;" and then "@". 110000 is one past the last code point, 10FFFF.
  const Case cases[] = {
      {"as it stands", "To: alice.smith@example.com", true},
      {"UTF-16BE", utf16("ALICE.SMITH@EXAMPLE.COM", true), true},
      {"UTF-16LE", utf16("x alice.smith@example.com", false), true},
      {"decimal reference", "mailto:alice.smith&#64;example.com", true},
      {"hexadecimal reference", "mailto:alice.smith&#x40;example.com", true},
      {"decimal reference without its semicolon", "mailto:alice.smith&#64example.com", true},
      {"named references", "alice&period;smith&commat;example.com", true},
      {"a percent written as a reference", "alice.smith&#37;40example.com", true},
      {"a reference written in percents", "alice.smith%26%2364;example.com", true},
      {"across two pieces", straddling, true},
      {"an unknown reference stays", "alice.smith&at;example.com", false},
      {"a reference past Unicode", "alice.smith&#x110000;example.com", false},
      {"another address", utf16("alice.smith@example.org", true), false},
      {"the number", "555-0142", true},
  };
  for (const Case& c : cases) EXPECT_EQ(kept.found_in_bytes(c.data), c.found) << c.name;
}

}  // namespace
}  // namespace nuvrel
