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

// The warning of a Word or PDF copy that keeps link targets it did not change
// because they hold an "@" or digits, as addresses and numbers do.
inline constexpr std::string_view kLinkTargetsWarning =
    "hyperlink targets with \"@\" or digits copied unprocessed — review manually";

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

  // Whether `data`, bytes as a PDF string or stream holds them, holds one of
  // the texts: as UTF-8, as UTF-16 in either byte order, percent-decoded or
  // with HTML character references ("&#64;", "&commat;") resolved, compared
  // without regard to the case of ASCII letters. Reads `data` in place, a
  // piece at a time, so that a large stream is not copied whole for it.
  bool found_in_bytes(std::string_view data) const;

 private:
  std::vector<std::string> folded_;
  // Each text as UTF-16 bytes, big- and little-endian, folded as data is.
  std::vector<std::string> utf16_;
  size_t longest_ = 0;  // bytes, of any of the above
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_KEPT_TEXT_H_
