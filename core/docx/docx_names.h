// The namespaces of a Word package's XML, for matching its elements by
// namespace and local name: a part may bind any prefix to them, or none
// through a default namespace, so the prefix "w:" proves nothing.
#ifndef NUVREL_CORE_DOCX_DOCX_NAMES_H_
#define NUVREL_CORE_DOCX_DOCX_NAMES_H_

#include <string_view>

#include "core/docx/xml_pull_reader.h"

namespace nuvrel {

// WordprocessingML, as transitional and as strict documents name it.
inline constexpr std::string_view kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordStrictNamespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// The package's own parts, alike in both.
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// Whether the event is the WordprocessingML element `local` (a start, end or
// empty tag). A "w:" prefix bound to nothing counts as Word's too: such a
// part is not well-formed as to namespaces, yet what it writes as runs is
// better read (and masked) than copied unread.
inline bool is_word_element(const XmlEvent& event, std::string_view local) {
  if (event.local != local) return false;
  if (event.ns.empty()) return event.name.size() == local.size() + 2 && event.name.starts_with("w:");
  return event.ns == kWordNamespace || event.ns == kWordStrictNamespace;
}

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_DOCX_NAMES_H_
