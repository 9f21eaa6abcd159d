// Masking a redacted text where it stands again in some encoded form: an
// attribute value with character references, a link target with percent
// escapes, a mail's quoted-printable body. The text is looked for in the
// decoded characters and masked in the bytes that encode it, so that the
// rest of the value keeps its bytes and its encoding stays valid.
#ifndef NUVREL_CORE_COPY_ENCODED_TEXT_MASKING_H_
#define NUVREL_CORE_COPY_ENCODED_TEXT_MASKING_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/copy/kept_text_search.h"

namespace nuvrel {

// The encodings undone before searching, outermost first.
struct TextEncodings {
  bool quoted_printable = false;  // =XX and soft line breaks
  bool entities = false;          // XML's five entities, a few of HTML's, and character references
  bool percent = false;           // %XX
};

struct MaskStyle {
  char32_t mask = U'\u2588';
  // Each mask written as a character reference (&#9608;), for HTML whose
  // character set is its own to choose.
  bool as_reference = false;
};

// `raw` with every occurrence of a text of `search` masked: one mask for
// each of its characters, white space kept. An occurrence counts only where
// it is not part of a longer word: when it begins (ends) with a letter or
// digit, the character before (after) it must not be an ASCII letter or
// digit, so that a redacted "Li" leaves "single" and "Calibri" alone.
// std::nullopt when nothing was masked.
std::optional<std::string> mask_encoded_text(std::string_view raw, const TextEncodings& encodings,
                                             const KeptTextSearch& search, const MaskStyle& style);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_ENCODED_TEXT_MASKING_H_
