/*
 * Checks how many decoded bytes InlineImageScanner counts for the pictures written inline in page
 * content, from their declared size and not from the data that follows. Lookalike markup in
 * strings, names, comments or picture data must add nothing.
 */
#include "core/pdf/pdf_inline_images.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

// What the scanner adds up for a content, whole and fed one byte at a time
// (a stream arrives in pieces of any size).
TEST(InlineImageScanner, AddsWhatThePicturesDeclareAndNothingElse) {
  // `bytes` is width x height x components x bits / 8: 10 x 10 x 3 x 8 / 8 = 300 for the first
  // case. Rows are not padded: 10 x 20 one-bit pixels give 25, where whole-byte rows would give
  // 40. An indexed picture counts one component, not its base's three.
  struct Case {
    const char* name;
    std::string content;
    size_t bytes;
  } cases[] = {
      {"short keys", "q BI /W 10 /H 10 /CS /RGB /BPC 8 ID \x01\x02\x03 EI Q", 300},
      {"full keys, grey, one bit", "BI /Width 10 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 1\nID\nxy\nEI\n",
       25},
      {"a mask", "BI /IM true /W 16 /H 16 ID ab EI", 32},
      {"an indexed colour space", "BI /W 4 /H 4 /CS [/I /RGB 1 <00ff00ff00ff>] /BPC 8 ID abcdefghijklmnop EI", 16},
      {"CMYK", "BI /W 2 /H 2 /CS /CMYK /BPC 8 ID 0123456789abcdef EI", 16},
      {"two pictures", "BI /W 1 /H 1 /CS /G ID a EI BI /W 2 /H 1 /CS /G ID bb EI", 3},
      {"in a string", "(BI /W 9999 /H 9999 ID x EI) Tj", 0},
      {"an escaped parenthesis keeps the string open", "(a\\) BI /W 9999 /H 9999 ID x EI) Tj", 0},
      {"a name", "/BI /W 9999 /H 9999 /ID 1 EI", 0},
      {"in a comment", "% BI /W 9999 /H 9999 ID x EI\n", 0},
      {"markup inside the data is data",
       "BI /W 1 /H 1 /CS /G ID \x01 EIx BI /W 9999 /H 9999 ID z EI BI /W 2 /H 1 /CS /G ID ab EI", 3},
      {"no ID, no picture", "BI /W 9999 /H 9999", 0},
      {"sizes that overflow saturate", "BI /W 1e300 /H 1e300 ID x EI", size_t{1000000000000000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InlineImageScanner whole;
    whole.feed(c.content);
    EXPECT_EQ(whole.decoded_bytes(), c.bytes);
    // A fresh scanner, because the count adds up over feeds. State must survive between calls, as
    // even "BI" arrives in two pieces here.
    InlineImageScanner bytewise;
    for (const char ch : c.content) bytewise.feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.decoded_bytes(), c.bytes);
  }
}

}  // namespace
}  // namespace nuvrel
