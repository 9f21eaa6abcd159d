#include "core/pdf/pdf_unsearched.h"

#include <utility>
#include <vector>

#include "core/pdf/pdf_render.h"

namespace nuvrel {
namespace {

// Forms nest, and a hostile file can nest them deeply or draw one form many
// times over; the walk stops after this many objects and then counts the
// page as holding a picture, since it cannot say that it does not.
constexpr size_t kMaxObjectsVisited = 1 << 20;
constexpr int kMaxFormDepth = 64;
// Each picture is tried anew wherever it is drawn, and a form drawn many
// times draws its pictures as often: past this many tries, or this many
// pixels (some kinds of picture are decoded whole to be tried), the page's
// pictures count as not all decodable, since that cannot be told.
constexpr int kMaxPicturesTried = 1024;
constexpr double kMaxPixelsTried = 2.0 * kMaxPagePixels;

// Whether the renderer can start decoding the picture: it reads the
// picture's header (a JPEG's, for one) and reports no pixel size without
// one it understands. A picture whose data breaks off after its header is
// drawn as far as it goes, and what OCR reads of it is what there is.
bool decodes(const Pdfium& pdfium, pdfium::Page page, pdfium::PageObject picture, int& tried, double& pixels) {
  pdfium::ImageMetadata meta{};
  if (++tried > kMaxPicturesTried || !pdfium.FPDFImageObj_GetImageMetadata(picture, page, &meta)) return false;
  pixels += static_cast<double>(meta.width) * meta.height;
  return pixels <= kMaxPixelsTried && meta.bits_per_pixel > 0;
}

}  // namespace

PagePictures page_pictures(const Pdfium& pdfium, pdfium::Page page, bool try_decoding) {
  struct Pending {
    pdfium::PageObject form;  // nullptr for the page itself
    int depth;
  };
  PagePictures found;
  std::vector<Pending> pending = {{nullptr, 0}};
  size_t visited = 0;
  int tried = 0;
  double pixels = 0;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const int count = next.form == nullptr ? pdfium.FPDFPage_CountObjects(page)
                                           : pdfium.FPDFFormObj_CountObjects(next.form);
    for (int i = 0; i < count; ++i) {
      if (++visited > kMaxObjectsVisited) {
        found.any = true;
        found.undecodable = found.undecodable || try_decoding;
        return found;
      }
      const pdfium::PageObject object =
          next.form == nullptr ? pdfium.FPDFPage_GetObject(page, i)
                               : pdfium.FPDFFormObj_GetObject(next.form, static_cast<unsigned long>(i));
      if (object == nullptr) continue;
      const int type = pdfium.FPDFPageObj_GetType(object);
      if (type == pdfium::kPageObjectImage) {
        found.any = true;
        if (!try_decoding) return found;
        found.undecodable = !decodes(pdfium, page, object, tried, pixels);
        if (found.undecodable) return found;
      }
      if (type == pdfium::kPageObjectForm && next.depth < kMaxFormDepth) pending.push_back({object, next.depth + 1});
    }
  }
  return found;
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
