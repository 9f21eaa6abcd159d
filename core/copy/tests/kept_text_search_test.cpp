/*
 * Checks that KeptTextSearch reports each place where one of its texts occurs, as a start and an
 * exclusive end offset. Hand-worked haystacks come first; then all_of collects what the search
 * reports, which must equal, order included, what naive finds by brute force. A second test covers
 * the optional matching of UTF-16 forms.
 */
#include "core/copy/kept_text_search.h"

#include <random>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

using Found = std::vector<std::pair<size_t, size_t>>;

Found all_of(const KeptTextSearch& search, std::string_view haystack) {
  Found found;
  search.for_each(haystack, [&found](size_t start, size_t end) { found.emplace_back(start, end); });
  return found;
}

// Every occurrence, by looking at every offset: what the search must agree
// with.
Found naive(const std::vector<std::string>& texts, std::string haystack) {
  // Only the haystack is lowered here, so the texts must be passed in lower case to match.
  for (char& c : haystack) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Found found;
  for (size_t end = 1; end <= haystack.size(); ++end) {
    // Longest first at each end, as the search reports them.
    std::vector<size_t> lengths;
    for (const std::string& text : texts) {
      if (text.size() <= end && haystack.compare(end - text.size(), text.size(), text) == 0) {
        lengths.push_back(text.size());
      }
    }
    std::sort(lengths.rbegin(), lengths.rend());
    for (const size_t length : lengths) found.emplace_back(end - length, end);
  }
  return found;
}

TEST(KeptTextSearchTest, FindsEveryOccurrenceOfEveryTextWithoutRegardToCase) {
  const std::vector<std::string> texts = {"he", "she", "his", "hers", "jane.doe@example.com"};
  const KeptTextSearch search(texts);
  // In "uSHErs" both "she" (1 to 4) and "he" (2 to 4) end at 4, the longer first; "hers" (2 to 6)
  // overlaps them.
  EXPECT_EQ(all_of(search, "uSHErs"), (Found{{1, 4}, {2, 4}, {2, 6}}));
  EXPECT_EQ(all_of(search, "Mail JANE.Doe@Example.com."), (Found{{5, 25}}));
  EXPECT_TRUE(search.found_in("ahisb"));
  EXPECT_FALSE(search.found_in("jane.doe@example.co"));
  EXPECT_TRUE(KeptTextSearch({}).empty());
  EXPECT_FALSE(KeptTextSearch({}).found_in("anything"));

  // Many texts that share beginnings and ends, over random haystacks.
  std::mt19937 random(7);
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) text += static_cast<char>('a' + random() % 3);
    many.push_back(text);
  }
  std::sort(many.begin(), many.end());
  // naive gives one pair per entry, so a text listed twice would be reported twice there. unique
  // drops only neighbours, hence the sort before it.
  many.erase(std::unique(many.begin(), many.end()), many.end());
  const KeptTextSearch search_many(many);
  for (int round = 0; round < 50; ++round) {
    std::string haystack;
    // The "d" is in no text and breaks up matches, while "A" and "B" exercise the folding of case.
    for (int n = 0; n < 60; ++n) haystack += static_cast<char>("abcABd"[random() % 6]);
    ASSERT_EQ(all_of(search_many, haystack), naive(many, haystack)) << haystack;
  }
}

TEST(KeptTextSearchTest, FindsTheUtf16FormsInBytesWhenAsked) {
  // The explicit lengths keep the zero bytes; built from the bare literal, this string would end
  // after "x".
  const std::string le = std::string("x\0J\0a\0n\0e\0", 10);
  const std::string be = std::string("\0J\0A\0N\0E", 8);
  const std::string accented = std::string("\xE9\0", 2);  // é in UTF-16LE
  EXPECT_FALSE(KeptTextSearch({"jane"}).found_in(le));
  EXPECT_TRUE(KeptTextSearch({"jane"}, true).found_in(le));
  EXPECT_TRUE(KeptTextSearch({"jane"}, true).found_in(be));
  EXPECT_TRUE(KeptTextSearch({"\xC3\xA9"}, true).found_in(accented));
}

}  // namespace
}  // namespace nuvrel
