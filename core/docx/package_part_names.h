// How the package's own references (relationship targets, content type part
// names) name its entries.
#ifndef NUVREL_CORE_DOCX_PACKAGE_PART_NAMES_H_
#define NUVREL_CORE_DOCX_PACKAGE_PART_NAMES_H_

#include <string>
#include <string_view>

namespace nuvrel {

// The entry a reference names, given the folder it resolves from (such as
// "word/" for the targets of word/_rels/document.xml.rels, "" for the
// package's own): the XML escapes and (when `percent_decode`) the URI's
// escapes undone, any fragment cut, a leading "/" resolving from the root,
// and "." and ".." segments followed. "./thumbs/my%20page.png" from "" is
// the entry "thumbs/my page.png".
std::string package_part_name(std::string_view folder, std::string_view escaped_target, bool percent_decode = true);

// The folder a part's relative references resolve from: "word/" for
// "word/document.xml", "" for a part at the root.
std::string_view part_folder(std::string_view part);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_PACKAGE_PART_NAMES_H_
