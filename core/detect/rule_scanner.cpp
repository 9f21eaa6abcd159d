#include "core/detect/rule_scanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <utf8proc.h>

#include "core/base/unicode_regex.h"

namespace nuvrel {

namespace {

// Which parts of a text can hold a match of a pattern. A match is made only
// of the pattern's own characters, so it lies inside one maximal run of them;
// a run that fails a count every match meets cannot hold one, and the pattern
// is not run over it. Runs are found from their anchors (the mark, or else a
// digit), so text without any is passed over at memchr speed.
// Non-ASCII characters always count as the pattern's own, so the test can
// only let through too much, never too little.
struct Prefilter {
  std::string_view alphabet;  // the ASCII characters a match can hold
  size_t min_digits = 0;      // decimal digits of any script
  char mark = 0;              // a character every match holds ...
  size_t min_marks = 0;       // ... at least this many times
  size_t min_bytes = 0;
  // Whether runs are found from the mark (which must then be required)
  // rather than from digits (min_digits must then be at least 1).
  bool anchor_on_mark = false;
};

struct PatternDef {
  std::string_view text;
  // The characters a match can begin with, as a bracket class; empty for
  // the patterns that begin with a literal, which the engine finds by itself.
  std::string_view first;
  std::optional<Prefilter> prefilter;
};

constexpr std::string_view kDigits = "0123456789";
// What \d can begin with, for the engine's start-up scan: an ASCII digit or
// any other character.
constexpr std::string_view kDigitStart = R"([0-9\x{80}-\x{10FFFF}])";

enum Pattern : size_t { P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13, P14, kPatternCount };
static_assert(kPatternCount == rule_scanner_internal::kPatternCount);

// The fourteen patterns, exactly as the rules are defined. \d, \b and (?i)
// take their Unicode meanings (see unicode_regex.h). The patterns that begin
// with a literal need no pre-scan: the engine finds their start quickly.
const std::array<PatternDef, kPatternCount> kPatterns = {{
    {R"(\b(\d{3})[- ](\d{2})[- ](\d{4})\b)", kDigitStart, Prefilter{"0123456789- ", 9, 0, 0, 11}},
    {R"(\b\d{9}\b)", kDigitStart, Prefilter{kDigits, 9, 0, 0, 9}},
    {R"(\b\d(?:[ -]?\d){12,18}\b)", kDigitStart, Prefilter{"0123456789 -", 13, 0, 0, 13}},
    {R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}\b)", "[A-Z]", std::nullopt},
    {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[A-Za-z0-9._%+-]",
     Prefilter{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._%+-@", 0, '@', 1, 6, true}},
    {R"(\+\d{1,3}[ .-]?\(?\d{1,4}\)?(?:[ .-]?\d{2,4}){2,4})", "", std::nullopt},
    {R"(\(\d{3}\)[ .-]?\d{3}[ .-]?\d{4}\b)", "", std::nullopt},
    {R"(\b\d{3}[.-]\d{3}[.-]\d{4}\b)", kDigitStart, Prefilter{"0123456789.-", 10, 0, 0, 12}},
    {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", kDigitStart, Prefilter{"0123456789.", 4, '.', 3, 7, true}},
    {R"(\b(?:[0-9A-Fa-f]{1,4}:){2,7}[0-9A-Fa-f]{1,4}\b|\b(?:[0-9A-Fa-f]{1,4}:)+(?::[0-9A-Fa-f]{1,4})+\b)",
     "[0-9A-Fa-f]", Prefilter{"0123456789ABCDEFabcdef:", 0, ':', 2, 5, true}},
    {R"(\b\d{1,2}/\d{1,2}/(?:\d{4}|\d{2})\b)", kDigitStart, Prefilter{"0123456789/", 4, '/', 2, 6, true}},
    {R"(\b\d{1,2}-\d{1,2}-\d{4}\b)", kDigitStart, Prefilter{"0123456789-", 6, '-', 2, 8, true}},
    {R"(\b(?:19|20)\d{2}-\d{2}-\d{2}\b)", "[12]", std::nullopt},
    // The letters are those of the month names and day suffixes in both
    // cases; other characters that fold to them are not ASCII.
    {R"((?i)\b(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.? \d{1,2}(?:st|nd|rd|th)?,? \d{4}\b|\b\d{1,2} (?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?),? \d{4}\b)",
     R"([0-9\x{80}-\x{10FFFF}ADFJMNOSadfjmnos])",
     Prefilter{"abcdefghijlmnoprstuvyABCDEFGHIJLMNOPRSTUVY0123456789., ", 5, ' ', 2, 10}},
}};

// The form a pattern is compiled in. It finds exactly the matches of the
// pattern as written, with less work at each position tried:
//  - In every pattern, a \b that opens a top-level alternative stands before
//    an item that matches word characters only (digits, ASCII letters, month
//    names), so only the character before needs testing: (?<!\w). A \b that
//    closes an alternative stands after such an item (repeated at least
//    once) and becomes (?!\w). Any other \b is left whole.
//  - A look-ahead naming the characters a match can begin with lets the
//    engine skip straight to them instead of trying every position.
//  - The e-mail pattern gets a guard: a match cannot start just after a
//    character of its local part unless the search starts there (\G), since
//    the match one character earlier would have been found first. Without
//    it, every position of a long run of such characters would scan the
//    whole run again.
std::string engine_form(Pattern p) {
  const std::string_view text = kPatterns[p].text;
  const std::string word(kUnicodeWordClass);
  std::string body;
  int depth = 0;
  bool in_class = false;
  bool alternative_start = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      const char e = text[i + 1];
      ++i;
      if (!in_class && e == 'b' && depth == 0) {
        const bool closing = i + 1 == text.size() || text[i + 1] == '|';
        if (alternative_start) {
          body += "(?<!" + word + ")";
        } else if (closing) {
          body += "(?!" + word + ")";
        } else {
          body += "\\b";
        }
      } else {
        body += c;
        body += e;
      }
      alternative_start = false;
      continue;
    }
    if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
    } else if (c == '(') {
      if (depth == 0 && text.substr(i, 4) == "(?i)") {
        body += "(?i)";
        i += 3;
        continue;  // still at the start of the alternative
      }
      ++depth;
    } else if (c == ')') {
      --depth;
    }
    body += c;
    alternative_start = !in_class && depth == 0 && c == '|';
  }
  if (p == P5) body = "(?:\\G|(?<![A-Za-z0-9._%+-]))" + body;
  if (kPatterns[p].first.empty()) return body;
  return "(?=" + std::string(kPatterns[p].first) + ")(?:" + body + ")";
}

enum ByteFlag : uint8_t { kMember = 1, kDigit = 2, kMark = 4 };

struct CompiledPattern {
  UnicodeRegex regex;
  std::optional<Prefilter> prefilter;
  std::array<uint8_t, 256> flags{};  // ByteFlag bits of each byte value
};

CompiledPattern compile_pattern(Pattern p) {
  Result<UnicodeRegex> regex = UnicodeRegex::compile(engine_form(p));
  // The patterns are fixed; a failure here is a defect of this file.
  if (!regex) std::abort();
  CompiledPattern out{std::move(*regex), kPatterns[p].prefilter, {}};
  if (out.prefilter) {
    for (unsigned char c : out.prefilter->alphabet) out.flags[c] |= kMember;
    for (unsigned char c : kDigits) out.flags[c] |= kDigit;
    if (out.prefilter->mark != 0) out.flags[static_cast<unsigned char>(out.prefilter->mark)] |= kMark;
    for (size_t b = 0x80; b < 0x100; ++b) out.flags[b] |= kMember;
  }
  return out;
}

// Each pattern is compiled on its first use and kept for the life of the
// process; threads that need it meanwhile wait for the one compiling it.
const CompiledPattern& compiled(Pattern p) {
  static std::array<std::once_flag, kPatternCount> once;
  static std::array<std::optional<CompiledPattern>, kPatternCount> patterns;
  std::call_once(once[p], [p] { patterns[p].emplace(compile_pattern(p)); });
  return *patterns[p];
}

// Candidate runs closer together than this are searched in one go, which
// costs less than starting a search for each.
constexpr size_t kJoinGap = 16;

// The length of the character at `i` when it is a decimal digit of another
// script than ASCII, else 0.
size_t other_digit_length(const unsigned char* bytes, size_t i, size_t n) {
  utf8proc_int32_t code_point = -1;
  const utf8proc_ssize_t length = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(n - i), &code_point);
  if (length <= 0 || utf8proc_category(code_point) != UTF8PROC_CATEGORY_ND) return 0;
  return static_cast<size_t>(length);
}

