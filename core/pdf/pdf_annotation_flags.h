// The bits of a PDF annotation's flags (its /F entry) that decide whether a
// reader shows it, as the renderer and the copy both read them.
#ifndef NUVREL_CORE_PDF_PDF_ANNOTATION_FLAGS_H_
#define NUVREL_CORE_PDF_PDF_ANNOTATION_FLAGS_H_

namespace nuvrel {

// Drawn nowhere, neither shown nor printed.
inline constexpr int kPdfAnnotationHidden = 2;
// Not drawn when the page is shown (it may still print).
inline constexpr int kPdfAnnotationNoView = 32;

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_ANNOTATION_FLAGS_H_
