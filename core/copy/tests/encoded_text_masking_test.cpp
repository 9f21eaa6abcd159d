/*
 * Checks how listed texts are found and masked in raw bytes that may spell them in encoded form.
 * Each test passes raw bytes, the encodings to undo, the texts to search for and a mask style to
 * mask_encoded_text, then compares the whole result, so the bytes around a match are checked as
 * well. A table covers single rules, a text of over three mebibytes covers matches at chosen
 * offsets, and a last test covers masks written as references.
 */
#include "core/copy/encoded_text_masking.h"

#include <gtest/gtest.h>

#include "core/tests/masks.h"

namespace nuvrel {
namespace {

using testing::masks;

constexpr TextEncodings kNone{};
constexpr TextEncodings kXml{.entities = true, .percent = true};
// Undoing goes in layers: in kXml, "&#37;40" first becomes "%40" and then "@", so one character
// can take seven raw bytes.
constexpr TextEncodings kMime{.quoted_printable = true, .entities = true, .percent = true};

TEST(EncodedTextMaskingTest, MasksTheBytesThatEncodeEachOccurrence) {
  struct Case {
    const char* name;
    std::string raw;
    TextEncodings encodings;
    // Written in lower case, while the raw text may use capitals.
    std::vector<std::string> texts;
    // The masks count decoded characters, not raw bytes: "Ren&#233;" is nine bytes but gets four
    // masks.
    std::optional<std::string> expected;  // std::nullopt: nothing masked
  } cases[] = {
      {"as it stands, in other case", "Mail JANE.DOE@example.com now", kNone, {"jane.doe@example.com"},
       "Mail " + masks(20) + " now"},
      {"white space kept", "by Jane Doe.", kNone, {"jane doe"}, "by " + masks(4) + " " + masks(3) + "."},
      {"character references and entities undone", "Jane&#46;Doe&#x40;x&period;org &amp; co", kXml,
       {"jane.doe@x.org"}, masks(14) + " &amp; co"},
      {"an unknown entity stays", "&nbspx; Jane", kXml, {"jane"}, "&nbspx; " + masks(4)},
      {"percent escapes undone", "mailto:jane.doe%40x.org?s=1", kXml, {"jane.doe@x.org"},
       "mailto:" + masks(14) + "?s=1"},
      {"percent escapes inside a reference", "jane.doe&#37;40x.org", kXml, {"jane.doe@x.org"}, masks(14)},
      {"a soft line break of quoted-printable", "Call jane.d=\r\noe=40x.org!", kMime, {"jane.doe@x.org"},
       "Call " + masks(14) + "!"},
      {"quoted-printable only where asked", "jane.d=\r\noe", kXml, {"jane.doe"}, std::nullopt},
      {"a character of several bytes from one reference", "Ren&#233; Roe", kXml, {"ren\xC3\xA9"},
       masks(4) + " Roe"},
      {"overlapping texts make one stretch", "Jane Doe Smith", kNone, {"jane doe", "doe smith"},
       masks(4) + " " + masks(3) + " " + masks(5)},
      {"inside a longer word nothing is masked", "single Calibri Li", kNone, {"li"}, "single Calibri " + masks(2)},
      {"a text that begins with a symbol needs no boundary", "x@host", kNone, {"@host"}, "x" + masks(5)},
      {"digits are part of a word", "1555-0100 555-0100", kNone, {"555-0100"}, "1555-0100 " + masks(8)},
      {"nothing found", "nothing here", kXml, {"jane"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mask_encoded_text(c.raw, c.encodings, KeptTextSearch(c.texts), MaskStyle{}), c.expected);
  }
}

// Long text is decoded a window of a mebibyte at a time: an occurrence
// across the windows' edges, or at either end, is masked all the same.
TEST(EncodedTextMaskingTest, LongTextLosesEveryOccurrenceWhereverItStands) {
  const std::string encoded = "jo&#64;x.org";
  std::string raw;
  std::string expected;
  const auto put = [&](const std::string& raw_part, const std::string& expected_part) {
    raw += raw_part;
    expected += expected_part;
  };
  put(encoded, masks(8));
  for (const size_t edge : {size_t{1} << 20, size_t{2} << 20, (size_t{2} << 20) + 20, size_t{3} << 20}) {
    // The 12 encoded bytes start 6 before the edge, so it falls between "&#64" and ";". Edges must
    // ascend by more than 12, or the unsigned subtraction wraps or no space parts the occurrences;
    // from 2 MiB to 2 MiB + 20 the filler is 8.
    const std::string filler(edge - 6 - raw.size(), ' ');
    put(filler + encoded, filler + masks(8));
  }
  put(" jo%40x.org", " " + masks(8));
  const std::optional<std::string> masked = mask_encoded_text(raw, kXml, KeptTextSearch({"jo@x.org"}), MaskStyle{});
  ASSERT_TRUE(masked);
  // EXPECT_EQ would print both huge strings on a failure.
  EXPECT_TRUE(*masked == expected);
}

TEST(EncodedTextMaskingTest, MasksCanBeCharacterReferences) {
  // U+2588 is 9608 in decimal; the space and the tags stay.
  EXPECT_EQ(mask_encoded_text("<p>Jo Roe</p>", kXml, KeptTextSearch({"jo roe"}), MaskStyle{U'\u2588', true}),
            "<p>&#9608;&#9608; &#9608;&#9608;&#9608;</p>");
}

}  // namespace
}  // namespace nuvrel
