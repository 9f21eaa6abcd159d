// The warnings of a redacted PDF about what it holds unsearched: pictures
// (which may show text) on pages whose text came from their text layer, and
// annotations with text of their own. One warning for each kind, naming its
// pages however many there are.
#ifndef NUVREL_CORE_COPY_PDF_WARNINGS_H_
#define NUVREL_CORE_COPY_PDF_WARNINGS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/copy/pdf_page_targets.h"
#include "core/pdf/pdf_content.h"

namespace nuvrel {

// `pictured[i]` says whether the writer makes page i into a picture; the
// others are copied unchanged, and on those count:
// - pictures, the page's own and its annotations' (`targets`), where its
//   text came from its text layer; where OCR read it (the page drawn as
//   shown, with its annotations), pictures of annotations not shown so;
// - in warnings of their own, on pages OCR read: pictures the renderer
//   cannot all decode, and pictures of a `layered` document (one with
//   optional content, whose hidden layers OCR did not see);
// - annotation text, which also counts on pages made into pictures where
//   the annotation draws its text (free text with an appearance).
std::vector<std::string> unsearched_content_warnings(const PdfContent& content,
                                                     const std::vector<PdfPageTargets>& targets,
                                                     const std::vector<bool>& pictured, bool layered);

// Link targets with "@" or digits on pages copied unchanged (a picture
// keeps no link), in the words a Word copy uses for its hyperlinks, and
// form field values too long to have been read, on any page.
std::vector<std::string> page_target_warnings(const std::vector<PdfPageTargets>& targets,
                                              const std::vector<bool>& pictured);

// 0-based page indices, ascending, as the user counts them: "page 5" or
// "pages 1-3, 6".
std::string page_list(const std::vector<size_t>& pages);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_WARNINGS_H_
