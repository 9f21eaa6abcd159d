// The layers of a PDF (optional content) in its redacted copy.
//
// Which layers a reader shows is said by the catalog's optional-content
// properties, not by the pages: a page that draws a layer hidden in the
// source would show it in a copy without them, and with it whatever the
// layer holds, which nobody read where it is a picture.
#ifndef NUVREL_CORE_COPY_PDF_OPTIONAL_CONTENT_H_
#define NUVREL_CORE_COPY_PDF_OPTIONAL_CONTENT_H_

class QPDF;

namespace nuvrel {

// Whether `source` has layers: what a page draws in one may be hidden from
// its reader (and from OCR, which reads the page as drawn) and shown by
// another that turns the layer on, or only when printed.
bool has_optional_content(QPDF& source);

// Gives `out`, whose pages were copied over from `source`, the source's
// optional-content properties for the layers those pages use: the groups
// and the default configuration's states (on and off, locked, radio-button
// groups, usage by event, intent), so that the copy shows and hides what
// the source does. Layers only the other pages used, other configurations,
// and the names and labels the configuration gives are not carried over.
// Throws what qpdf throws.
void carry_optional_content(QPDF& source, QPDF& out);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_OPTIONAL_CONTENT_H_
