// Which entries of a Word package hold the document's text.
#ifndef NUVREL_CORE_DOCX_DOCX_TEXT_PARTS_H_
#define NUVREL_CORE_DOCX_DOCX_TEXT_PARTS_H_

#include <cstddef>
#include <vector>

#include "core/docx/zip_archive.h"

namespace nuvrel {

// The indices of the entries whose text is read, in reading order: the
// main document, its headers, its footers, its footnotes, endnotes and
// comments, then its glossary; within each kind by the names' bytes, so
// header10.xml comes before header2.xml.
//
// A part is of a kind when a relationship of that kind points at it (from
// the package to the main document, from the main document or the glossary
// to the rest), when the content types give it that kind's type, or when it
// bears the name Word gives such a part (word/document.xml, word/header*.xml
// and so on). Part names are the package's choice: a part called
// word/hdr_first.xml is as much a header as word/header1.xml. A
// relationships part or content types that cannot be read name nothing.
std::vector<size_t> docx_text_parts(const ZipReader& package);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_DOCX_TEXT_PARTS_H_
