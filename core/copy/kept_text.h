// The texts a redacted copy removes, looked for again in what the copy
// carries besides the text it masks or draws over: link targets, form field
// values, field instructions and bookmark titles. None of these is part of
// the text that was searched, yet each can repeat what was redacted, as a
// link "mailto:" does the address shown beside it.
#ifndef NUVREL_CORE_COPY_KEPT_TEXT_H_
#define NUVREL_CORE_COPY_KEPT_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/copy/redacted_copy.h"

namespace nuvrel {

class KeptTexts {
 public:
  // The text of each merged span of `text`, trimmed of white space; spans
  // of white space only are left out.
  KeptTexts(std::string_view text, const std::vector<Span>& merged);

  bool empty() const { return folded_.empty(); }

  // The texts, their ASCII letters lower-cased.
  const std::vector<std::string>& texts() const { return folded_; }

  // Whether `value`, as it stands or percent-decoded, holds one of the texts,
  // compared without regard to the case of ASCII letters.
  bool found_in(std::string_view value) const;

 private:
  std::vector<std::string> folded_;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_KEPT_TEXT_H_
