/*
 * Feeds small pieces of PDF content to any_pdf_string and checks the decoded strings it hands to
 * its callback, and that the callback ends the walk by returning true.
 */
#include "core/copy/pdf_content_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvrel {
namespace {

std::vector<std::string> strings_of(std::string_view data) {
  std::vector<std::string> out;
  // Returning false keeps the walk going, so the list holds each string in order.
  any_pdf_string(data, [&](std::string_view s) {
    out.emplace_back(s);
    return false;
  });
  return out;
}

TEST(PdfContentStrings, DecodesLiteralAndHexadecimalStrings) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> strings;
  };
  // An octal escape takes at most three digits, so "\0541" is "," (054) and a plain "1". The odd
  // hexadecimal "6" is read as 60, a backquote.
  const Case cases[] = {
      {"literal", "BT (a@b.c) Tj ET", {"a@b.c"}},
      {"octal escapes of one to three digits", "(\\100\\56\\0541)", {"@.,1"}},
      {"escaped parentheses and balanced ones", "(a\\(b\\) (c) d)", {"a(b) (c) d"}},
      {"a line continued", "(al\\\nice)", {"alice"}},
      {"hexadecimal with spaces and an odd last digit", "<61 62\n6>", {"ab`"}},
      {"a dictionary is not a string", "<< /A (x) >>", {"x"}},
      {"a comment hides its strings", "% (secret)\n(shown)", {"shown"}},
      {"an array of pieces as TJ shows them", "[(al) -20 (ice)] TJ", {"al", "ice"}},
      {"an unclosed string runs to the end", "(open", {"open"}},
      {"not hexadecimal", "<zz> (x)", {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strings_of(c.data), c.strings);
  }
}

TEST(PdfContentStrings, StopsAtTheFirstStringTheVisitorWants) {
  int seen = 0;
  EXPECT_TRUE(any_pdf_string("(a) (b) (c)", [&](std::string_view s) {
    ++seen;
    return s == "b";
  }));
  // The second string matches, so "(c)" is never handed over.
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace nuvrel
