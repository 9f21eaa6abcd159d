// The warnings of a redacted PDF about what was copied without being
// searched: pictures (which may show text) on pages whose text came from
// their text layer, and annotations with text of their own on pages copied
// unchanged. One warning for each kind, naming its pages, however many.
#ifndef NUVREL_CORE_PDF_WARNINGS_H_
#define NUVREL_CORE_PDF_WARNINGS_H_

#include <string>
#include <vector>

#include "core/page_geometry.h"
#include "core/pdf_content.h"

namespace nuvrel {

// `rects` holds each page's redaction rectangles (empty for a page copied
// unchanged), as the writer uses them.
std::vector<std::string> unsearched_content_warnings(const PdfContent& content,
                                                     const std::vector<std::vector<Rect>>& rects);

// 0-based page indices, ascending, as "page 4" or "pages 0-2, 5".
std::string page_list(const std::vector<size_t>& pages);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_WARNINGS_H_
