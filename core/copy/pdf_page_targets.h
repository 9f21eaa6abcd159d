// What a PDF page holds that the copy cannot search as text and the user
// should look at: link targets that may name a person (an address or a
// number in them), form field values too long to be read when the document
// was opened, and pictures its annotations draw (a stamp, a signature, a
// button's icon), which OCR reads only where it drew the page with them.
#ifndef NUVREL_CORE_COPY_PDF_PAGE_TARGETS_H_
#define NUVREL_CORE_COPY_PDF_PAGE_TARGETS_H_

#include <vector>

#include "core/base/core_error.h"

class QPDF;

namespace nuvrel {

struct PdfPageTargets {
  // A link action's target (a URI, or a launched file's name) holds an "@"
  // or a digit.
  bool revealing_link = false;
  // A text or choice field drawn on the page has a value longer than the
  // opener reads: it was never looked at for personal information.
  bool unread_field = false;
  // An annotation that is not hidden draws a picture in one of its
  // appearances; `unshown_annotation_pictures` where that appearance is not
  // the one drawn when the page is shown (the annotation prints but is not
  // shown, or the picture is in its rollover or pressed appearance or in a
  // state other than its own).
  bool annotation_pictures = false;
  bool unshown_annotation_pictures = false;
};

// One entry for each of the first `pages` pages of `pdf`.
Result<std::vector<PdfPageTargets>> read_page_targets(QPDF& pdf, size_t pages);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_PAGE_TARGETS_H_
