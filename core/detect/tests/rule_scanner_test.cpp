#include "core/detect/rule_scanner.h"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "core/base/unicode_regex.h"

namespace nuvrel {
namespace {

using C = CategoryKey;

const std::vector<CategoryKey> kAll(kAllCategories.begin(), kAllCategories.end());

struct Found {
  std::string label;
  std::string text;
  float confidence;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.label << ", \"" << f.text << "\", " << f.confidence << "}"; }

// What scan_rules reports, after checking what every entity must hold.
std::vector<Found> scan(const std::string& text, const std::vector<CategoryKey>& categories) {
  std::vector<Found> out;
  for (const Entity& e : scan_rules(text, categories)) {
    EXPECT_LT(e.start, e.end);
    EXPECT_EQ(e.text, text.substr(e.start, e.end - e.start));
    EXPECT_EQ(e.source, EntitySource::Rule);
    out.push_back({e.label, e.text, e.confidence});
  }
  return out;
}

struct Case {
  std::string text;
  std::vector<CategoryKey> categories;
  std::vector<Found> expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(scan(c.text, c.categories), c.expected) << "text: " << c.text;
}

// The same 96 spaces, cut to size, for the context-window cases.
std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(RuleScannerTest, ScansFromSeveralThreadsAtOnce) {
  // Runs first in this program, so the threads race for the first compile.
  const std::string text = "SSN 123-45-6789, card 4111 1111 1111 1111, a@b.co, 10.0.0.1, Jan 5, 2024";
  std::vector<std::vector<Found>> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &text] { r = scan(text, kAll); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(results[0].size(), 5u);
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

TEST(RuleScannerTest, SocialSecurityNumbers) {
  run_cases({
      {"123-45-6789", {C::gov_id}, {{"ssn", "123-45-6789", 0.97f}}},
      {"123 45 6789", {C::gov_id}, {{"ssn", "123 45 6789", 0.97f}}},
      {"123-45 6789", {C::gov_id}, {{"ssn", "123-45 6789", 0.97f}}},
      {"899-12-3456", {C::gov_id}, {{"ssn", "899-12-3456", 0.97f}}},
      {"000-12-3456", {C::gov_id}, {}},
      {"666-12-3456", {C::gov_id}, {}},
      {"900-12-3456", {C::gov_id}, {}},
      {"123-00-4567", {C::gov_id}, {}},
      {"123-45-0000", {C::gov_id}, {}},
      {"123-45-6789 234-56-7890", {C::gov_id}, {{"ssn", "123-45-6789", 0.97f}, {"ssn", "234-56-7890", 0.97f}}},
      // Nine digits need a context word within the 48 bytes before them.
      {"SSN: 123456789", {C::gov_id}, {{"ssn", "123456789", 0.85f}}},
      {"Social Security 123456789", {C::gov_id}, {{"ssn", "123456789", 0.85f}}},
      {"123456789", {C::gov_id}, {}},
      {"123456789 ssn", {C::gov_id}, {}},
      {"ssn" + spaces(45) + "123456789", {C::gov_id}, {{"ssn", "123456789", 0.85f}}},
      {"ssn" + spaces(46) + "123456789", {C::gov_id}, {}},
      {"SSN: 000456789", {C::gov_id}, {}},
  });
}

TEST(RuleScannerTest, WordBoundariesAreUnicodes) {
  run_cases({
      {"x123-45-6789", {C::gov_id}, {}},
      {"\xC3\xA9" "123-45-6789", {C::gov_id}, {}},          // é
      {"_123-45-6789", {C::gov_id}, {}},                     // connector punctuation
      {"123-45-6789\xCC\x81", {C::gov_id}, {}},              // a combining mark joins the word
      {"\xE2\x93\x90" "123-45-6789", {C::gov_id}, {}},       // ⓐ is Alphabetic
      {"\xC2\xB2" "123-45-6789", {C::gov_id}, {{"ssn", "123-45-6789", 0.97f}}},  // ² is not a word character
      {"-123-45-6789.", {C::gov_id}, {{"ssn", "123-45-6789", 0.97f}}},
  });
}

TEST(RuleScannerTest, FinancialNumbers) {
  run_cases({
      {"4111 1111 1111 1111", {C::financial}, {{"credit_card", "4111 1111 1111 1111", 0.99f}}},
      {"4111-1111-1111-1111", {C::financial}, {{"credit_card", "4111-1111-1111-1111", 0.99f}}},
      {"4111111111111111", {C::financial}, {{"credit_card", "4111111111111111", 0.99f}}},
      {"4111111111111112", {C::financial}, {}},
      {"4111 1111 1111 1111 4111 1111 1111 1111",
       {C::financial},
       {{"credit_card", "4111 1111 1111 1111", 0.99f}, {"credit_card", "4111 1111 1111 1111", 0.99f}}},
      {"GB82 WEST 1234 5698 7654 32", {C::financial}, {{"iban", "GB82 WEST 1234 5698 7654 32", 0.99f}}},
      {"GB82WEST12345698765432", {C::financial}, {{"iban", "GB82WEST12345698765432", 0.99f}}},
      {"GB82 WEST 1234 5698 7654 33", {C::financial}, {}},
      {"gb82 west 1234 5698 7654 32", {C::financial}, {}},
      {"DE89370400440532013000", {C::financial}, {{"iban", "DE89370400440532013000", 0.99f}}},
      {"DE5137040044053201300", {C::financial}, {}},  // checksum passes, 21 characters
      {"XK051212012345678906", {C::financial}, {{"iban", "XK051212012345678906", 0.99f}}},  // not listed
      {"routing 011000015", {C::financial}, {{"routing", "011000015", 0.97f}}},
      {"ABA 011000015", {C::financial}, {{"routing", "011000015", 0.97f}}},
      {"Abacus 011000015", {C::financial}, {{"routing", "011000015", 0.97f}}},
      {"011000015", {C::financial}, {}},
      {"routing 130000006", {C::financial}, {}},  // checksum passes, prefix 13 does not
      {"routing 011000016", {C::financial}, {}},
      // The same nine digits can be both.
      {"ssn routing 011234564",
       {C::gov_id, C::financial},
       {{"ssn", "011234564", 0.85f}, {"routing", "011234564", 0.97f}}},
  });
}

TEST(RuleScannerTest, EmailPhoneAndIp) {
  run_cases({
      {"mail jane.doe+x@example.co.uk now", {C::email}, {{"email", "jane.doe+x@example.co.uk", 0.95f}}},
      {"a@b.c", {C::email}, {}},
      // The second address begins right where the first ends.
      {"x+y@ex-ample.com+z@ex.org", {C::email}, {{"email", "x+y@ex-ample.com", 0.95f}, {"email", "+z@ex.org", 0.95f}}},
      {"+44 20 7946 0958", {C::phone}, {{"phone_intl", "+44 20 7946 0958", 0.90f}}},
      {"(555) 123-4567", {C::phone}, {{"phone", "(555) 123-4567", 0.90f}}},
      {"555.123.4567", {C::phone}, {{"phone", "555.123.4567", 0.90f}}},
      {"555-1234", {C::phone}, {}},
      {"+123 4567 8901 2345 6789", {C::phone}, {}},  // 19 digits
      {"+1 (555) 123-4567",
       {C::phone},
       {{"phone_intl", "+1 (555) 123-4567", 0.90f}, {"phone", "(555) 123-4567", 0.90f}}},
      {"192.168.1.256", {C::ip}, {}},
      {"192.168.001.010", {C::ip}, {{"ipv4", "192.168.001.010", 0.90f}}},
      {"1.2.3.4.5", {C::ip}, {{"ipv4", "1.2.3.4", 0.90f}}},
      {"fe80::1ff:fe23:4567:890a", {C::ip}, {{"ipv6", "fe80::1ff:fe23:4567:890a", 0.85f}}},
      {"12:30:45", {C::ip}, {{"ipv6", "12:30:45", 0.85f}}},
      {"a:b", {C::ip}, {}},
  });
}

TEST(RuleScannerTest, Dates) {
  run_cases({
      {"12/31/2024", {C::date}, {{"date", "12/31/2024", 0.70f}}},
      {"31/12/2024", {C::date}, {{"date", "31/12/2024", 0.70f}}},
      {"12/31/24", {C::date}, {{"date", "12/31/24", 0.70f}}},
      {"13/13/2024", {C::date}, {}},
      {"0/5/2024", {C::date}, {}},
      {"1-2-2024", {C::date}, {{"date", "1-2-2024", 0.70f}}},
      {"13-13-2024", {C::date}, {}},
      {"2024-01-05", {C::date}, {{"date", "2024-01-05", 0.70f}}},
      {"Jan 5th, 2024", {C::date}, {{"date", "Jan 5th, 2024", 0.70f}}},
      {"5 january 2024", {C::date}, {{"date", "5 january 2024", 0.70f}}},
      {"JANUARY 5, 2024", {C::date}, {{"date", "JANUARY 5, 2024", 0.70f}}},
      {"Sept. 30 1999", {C::date}, {{"date", "Sept. 30 1999", 0.70f}}},
      {"\xC5\xBF" "ept 5, 2024", {C::date}, {{"date", "\xC5\xBF" "ept 5, 2024", 0.70f}}},  // ſ folds to s
      {"Jan 5, 202", {C::date}, {}},
      {"Janu 5, 2024", {C::date}, {}},
  });
}

// Digits of other scripts match \d but count as nothing for the validators
// that read ASCII digits; only the unvalidated date patterns take them.
TEST(RuleScannerTest, DigitsOfOtherScripts) {
  const std::string arabic_ssn = "\xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5-\xD9\xA6\xD9\xA7\xD9\xA8\xD9\xA9";
  const std::string fullwidth_ssn =
      "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93-\xEF\xBC\x94\xEF\xBC\x95-\xEF\xBC\x96\xEF\xBC\x97\xEF\xBC\x98\xEF\xBC\x99";
  const std::string fullwidth_card = [] {
    std::string s;
    for (char c : std::string("4111111111111111")) s += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + c - '0'));
    return s;
  }();
  const std::string arabic_ipv4 = "\xD9\xA1\xD9\xA9\xD9\xA2.\xD9\xA1.\xD9\xA1.\xD9\xA1";
  const std::string arabic_phone = "(\xD9\xA5\xD9\xA5\xD9\xA5) \xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7";
  const std::string arabic_date = "\xD9\xA1\xD9\xA2/\xD9\xA3\xD9\xA1/\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4";
  struct Rejected {
    std::string text;
    size_t pattern;  // index of the pattern that matches it
    CategoryKey category;
  } rejected[] = {
      {arabic_ssn, 0, C::gov_id},
      {fullwidth_ssn, 0, C::gov_id},
      {"SSN \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\xD9\xA8\xD9\xA9", 1, C::gov_id},
      {fullwidth_card, 2, C::financial},
      {"GB\xD9\xA8\xD9\xA2 WEST 1234 5698 7654 32", 3, C::financial},
      {arabic_phone, 6, C::phone},
      {arabic_ipv4, 8, C::ip},
      {arabic_date, 10, C::date},
  };
  for (const Rejected& r : rejected) {
    EXPECT_FALSE(rule_scanner_internal::pattern_matches(r.pattern, r.text, true).empty()) << r.text;
    EXPECT_EQ(scan(r.text, {r.category}), std::vector<Found>{}) << r.text;
  }