// The first decimal digit at or after `i`. ASCII text is tested eight bytes
// at a time; non-ASCII characters are looked up.
size_t find_digit(const unsigned char* bytes, size_t i, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      const uint64_t low = word & ~kHigh;
      // The high bit of each byte of `low + k` tells whether that (7-bit)
      // byte is at least 0x80 - k; no byte carries into the next.
      const uint64_t at_least_0 = low + 0x5050505050505050ULL;
      const uint64_t above_9 = low + 0x4646464646464646ULL;
      const uint64_t hits = ((at_least_0 & ~above_9) | word) & kHigh;
      if (hits == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(__builtin_ctzll(hits) / 8);
    }
    if (bytes[i] < 0x80) {
      if (bytes[i] >= '0' && bytes[i] <= '9') return i;
      ++i;
    } else if (bytes[i] >= 0xC0 && other_digit_length(bytes, i, n) > 0) {
      return i;
    } else {
      ++i;
    }
  }
  return n;
}

// Calls search(from, to) over stretches of the text that hold every run that
// can hold a match; `to` is just past the character that ends the last run,
// which no match can hold, so that a search sees what follows a match.
template <typename Search>
void for_each_candidate_stretch(const CompiledPattern& pattern, std::string_view text, Search search) {
  const Prefilter& f = *pattern.prefilter;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const auto member = [&](size_t k) { return (pattern.flags[bytes[k]] & kMember) != 0; };
  const auto cut = [n](size_t end) { return end < n ? end + 1 : n; };
  bool open = false;
  size_t stretch_start = 0, stretch_end = 0;
  for (size_t i = 0; i < n;) {
    size_t anchor = n;
    if (f.anchor_on_mark) {
      const void* hit = std::memchr(bytes + i, f.mark, n - i);
      if (hit != nullptr) anchor = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
    } else {
      anchor = find_digit(bytes, i, n);
    }
    if (anchor >= n) break;
    // The anchor is one of the pattern's own characters: the run holds it.
    size_t run_start = anchor;
    while (run_start > 0 && member(run_start - 1)) --run_start;
    size_t digits = 0, marks = 0;
    for (i = run_start; i < n; ++i) {
      const uint8_t flag = pattern.flags[bytes[i]];
      if ((flag & kMember) == 0) break;
      digits += (flag >> 1) & 1;
      marks += (flag >> 2) & 1;
      if (bytes[i] >= 0xC0) digits += other_digit_length(bytes, i, n) > 0;
    }
    if (i - run_start < f.min_bytes || digits < f.min_digits || marks < f.min_marks) continue;
    if (open && run_start - stretch_end > kJoinGap) {
      search(stretch_start, cut(stretch_end));
      open = false;
    }
    if (!open) stretch_start = run_start;
    open = true;
    stretch_end = i;
  }
  if (open) search(stretch_start, cut(stretch_end));
}

