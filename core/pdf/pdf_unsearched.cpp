#include "core/pdf/pdf_unsearched.h"

#include <utility>
#include <vector>

namespace nuvrel {
namespace {

// Forms nest, and a hostile file can nest them deeply or draw one form many
// times over; the walk stops after this many objects and then counts the
// page as holding a picture, since it cannot say that it does not.
constexpr size_t kMaxObjectsVisited = 1 << 20;
constexpr int kMaxFormDepth = 64;

}  // namespace

bool page_draws_picture(const Pdfium& pdfium, pdfium::Page page) {
  struct Pending {
    pdfium::PageObject form;  // nullptr for the page itself
    int depth;
  };
  std::vector<Pending> pending = {{nullptr, 0}};
  size_t visited = 0;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const int count = next.form == nullptr ? pdfium.FPDFPage_CountObjects(page)
                                           : pdfium.FPDFFormObj_CountObjects(next.form);
    for (int i = 0; i < count; ++i) {
      if (++visited > kMaxObjectsVisited) return true;
      const pdfium::PageObject object =
          next.form == nullptr ? pdfium.FPDFPage_GetObject(page, i)
                               : pdfium.FPDFFormObj_GetObject(next.form, static_cast<unsigned long>(i));
      if (object == nullptr) continue;
      const int type = pdfium.FPDFPageObj_GetType(object);
      if (type == pdfium::kPageObjectImage) return true;
      if (type == pdfium::kPageObjectForm && next.depth < kMaxFormDepth) pending.push_back({object, next.depth + 1});
    }
  }
  return false;
}

AnnotationText page_annotation_text(const Pdfium& pdfium, pdfium::Page page) {
  AnnotationText found;
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count && !found.drawn; ++i) {
    const pdfium::Annotation annotation = pdfium.FPDFPage_GetAnnot(page, i);
    if (annotation == nullptr) continue;
    const int subtype = pdfium.FPDFAnnot_GetSubtype(annotation);
    bool text = false;
    if (subtype != pdfium::kAnnotationLink && subtype != pdfium::kAnnotationWidget &&
        subtype != pdfium::kAnnotationPopup) {
      // The length in bytes of the UTF-16 value with its terminator, which
      // a missing key also gets: more than the terminator is some text.
      for (const char* key : {"Contents", "RC"}) {
        text = text || pdfium.FPDFAnnot_GetStringValue(annotation, key, nullptr, 0) > 2;
      }
    }
    // Free text shows its text through its appearance; without one,
    // PDFium draws nothing for it.
    const bool drawn = text && subtype == pdfium::kAnnotationFreeText && pdfium.FPDFAnnot_HasKey(annotation, "AP");
    pdfium.FPDFPage_CloseAnnot(annotation);
    found.any = found.any || text;
    found.drawn = found.drawn || drawn;
  }
  return found;
}

}  // namespace nuvrel
