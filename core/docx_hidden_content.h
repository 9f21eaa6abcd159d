// What a Word package holds beyond the text of its runs: the parts of a
// redacted copy that would give away what the document's visible text no
// longer shows, and the checks behind the copy's warnings about what stays
// unread.
#ifndef NUVREL_CORE_DOCX_HIDDEN_CONTENT_H_
#define NUVREL_CORE_DOCX_HIDDEN_CONTENT_H_

#include <string>
#include <string_view>

#include "core/core_error.h"

namespace nuvrel {

// The package's thumbnail, a picture of the first page ("docProps/thumbnail"
// with any extension): a copy leaves it out.
bool is_thumbnail_part(std::string_view name);

// The package relationships (_rels/.rels) or content types
// ([Content_Types].xml) without the element that refers to the thumbnail;
// everything else is written back as read.
Result<std::string> drop_thumbnail_references(std::string_view xml);

// Whether the part holds tracked deletions (w:delText, w:delInstrText).
bool holds_deleted_text(std::string_view xml);

// The part with the text of every tracked deletion masked (white space
// kept). Deleted text is not part of the document's visible text, so no
// redaction ever covers it, yet Word keeps it and shows it to anyone who
// looks at the changes.
Result<std::string> mask_deleted_text(std::string_view xml, char32_t mask);

// Whether a text part holds a field instruction (w:instrText, or the w:instr
// of a w:fldSimple) with an "@" or a digit, such as "HYPERLINK mailto:...".
bool holds_revealing_field(std::string_view xml);

// Whether a relationships part holds a hyperlink target with an "@" or a
// digit.
bool holds_revealing_hyperlink(std::string_view xml);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_HIDDEN_CONTENT_H_
