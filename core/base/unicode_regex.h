// Regular expressions with Unicode semantics over UTF-8 text.
//
// `\d` is any Unicode decimal digit; `\w` is Unicode's word character
// (Alphabetic, marks, decimal digits, connector punctuation and the two
// join controls) and `\b`/`\B` the boundary between word and non-word
// characters; `(?i)` folds case by Unicode simple case folding; bracket ranges
// such as [A-Z] are ranges of code points; matching is leftmost-first, as in
// Perl. Offsets are byte offsets. Text that is not valid UTF-8 is matched
// safely (ill-formed bytes match nothing) rather than rejected.
#ifndef NUVREL_CORE_BASE_UNICODE_REGEX_H_
#define NUVREL_CORE_BASE_UNICODE_REGEX_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/core_error.h"

namespace nuvrel {

// A compiled pattern: read-only once made, so one object may be matched from
// several threads at once.
class UnicodeRegex {
 public:
  // Compiles `pattern` (just-in-time compiled when the platform allows).
  // `caseless` has the effect of a leading (?i).
  static Result<UnicodeRegex> compile(std::string_view pattern, bool caseless = false);

  UnicodeRegex(UnicodeRegex&&) noexcept;
  UnicodeRegex& operator=(UnicodeRegex&&) noexcept;
  ~UnicodeRegex();

  // The number of capture groups.
  size_t group_count() const;

 private:
  friend class RegexMatches;
  struct Code;
  explicit UnicodeRegex(std::unique_ptr<Code> code);
  std::unique_ptr<Code> code_;
};

// The non-overlapping matches of a regex in a text, from left to right:
//   for (RegexMatches m(regex, text); m.next();) use(m.start(), m.end());
// The regex and the text must outlive the iterator. One iterator belongs to
// one thread.
class RegexMatches {
 public:
  RegexMatches(const UnicodeRegex& regex, std::string_view text);
  RegexMatches(const RegexMatches&) = delete;
  RegexMatches& operator=(const RegexMatches&) = delete;
  ~RegexMatches();

  // Moves to the next match; false when there is none left.
  bool next();

  // Goes on searching from `from`, looking only at the text before `to`
  // (look-behind still sees the text before `from`). A match needs no more
  // than the character after it to be decided, so cutting at a character
  // that no match can hold, plus that character, changes nothing.
  void restart(size_t from, size_t to);

  // Byte offsets of the current match (group 0) or of one capture group;
  // both are npos for a group that took no part in the match.
  size_t start(size_t group = 0) const;
  size_t end(size_t group = 0) const;
  // The text of the current match or group (empty when it took no part).
  std::string_view group(size_t group = 0) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Unicode's word character as a bracket class, for patterns that spell out
// one side of a word boundary themselves.
inline constexpr std::string_view kUnicodeWordClass = R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D}])";

// `pattern` rewritten so that \w, \W, \b and \B outside bracket classes and
// \Q...\E quotes follow Unicode's word definition (the engine's own idea of
// a word character is narrower). Exposed for tests.
std::string with_unicode_word_classes(std::string_view pattern);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_UNICODE_REGEX_H_
