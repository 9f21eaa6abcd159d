// What a PDF page carries besides its text layer: pictures, which may show
// text, and annotations with text of their own. Neither is searched when the
// page's text comes from its text layer, so the copy says where they are.
#ifndef NUVREL_CORE_PDF_PDF_UNSEARCHED_H_
#define NUVREL_CORE_PDF_PDF_UNSEARCHED_H_

#include "core/pdf/pdfium_binding.h"

namespace nuvrel {

// The pictures a page draws, directly or through its forms however deeply
// nested. A picture the renderer cannot decode draws nothing, so OCR reads
// nothing of it, while the copy would keep its data for a reader that does
// decode it: where asked, each picture's decoding is started to tell.
struct PagePictures {
  bool any = false;
  // One picture cannot be decoded, or they were too many to try.
  bool undecodable = false;
  // One is partly hidden: it reaches past the page as shown (a crop box
  // hides a part of a scan), or a shape is drawn over it (a box over a line
  // of a scan). OCR read only what shows, and a copy of the page as it is
  // would keep the rest. Told only where decoding is tried.
  bool partly_hidden = false;
};
PagePictures page_pictures(const Pdfium& pdfium, pdfium::Page page, bool try_decoding);

// The page's annotations that hold text (their contents or rich text): links,
// form fields (reported as form fields) and pop-ups (which show their
// parent's text) aside.
struct AnnotationText {
  bool any = false;    // kept with the page when it is copied unchanged
  bool drawn = false;  // free text with an appearance, which a picture of the page shows
};
AnnotationText page_annotation_text(const Pdfium& pdfium, pdfium::Page page);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_UNSEARCHED_H_
