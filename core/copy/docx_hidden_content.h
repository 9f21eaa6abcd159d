// What a Word package holds beyond the text of its runs: the parts of a
// redacted copy that would give away what the document's visible text no
// longer shows, and the checks behind the copy's warnings about what it
// keeps unread.
#ifndef NUVREL_CORE_COPY_DOCX_HIDDEN_CONTENT_H_
#define NUVREL_CORE_COPY_DOCX_HIDDEN_CONTENT_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

// The package's thumbnail, a picture of the first page as it was before any
// redaction: every entry named "docProps/thumbnail" with any extension, and
// every target of a thumbnail relationship in the package relationships
// (`package_relationships`, the content of _rels/.rels; empty when there is
// none). Relationships that cannot be read name no thumbnail.
std::set<std::string> thumbnail_parts(const std::vector<std::string>& names, std::string_view package_relationships);

// The package relationships without the thumbnail relationships and without
// any relationship whose target is one of `dropped`; everything else is
// written back as read.
Result<std::string> drop_relationships_to(std::string_view xml, const std::set<std::string>& dropped);

// The relationships part without the relationships whose Id (as written)
// is one of `ids`; everything else is written back as read.
Result<std::string> drop_relationships_with_ids(std::string_view xml, const std::set<std::string>& ids);

// The content types ([Content_Types].xml) without the overrides of the
// `dropped` parts and without the defaults for an extension that only
// dropped parts have among `names` (every entry of the package); everything
// else is written back as read.
Result<std::string> drop_content_types_of(std::string_view xml, const std::set<std::string>& dropped,
                                          const std::vector<std::string>& names);

// Whether the part holds tracked deletions (w:delText, w:delInstrText).
bool holds_deleted_text(std::string_view xml);

// The part with the text of every tracked deletion masked (white space
// kept). Deleted text is not part of the document's visible text, so no
// redaction ever covers it, yet Word keeps it and shows it to anyone who
// looks at the changes.
Result<std::string> mask_deleted_text(std::string_view xml, char32_t mask);

// Whether a text part holds a field instruction (w:instrText, or the w:instr
// of a w:fldSimple) with an "@" or a digit, such as "HYPERLINK mailto:...".
// A part that cannot be read holds none.
bool holds_revealing_field(std::string_view xml);

// Whether a relationships part holds a hyperlink target with an "@" or a
// digit. A part that cannot be read holds none.
bool holds_revealing_hyperlink(std::string_view xml);

// Whether the part may hold descriptions or titles of drawings (the descr=
// and title= of wp:docPr and of a picture's cNvPr), which Word shows as
// alternative text.
bool holds_drawing_descriptions(std::string_view xml);

struct MaskedDescriptions {
  std::string xml;
  // Whether a description or title still holds an "@" or a digit.
  bool revealing = false;
};

// The part with every occurrence of a `redacted` text in a drawing's
// description or title masked (white space kept); everything else is
// written back as read. The descriptions are not part of the document's
// text, so nothing finds personal data in them, but they often repeat what
// the body says next to the picture.
Result<MaskedDescriptions> mask_drawing_descriptions(std::string_view xml, const std::vector<std::string>& redacted,
                                                     char32_t mask);

// What a copy keeps without having read it, beyond embedded objects: each
// kind found gives one warning.
struct DocxUnreadContent {
  bool hyperlinks = false;
  bool fields = false;
  bool custom_properties = false;
  bool custom_xml = false;
  bool pictures = false;
  bool descriptions = false;

  // Notes the kinds that an entry's name alone shows.
  void note_name(std::string_view name);

  // One warning for each kind found, in a fixed order.
  std::vector<std::string> warnings() const;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_DOCX_HIDDEN_CONTENT_H_
