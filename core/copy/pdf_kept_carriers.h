// What a redacted PDF's pages that stay as they were still carry of the
// redacted texts outside their page content: link actions and form field
// values. The page content was searched; these were not, and a link's
// "mailto:" or a field's value repeats, on a page nobody redacted, what was
// taken off another page.
#ifndef NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_
#define NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_

#include "core/copy/kept_text.h"

class QPDF;

namespace nuvrel {

// On every page of `pdf`: an annotation whose action (its A, PA or AA entry,
// a link's target among them) holds a kept text loses that entry; a form
// field whose value holds one loses its value (V, and DV when that holds one
// too), and each of its widgets the appearance (AP) that draws it; a choice
// field loses each choice (in Opt) that holds one, and then its widget's
// appearance. Throws what qpdf throws.
void strip_kept_carriers(QPDF& pdf, const KeptTexts& kept);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_
