#include "core/base/unicode_regex.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

Ranges all_matches(std::string_view pattern, std::string_view text, bool caseless = false) {
  Result<UnicodeRegex> regex = UnicodeRegex::compile(pattern, caseless);
  EXPECT_TRUE(regex) << pattern;
  Ranges out;
  if (!regex) return out;
  for (RegexMatches m(*regex, text); m.next();) out.emplace_back(m.start(), m.end());
  return out;
}

TEST(UnicodeRegexTest, WordClassesAreRewrittenOnlyOutsideClassesAndQuotes) {
  const std::string w(kUnicodeWordClass);
  struct Case {
    std::string pattern;
    std::string expected;
  } cases[] = {
      {"a\\wb", "a" + w + "b"},
      {"[\\w]", "[\\w]"},            // inside a class: left alone
      {"[]\\b]\\b", "[]\\b](?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))"},
      {"[^]\\w]", "[^]\\w]"},
      {"[[:alpha:]\\b]x", "[[:alpha:]\\b]x"},
      {"\\Q\\b\\E\\B", "\\Q\\b\\E(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))"},
      {"\\\\b", "\\\\b"},            // an escaped backslash, then a letter b
      {"\\c[\\w", "\\c[" + w},       // \c[ is a control character, not a class
      {"(?#[)\\W", "(?#[)[^" + std::string(kUnicodeWordClass.substr(1))},
  };
  for (const Case& c : cases) EXPECT_EQ(with_unicode_word_classes(c.pattern), c.expected) << c.pattern;
}

TEST(UnicodeRegexTest, WordBoundaryFollowsUnicodeWordCharacters) {
  struct Case {
    std::string pattern;
    std::string text;
    Ranges expected;
  } cases[] = {
      {"\\b\\d+\\b", "ab 12", {{3, 5}}},
      {"\\b\\d+\\b", "\xC2\xB2" "12", {{2, 4}}},       // '²' is a number but not a word character
      {"\\b\\d+\\b", "\xE2\x93\x90" "12", {}},         // 'ⓐ' is Alphabetic: no boundary before 12
      {"\\b\\d+\\b", "12\xCC\x81", {}},                 // a combining mark continues the word
      {"\\b\\d+\\b", "12\xE2\x80\xBF" "3", {}},         // '‿' joins words like '_'
      {"\\b\\d+\\b", "\xD9\xA1\xD9\xA2 x", {{0, 4}}},  // Arabic-Indic digits
      {"\\w+", "e\xCC\x81t\xC3\xA9 \xE2\x93\x90_1", {{0, 6}, {7, 12}}},
      {"\\W+", "a, \xC2\xB2" "b", {{1, 5}}},
      {"\\Ba", "aa a", {{1, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_matches(c.pattern, c.text), c.expected) << c.pattern << " " << c.text;
}

TEST(UnicodeRegexTest, DigitsOfEveryScriptAndSimpleCaseFolding) {
  EXPECT_EQ(all_matches("\\d+", "1\xD9\xA3\xEF\xBC\x95x"), (Ranges{{0, 6}}));  // 1, ٣, ５
  EXPECT_EQ(all_matches("(?i)sep", "SEP \xC5\xBF" "ep"), (Ranges{{0, 3}, {4, 8}}));  // ſ folds to s
  EXPECT_EQ(all_matches("sep", "SEP", true), (Ranges{{0, 3}}));
  EXPECT_EQ(all_matches("[A-Z]+", "A\xC3\x89Z"), (Ranges{{0, 1}, {3, 4}}));  // ranges are code points
}

TEST(UnicodeRegexTest, MatchesAreLeftmostFirstAndDoNotOverlap) {
  EXPECT_EQ(all_matches("a|ab", "abab"), (Ranges{{0, 1}, {2, 3}}));
  EXPECT_EQ(all_matches("aba", "ababa"), (Ranges{{0, 3}}));
  // Empty matches advance by a whole character, never loop.
  EXPECT_EQ(all_matches("x*", "\xC3\xA9" "x"), (Ranges{{0, 0}, {2, 3}, {3, 3}}));
}

TEST(UnicodeRegexTest, IllFormedTextIsMatchedSafely) {
  EXPECT_EQ(all_matches("\\d+", "\xFF" "12\xC3" "3\xE2\x82"), (Ranges{{1, 3}, {4, 5}}));
  EXPECT_EQ(all_matches(".", "\x80"), Ranges{});
}

TEST(UnicodeRegexTest, GroupsAndRestart) {
  Result<UnicodeRegex> regex = UnicodeRegex::compile("(\\d+)(x)?-(\\d+)");
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->group_count(), 3u);
  const std::string text = "a12-34 5-6 7-8";
  RegexMatches m(*regex, text);
  ASSERT_TRUE(m.next());
  EXPECT_EQ(m.group(), "12-34");
  EXPECT_EQ(m.group(1), "12");
  EXPECT_EQ(m.start(2), RegexMatches::npos);
  EXPECT_EQ(m.group(2), "");
  EXPECT_EQ(m.group(3), "34");
  EXPECT_EQ(m.start(9), RegexMatches::npos);

  // A restart cuts the text: "7-8" lies beyond it. Look-behind still sees
  // what comes before the start.
  m.restart(7, 10);
  ASSERT_TRUE(m.next());
  EXPECT_EQ(m.group(), "5-6");
  EXPECT_FALSE(m.next());

  Result<UnicodeRegex> after_space = UnicodeRegex::compile("(?<= )\\d");
  ASSERT_TRUE(after_space);
  RegexMatches n(*after_space, text);
  n.restart(7, text.size());
  ASSERT_TRUE(n.next());
  EXPECT_EQ(n.start(), 7u);
}

TEST(UnicodeRegexTest, CompileErrorsAreReported) {
  Result<UnicodeRegex> regex = UnicodeRegex::compile("(unclosed");
  ASSERT_FALSE(regex);
  EXPECT_FALSE(error_text(regex.error()).empty());
}

}  // namespace
}  // namespace nuvrel
