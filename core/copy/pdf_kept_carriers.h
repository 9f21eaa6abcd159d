// What the pages of a redacted PDF that would be copied as they are still
// carry of the redacted texts, anywhere in their objects.
//
// A page copied as it is takes along every object it reaches: its content
// and resources (forms, fonts, optional-content names), its
// annotations with their appearances, actions, popups, files and the field
// hierarchy above its widgets, its scripts, metadata, piece info,
// associated files and article beads. Its text was searched when the
// document was opened; none of these were, and any of them can repeat,
// on a page nobody redacted, what was taken off another page.
#ifndef NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_
#define NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_

#include <vector>

#include "core/base/core_error.h"
#include "core/copy/kept_text.h"
#include "core/page_geometry.h"

class QPDF;

namespace nuvrel {

struct KeptCarrierPage {
  // One of the page's annotations holds a kept text or, when the page was
  // searched whole, anything it reaches; what could not be searched whole
  // (past the walk's bounds, a stream that cannot be decoded within its
  // limit) counts as holding one. Such a page must not be copied as it is.
  bool holds = false;
  // The rectangles of the page's annotations that hold one and may be drawn
  // (not links, not hidden), widened by a point on every side, in points of
  // the displayed page (cropped and turned) with the origin at its bottom
  // left: where a picture of the page may show it.
  std::vector<Rect> drawn;
};

// How much of a page is searched: nothing (a page copied as it is that shows
// a kept text in its own text, left there by the user, so that nothing
// else it carries reveals more), its annotations (a page drawn as a
// picture: where the picture may show one), or everything it reaches (a
// page that would be copied as it is).
enum class CarrierSearchScope { kNothing, kAnnotations, kEverything };

// For each page i of `pdf` below `scopes.size()`, within `scopes[i]`,
// whether it holds a kept text and which of its annotations do: every
// string (literal or hexadecimal, in PDFDocEncoding or UTF-16), name and
// dictionary key it reaches, and the data of every stream it reaches
// (decoded, within the stream limit the opener enforces; the strings of
// content streams decoded as well) but pictures' samples, each as
// `kept.found_in_bytes` reads it. Other pages and the page tree are not
// entered: the copy takes none of them along. The result has one entry per
// entry of `scopes`.
Result<std::vector<KeptCarrierPage>> find_kept_carriers(QPDF& pdf, const std::vector<CarrierSearchScope>& scopes,
                                                        const KeptTexts& kept);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_KEPT_CARRIERS_H_