  run_cases({
      // P13 needs ASCII "19" or "20" first; the rest may be any digits.
      {"20\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA1-\xD9\xA0\xD9\xA5", {C::date},
       {{"date", "20\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA1-\xD9\xA0\xD9\xA5", 0.70f}}},
      {"20\xEF\xBC\x92\xEF\xBC\x94-\xEF\xBC\x90\xEF\xBC\x91-\xEF\xBC\x90\xEF\xBC\x95", {C::date},
       {{"date", "20\xEF\xBC\x92\xEF\xBC\x94-\xEF\xBC\x90\xEF\xBC\x91-\xEF\xBC\x90\xEF\xBC\x95", 0.70f}}},
      {"Jan \xD9\xA5, \xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", {C::date},
       {{"date", "Jan \xD9\xA5, \xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", 0.70f}}},
      {"\xEF\xBC\x95 January \xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94", {C::date},
       {{"date", "\xEF\xBC\x95 January \xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94", 0.70f}}},
      // The year of a numeric date is not examined.
      {"12/31/\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", {C::date}, {{"date", "12/31/\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", 0.70f}}},
  });
}

TEST(RuleScannerTest, OrderAndCategories) {
  run_cases({
      // Rule order, not text order: the e-mail rule runs before the dates.
      {"On 2024-01-05 write to a@b.co", kAll, {{"email", "a@b.co", 0.95f}, {"date", "2024-01-05", 0.70f}}},
      {"SSN: 123-45-6789, mail a@b.co, call (555) 123-4567", {C::email}, {{"email", "a@b.co", 0.95f}}},
      {"SSN: 123-45-6789, mail a@b.co, call (555) 123-4567",
       {C::phone, C::gov_id, C::phone},
       {{"ssn", "123-45-6789", 0.97f}, {"phone", "(555) 123-4567", 0.90f}}},
      {"SSN: 123-45-6789", {}, {}},
      {"SSN: 123-45-6789", {C::name, C::custom, C::medical}, {}},
      {"", kAll, {}},
  });
}

TEST(RuleScannerTest, ContextWindow) {
  struct ContextCase {
    std::string text;
    size_t offset;
    bool expected;
  } cases[] = {
      {"SSN: 1", 5, true},                             // ASCII capitals are lowered
      {"1 ssn", 0, false},                             // only text before the offset counts
      {"ss" "n1", 2, false},                           // the word must end before the offset
      {"ssn" + spaces(45) + "1", 48, true},
      {"ssn" + spaces(46) + "1", 49, false},
      {"\xC3\xA9ssn" + spaces(44) + "1", 49, true},   // the window starts after a cut character
      {"\xEF\xBC\xB3\xEF\xBC\xB3\xEF\xBC\xAE 1", 10, false},  // fullwidth capitals are not lowered
      {"", 0, false},
  };
  for (const ContextCase& c : cases) {
    EXPECT_EQ(has_context(c.text, c.offset, {"ssn", "social security"}), c.expected) << c.text;
  }
}

// The patterns are compiled in a faster form and searched only where a quick
// pre-scan finds room for a match; both must leave the matches of the
// patterns as written unchanged. Compared over texts built from pieces that
// match, pieces that almost match, and characters that test the edges.
TEST(RuleScannerTest, FastSearchFindsExactlyWhatThePatternsFind) {
  const std::vector<std::string> pieces = {
      "123-45-6789", "123456789", "4111 1111 1111 1111", "GB82 WEST 1234 5698 7654 32", "a.b+c@ex-ample.co",
      "+44 20 7946 0958", "(555) 123-4567", "555.123.4567", "192.168.1.1", "fe80::1ff:fe23", "12:30:45",
      "12/31/2024", "1-2-2024", "2024-01-05", "Jan 5th, 2024", "5 SEPTEMBER 2024", "\xC5\xBF" "ept. 5 2024",
      // the shortest matches
      "1/2/24", "1.2.3.4", "a@b.co", "1:2:3", "May 1 2024", "1 may 2024", "AB12CDEFGHIJKLM", "+1 23 45",
      "(555)123-4567", "123-456-7890",
      "0", "7", "42", "2024", " ", " ", "-", ".", "/", ":", "@", "+", "(", ")", ",", "\n", "a", "Z", "th", "x",
      "\xD9\xA3", "\xEF\xBC\x95", "\xC3\xA9", "\xCC\x81", "\xC2\xB2", "_", "\xE2\x80\xBF", "\xE2\x80\x8D",
      "\xE2\x93\x90", "\xFF", "\xC3"};
  std::mt19937 rng(12345);
  std::string corpus;
  for (int i = 0; i < 20000; ++i) corpus += pieces[rng() % pieces.size()];

  for (size_t p = 0; p < rule_scanner_internal::kPatternCount; ++p) {
    Result<UnicodeRegex> as_written = UnicodeRegex::compile(rule_scanner_internal::pattern_text(p));
    ASSERT_TRUE(as_written) << p;
    std::vector<std::pair<size_t, size_t>> expected;
    for (RegexMatches m(*as_written, corpus); m.next();) expected.emplace_back(m.start(), m.end());
    EXPECT_GT(expected.size(), 10u) << "pattern " << p + 1 << " is hardly exercised";
    EXPECT_EQ(rule_scanner_internal::pattern_matches(p, corpus, false), expected) << "pattern " << p + 1;
    EXPECT_EQ(rule_scanner_internal::pattern_matches(p, corpus, true), expected) << "pattern " << p + 1;
  }
}

// The pre-scan looks digits up in utf8proc's tables, the engine in its own:
// every character the engine takes for \d must be a digit to the pre-scan
// too, or matches written in it would be skipped.
TEST(RuleScannerTest, DigitTablesAgreeWithTheEngine) {
  std::string all;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    utf8proc_uint8_t buffer[4];
    all.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(utf8proc_encode_char(c, buffer)));
    all += ' ';
  }
  Result<UnicodeRegex> digit = UnicodeRegex::compile("\\d");
  ASSERT_TRUE(digit);
  size_t digits = 0;
  for (RegexMatches m(*digit, all); m.next(); ++digits) {
    utf8proc_int32_t c = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(all.data()) + m.start(), 4, &c);
    EXPECT_EQ(utf8proc_category(c), UTF8PROC_CATEGORY_ND) << std::hex << c;
  }
  EXPECT_GT(digits, 600u);
}

// Texts that make a backtracking search slow or deep finish, and finish
// with the right answer.
TEST(RuleScannerTest, LongRunsAreScannedInLinearTime) {
  const std::string local_part(300000, 'a');
  EXPECT_EQ(scan(local_part + "@", {C::email}), std::vector<Found>{});
  EXPECT_EQ(scan(local_part + "@ex.co", {C::email}).size(), 1u);

  std::string colons;
  for (int i = 0; i < 100000; ++i) colons += "1:";
  EXPECT_EQ(scan(colons, {C::ip}).size(), 100000u / 8);

  const std::string digits(200000, '7');
  EXPECT_EQ(scan(digits, kAll), std::vector<Found>{});
}

}  // namespace
}  // namespace nuvrel