// Every match of pattern `p` in the text, from left to right, without
// overlaps, exactly as a search over the whole text finds them.
template <typename OnMatch>
void for_each_match(Pattern p, std::string_view text, bool use_prefilter, OnMatch on_match) {
  const CompiledPattern& pattern = compiled(p);
  RegexMatches m(pattern.regex, text);
  if (!pattern.prefilter || !use_prefilter) {
    while (m.next()) on_match(m);
    return;
  }
  for_each_candidate_stretch(pattern, text, [&](size_t from, size_t to) {
    m.restart(from, to);
    while (m.next()) on_match(m);
  });
}

const std::vector<std::string_view> kSsnWords = {"ssn", "social security"};
const std::vector<std::string_view> kRoutingWords = {"routing", "aba"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_ascii_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit); }

// The value of a part written in ASCII digits only, or nullopt.
std::optional<uint32_t> read_number(std::string_view s) {
  if (!all_ascii_digits(s) || s.size() > 9) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint32_t>(c - '0');
  return v;
}

size_t count_ascii_digits(std::string_view s) { return std::count_if(s.begin(), s.end(), is_ascii_digit); }

size_t count_chars(std::string_view s) {
  return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool ssn_parts_valid(std::string_view area, std::string_view group, std::string_view serial) {
  const auto a = read_number(area), g = read_number(group), s = read_number(serial);
  if (!a || !g || !s) return false;
  return *a != 0 && *a != 666 && *a < 900 && *g != 0 && *s != 0;
}

bool luhn_valid(std::string_view match) {
  std::string digits;
  for (char c : match) {
    if (is_ascii_digit(c)) digits += c;
  }
  if (digits.size() < 13 || digits.size() > 19) return false;
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

bool iban_valid(std::string_view match) {
  std::string compact;
  for (char c : match) {
    if (c != ' ') compact += c;
  }
  const size_t length = count_chars(compact);
  for (const IbanLength& row : IBAN_LENGTHS) {
    if (compact.starts_with(row.country)) {
      if (length != row.length) return false;
      break;
    }
  }
  if (length < 15 || length > 34) return false;
  // Every character left is one byte when the walk succeeds: anything else
  // (a digit of another script included) fails it.
  const std::string rearranged = compact.substr(4) + compact.substr(0, 4);
  uint32_t r = 0;
  for (char c : rearranged) {
    uint32_t value;
    if (is_ascii_digit(c)) {
      value = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'Z') {
      value = static_cast<uint32_t>(c - 'A') + 10;
    } else {
      return false;
    }
    r = value < 10 ? (r * 10 + value) % 97 : (r * 100 + value) % 97;
  }
  return r == 1;
}

bool routing_valid(std::string_view text, size_t start, std::string_view match) {
  if (match.size() != 9 || !all_ascii_digits(match)) return false;
  int d[9];
  for (int i = 0; i < 9; ++i) d[i] = match[i] - '0';
  const int sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8]);
  if (sum % 10 != 0) return false;
  const int prefix = 10 * d[0] + d[1];
  const bool prefix_ok = prefix <= 12 || (prefix >= 21 && prefix <= 32) || (prefix >= 61 && prefix <= 72) || prefix == 80;
  return prefix_ok && has_context(text, start, kRoutingWords);
}

