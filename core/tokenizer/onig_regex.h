// The tokenizer's regular expressions, in the dialect tokenizer.json files
// are written for (Oniguruma's). Oniguruma itself stays inside the .cpp.
#ifndef NUVREL_CORE_TOKENIZER_ONIG_REGEX_H_
#define NUVREL_CORE_TOKENIZER_ONIG_REGEX_H_

#include <memory>
#include <string>
#include <string_view>

#include "core/base/core_error.h"
#include "core/tokenizer/normalized_string.h"

namespace nuvrel::tok {

class OnigRegex {
 public:
  // Fails with Oniguruma's own description of what is wrong with `pattern`.
  static Result<OnigRegex> compile(std::string_view pattern);
  // A pattern matching `literal` exactly.
  static Result<OnigRegex> compile_literal(std::string_view literal);

  // Non-overlapping matches of the whole of `text`, with the pieces between
  // them, as the reference's iteration finds them (an empty match right after
  // a match is skipped).
  Matches find_matches(std::string_view text) const;

 private:
  struct Compiled;
  explicit OnigRegex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

// A word character as the reference's \w sees it (Alphabetic, marks, decimal
// digits, connector punctuation, join controls).
bool is_regex_word_char(char32_t c);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_ONIG_REGEX_H_
