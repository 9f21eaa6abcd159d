// The namespaces of a Word package's XML, for matching its elements and
// attributes by namespace and local name: a part may bind any prefix to
// them, or none through a default namespace, so the prefix "w:" proves
// nothing.
#ifndef NUVREL_CORE_DOCX_DOCX_NAMES_H_
#define NUVREL_CORE_DOCX_DOCX_NAMES_H_

#include <optional>
#include <string_view>

#include "core/docx/xml_pull_reader.h"

namespace nuvrel {

// A namespace of the document's own XML: its transitional and strict names,
// and the prefix documents conventionally give it.
struct OfficeNamespace {
  std::string_view transitional;
  std::string_view strict;
  std::string_view prefix;
};

// WordprocessingML.
inline constexpr OfficeNamespace kWordNames{"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                            "http://purl.oclc.org/ooxml/wordprocessingml/main", "w"};
// The relationship references of the document's parts (r:id).
inline constexpr OfficeNamespace kRelationshipNames{
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships", "r"};
// DrawingML, which a picture's hyperlinks (a:hlinkClick) belong to.
inline constexpr OfficeNamespace kDrawingNames{"http://schemas.openxmlformats.org/drawingml/2006/main",
                                               "http://purl.oclc.org/ooxml/drawingml/main", "a"};

inline constexpr std::string_view kWordNamespace = kWordNames.transitional;
inline constexpr std::string_view kWordStrictNamespace = kWordNames.strict;

// The package's own parts, alike in both.
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// Whether `qualified` (an element's or a prefixed attribute's name as
// written, its prefix bound to `uri`) is in `names`. The conventional prefix
// bound to nothing counts too: such a part is not well-formed as to
// namespaces, yet what it writes as runs, links and fields is better read
// (and masked) than copied unread.
inline bool in_namespace(const OfficeNamespace& names, std::string_view uri, std::string_view qualified) {
  if (uri.empty()) {
    return qualified.size() > names.prefix.size() && qualified.starts_with(names.prefix) &&
           qualified[names.prefix.size()] == ':';
  }
  return uri == names.transitional || uri == names.strict;
}

// Whether the event is the element `local` of `names` (a start, end or
// empty tag).
inline bool is_element(const XmlEvent& event, const OfficeNamespace& names, std::string_view local) {
  return event.local == local && in_namespace(names, event.ns, event.name);
}

inline bool is_word_element(const XmlEvent& event, std::string_view local) {
  return is_element(event, kWordNames, local);
}

// Whether the event opens the element `local` of `names` (a start or empty
// tag).
inline bool opens_element(const XmlEvent& event, const OfficeNamespace& names, std::string_view local) {
  return (event.kind == XmlEventKind::kStart || event.kind == XmlEventKind::kEmpty) &&
         is_element(event, names, local);
}

// The value, still escaped, of the attribute `local` of `names` on the
// element `reader` just reported; std::nullopt when it has none. Only a
// prefixed attribute is in a namespace: the default namespace is not an
// attribute's.
inline std::optional<std::string_view> office_attribute(const XmlPullReader& reader, const XmlEvent& event,
                                                        const OfficeNamespace& names, std::string_view local) {
  std::optional<std::string_view> found;
  for_each_xml_attribute(event.raw, [&](std::string_view name, std::string_view value) {
    const size_t colon = name.find(':');
    if (found || colon == std::string_view::npos || name.substr(colon + 1) != local) return;
    if (in_namespace(names, reader.attribute_namespace(name), name)) found = value;
  });
  return found;
}

// The package's relationships are matched by local name alone, whatever
// namespace (if any) they bind: what decides is which relationship a
// dropped part or link has, and a part readers would refuse for its
// namespace is still better without it.
inline bool is_relationship(const XmlEvent& event) {
  return (event.kind == XmlEventKind::kStart || event.kind == XmlEventKind::kEmpty) && event.local == "Relationship";
}

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_DOCX_NAMES_H_