bool phone_digits_valid(std::string_view match) {
  const size_t n = count_ascii_digits(match);
  return n >= 7 && n <= 15;
}

bool ipv4_valid(std::string_view match) {
  size_t begin = 0;
  for (;;) {
    const size_t dot = match.find('.', begin);
    const auto part = read_number(match.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
    if (!part || *part > 255) return false;
    if (dot == std::string_view::npos) return true;
    begin = dot + 1;
  }
}

// Month-first and day-first dates both pass; the year is not examined.
bool numeric_date_valid(std::string_view match) {
  uint32_t parts[2] = {99, 99};
  size_t index = 0, begin = 0;
  while (index < 2) {
    const size_t sep = match.find_first_of("-/", begin);
    const std::string_view part = match.substr(begin, sep == std::string_view::npos ? sep : sep - begin);
    parts[index++] = read_number(part).value_or(99);
    if (sep == std::string_view::npos) break;
    begin = sep + 1;
  }
  const uint32_t a = parts[0], b = parts[1];
  return a != 0 && ((a <= 12 && b >= 1 && b <= 31) || (a <= 31 && b >= 1 && b <= 12));
}

// Runs one pattern over the whole text and adds each match that `accept`
// takes as an entity of the rule.
template <typename Accept>
void run_rule(std::vector<Entity>& out, std::string_view text, Pattern pattern, std::string_view label,
              CategoryKey category, float confidence, Accept accept) {
  for_each_match(pattern, text, true, [&](const RegexMatches& m) {
    if (accept(m)) add_rule_span(out, text, m.start(), m.end(), label, category, confidence);
  });
}

const auto kAcceptAll = [](const RegexMatches&) { return true; };

}  // namespace

void add_rule_span(std::vector<Entity>& out, std::string_view text, size_t start, size_t end, std::string_view label,
                   CategoryKey category, float confidence) {
  out.push_back(Entity::make(text, start, end, label, category, confidence, EntitySource::Rule));
}

