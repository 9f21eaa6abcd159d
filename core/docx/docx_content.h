// What a Word document holds once opened: its text and the text runs of each
// extracted part, in the order of the parts' w:t elements.
#ifndef NUVREL_CORE_DOCX_DOCX_CONTENT_H_
#define NUVREL_CORE_DOCX_DOCX_CONTENT_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace nuvrel {

struct DocxPart {
  std::string name;  // such as "word/document.xml"
  // One (start, end) byte range of DocxContent::text per w:t element, in
  // document order, empty elements included.
  std::vector<std::pair<size_t, size_t>> runs;
};

struct DocxContent {
  std::string text;
  std::string path;  // the source package, opened again by the writer
  std::vector<DocxPart> parts;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_DOCX_CONTENT_H_
