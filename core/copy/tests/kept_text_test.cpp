#include "core/copy/kept_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel {
namespace {

TEST(KeptTexts, FindsARedactedTextWithoutRegardToCaseOrPercentEncoding) {
  const std::string text = "Write to Alice.Smith@example.com or call 555-0142.\n";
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
  const KeptTexts kept(text, {Span{1, 4}});
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(kept.found_in("a  \n b"));
  // Trimmed: the text between the blanks is what is looked for.
  EXPECT_TRUE(KeptTexts(text, {Span{0, 4}}).found_in("xAx"));
}

}  // namespace
}  // namespace nuvrel