bool has_context(std::string_view text, size_t offset, const std::vector<std::string_view>& words) {
  offset = std::min(offset, text.size());
  size_t lo = offset < 48 ? 0 : offset - 48;
  while (lo < offset && (static_cast<unsigned char>(text[lo]) & 0xC0) == 0x80) ++lo;
  std::string window(text.substr(lo, offset - lo));
  for (char& c : window) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return window.find(w) != std::string::npos; });
}

namespace rule_scanner_internal {
std::string_view pattern_text(size_t index) { return index < kPatternCount ? kPatterns[index].text : ""; }

std::vector<std::pair<size_t, size_t>> pattern_matches(size_t index, std::string_view text, bool prefilter) {
  std::vector<std::pair<size_t, size_t>> out;
  if (index >= kPatternCount) return out;
  for_each_match(static_cast<Pattern>(index), text, prefilter,
                 [&](const RegexMatches& m) { out.emplace_back(m.start(), m.end()); });
  return out;
}
}  // namespace rule_scanner_internal

std::vector<Entity> scan_rules(std::string_view text, const std::vector<CategoryKey>& categories) {
  std::vector<Entity> out;
  if (text.empty()) return out;
  const auto wanted = [&](CategoryKey key) {
    return std::find(categories.begin(), categories.end(), key) != categories.end();
  };

  if (wanted(CategoryKey::gov_id)) {
    run_rule(out, text, P1, "ssn", CategoryKey::gov_id, 0.97f,
             [](const RegexMatches& m) { return ssn_parts_valid(m.group(1), m.group(2), m.group(3)); });
    run_rule(out, text, P2, "ssn", CategoryKey::gov_id, 0.85f, [&](const RegexMatches& m) {
      if (!has_context(text, m.start(), kSsnWords)) return false;
      const std::string_view digits = m.group();
      return digits.size() == 9 && ssn_parts_valid(digits.substr(0, 3), digits.substr(3, 2), digits.substr(5, 4));
    });
  }
  if (wanted(CategoryKey::financial)) {
    run_rule(out, text, P3, "credit_card", CategoryKey::financial, 0.99f,
             [](const RegexMatches& m) { return luhn_valid(m.group()); });
    run_rule(out, text, P4, "iban", CategoryKey::financial, 0.99f,
             [](const RegexMatches& m) { return iban_valid(m.group()); });
    run_rule(out, text, P2, "routing", CategoryKey::financial, 0.97f,
             [&](const RegexMatches& m) { return routing_valid(text, m.start(), m.group()); });
  }
  if (wanted(CategoryKey::email)) {
    run_rule(out, text, P5, "email", CategoryKey::email, 0.95f, kAcceptAll);
  }
  if (wanted(CategoryKey::phone)) {
    const auto digits_ok = [](const RegexMatches& m) { return phone_digits_valid(m.group()); };
    run_rule(out, text, P6, "phone_intl", CategoryKey::phone, 0.90f, digits_ok);
    run_rule(out, text, P7, "phone", CategoryKey::phone, 0.90f, digits_ok);
    run_rule(out, text, P8, "phone", CategoryKey::phone, 0.90f, digits_ok);
  }
  if (wanted(CategoryKey::ip)) {
    run_rule(out, text, P9, "ipv4", CategoryKey::ip, 0.90f, [](const RegexMatches& m) { return ipv4_valid(m.group()); });
    run_rule(out, text, P10, "ipv6", CategoryKey::ip, 0.85f,
             [](const RegexMatches& m) { return std::count(m.group().begin(), m.group().end(), ':') >= 2; });
  }
  if (wanted(CategoryKey::date)) {
    const auto numeric_ok = [](const RegexMatches& m) { return numeric_date_valid(m.group()); };
    run_rule(out, text, P11, "date", CategoryKey::date, 0.70f, numeric_ok);
    run_rule(out, text, P12, "date", CategoryKey::date, 0.70f, numeric_ok);
    run_rule(out, text, P13, "date", CategoryKey::date, 0.70f, kAcceptAll);
    run_rule(out, text, P14, "date", CategoryKey::date, 0.70f, kAcceptAll);
  }
  return out;
}

}  // namespace nuvrel
