// What a Word copy keeps of the redacted texts outside the runs it masks:
// hyperlink targets (in a part's relationships) and field instructions
// (such as HYPERLINK "mailto:..."). Neither is part of the document's
// visible text, yet each repeats the address the visible text showed.
#ifndef NUVREL_CORE_COPY_DOCX_KEPT_LINKS_H_
#define NUVREL_CORE_COPY_DOCX_KEPT_LINKS_H_

#include <set>
#include <string>
#include <string_view>

#include "core/base/core_error.h"
#include "core/copy/kept_text.h"

namespace nuvrel {

// The relationships part of a part: "word/_rels/document.xml.rels" for
// "word/document.xml".
std::string relationships_part_of(std::string_view part);

// The Ids (as written) of the hyperlink relationships in a relationships
// part whose target, unescaped, holds a kept text. A part that cannot be
// read names none.
std::set<std::string> kept_hyperlink_ids(std::string_view relationships, const KeptTexts& kept);

// Whether `xml` may need strip_kept_links: it refers to one of `ids` or holds
// a field instruction.
bool may_hold_kept_links(std::string_view xml, const std::set<std::string>& ids);

// The text part with each hyperlink whose relationship is one of `ids`
// unwrapped (its runs stay, the w:hyperlink element around them goes), each
// drawing's link to one of them (a:hlinkClick, a:hlinkHover) removed, and
// each field instruction that holds a kept text masked (white space kept):
// a complex field's instruction, possibly split over several w:instrText
// elements, is judged whole; a simple field's w:instr attribute on its own.
// Everything else is written back as read.
Result<std::string> strip_kept_links(std::string_view xml, const std::set<std::string>& ids, const KeptTexts& kept,
                                     char32_t mask);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_DOCX_KEPT_LINKS_H_
