// The warnings of a redacted PDF about what it holds unsearched: pictures
// (which may show text) on pages whose text came from their text layer, and
// annotations with text of their own. One warning for each kind, naming its
// pages however many there are.
#ifndef NUVREL_CORE_COPY_PDF_WARNINGS_H_
#define NUVREL_CORE_COPY_PDF_WARNINGS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/page_geometry.h"
#include "core/pdf/pdf_content.h"

namespace nuvrel {

// `rects` holds each page's redaction rectangles as the writer uses them:
// a page with any is made into a picture, the others are copied unchanged.
// Pictures count on pages copied unchanged whose text did not come from OCR
// (OCR read them); annotation text counts on pages copied unchanged, and on
// pictures of pages where the annotation draws its text (free text with an
// appearance).
std::vector<std::string> unsearched_content_warnings(const PdfContent& content,
                                                     const std::vector<std::vector<Rect>>& rects);

// 0-based page indices, ascending, as the user counts them: "page 5" or
// "pages 1-3, 6".
std::string page_list(const std::vector<size_t>& pages);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_WARNINGS_H_
