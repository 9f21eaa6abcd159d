#include "core/pdf/pdf_unsearched.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/pdf/pdf_annotation_flags.h"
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

constexpr pdfium::MatrixF kIdentity{1, 0, 0, 1, 0, 0};

// A picture may reach this far past the page as shown, in points: a
// scanner's picture rounded to whole pixels overhangs its page by a
// fraction of one, and a strip this narrow holds no line of print.
constexpr float kOverhang = 2.0f;

// `first`, then `second`.
pdfium::MatrixF then(const pdfium::MatrixF& first, const pdfium::MatrixF& second) {
  return {first.a * second.a + first.b * second.c,          first.a * second.b + first.b * second.d,
          first.c * second.a + first.d * second.c,          first.c * second.b + first.d * second.d,
          first.e * second.a + first.f * second.c + second.e, first.e * second.b + first.f * second.d + second.f};
}

// A rectangle of the page's user space: left, bottom, right, top.
struct Box {
  float l, b, r, t;
};

// The box around `box` once turned into the page's space, or nullopt where
// it bounds no place (NaN).
std::optional<Box> on_page(const Box& box, const pdfium::MatrixF& to_page) {
  Box out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const float x : {box.l, box.r}) {
    for (const float y : {box.b, box.t}) {
      const float page_x = to_page.a * x + to_page.c * y + to_page.e;
      const float page_y = to_page.b * x + to_page.d * y + to_page.f;
      out = {std::min(out.l, page_x), std::min(out.b, page_y), std::max(out.r, page_x), std::max(out.t, page_y)};
    }
  }
  if (!(out.l <= out.r && out.b <= out.t)) return std::nullopt;
  return out;
}

// The object's bounds in the page's space, or nullopt where they cannot be
// told.
std::optional<Box> page_bounds(const Pdfium& pdfium, pdfium::PageObject object, const pdfium::MatrixF& to_page) {
  Box box{};
  if (!pdfium.FPDFPageObj_GetBounds(object, &box.l, &box.b, &box.r, &box.t)) return std::nullopt;
  return on_page(box, to_page);
}

// What of `shown` the object's clipping paths leave, in the page's space:
// within the box around each path's points (a curve lies within the box of
// its control points). An object without any leaves it all.
Box unclipped(const Pdfium& pdfium, pdfium::PageObject object, const pdfium::MatrixF& to_page, Box shown) {
  const pdfium::ClipPath clip = pdfium.FPDFPageObj_GetClipPath(object);
  const int paths = clip == nullptr ? 0 : pdfium.FPDFClipPath_CountPaths(clip);
  for (int p = 0; p < paths; ++p) {
    const int segments = pdfium.FPDFClipPath_CountPathSegments(clip, p);
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < segments; ++k) {
      float x = 0, y = 0;
      const pdfium::PathSegment segment = pdfium.FPDFClipPath_GetPathSegment(clip, p, k);
      if (segment == nullptr || !pdfium.FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
      box = {std::min(box.l, x), std::min(box.b, y), std::max(box.r, x), std::max(box.t, y)};
    }
    const std::optional<Box> clipped = on_page(box, to_page);
    if (!clipped) continue;
    shown = {std::max(shown.l, clipped->l), std::max(shown.b, clipped->b), std::min(shown.r, clipped->r),
             std::min(shown.t, clipped->t)};
  }
  return shown;
}

// Whether `inner` lies within `outer`, widened by kOverhang.
bool within(const Box& inner, const Box& outer) {
  return inner.l >= outer.l - kOverhang && inner.r <= outer.r + kOverhang && inner.b >= outer.b - kOverhang &&
         inner.t <= outer.t + kOverhang;
}

// Whether the two overlap by more than kOverhang both ways.
bool overlap(const Box& a, const Box& b) {
  return std::min(a.r, b.r) - std::max(a.l, b.l) > kOverhang && std::min(a.t, b.t) - std::max(a.b, b.b) > kOverhang;
}

// Whether an annotation shown on the page (a box, a stamp, ink) is drawn
// over one of the pictures. Links draw at most a border; pop-ups show
// their parent's text; form fields stay fillable, and are not counted.
bool annotation_over(const Pdfium& pdfium, pdfium::Page page, const std::vector<Box>& pictures) {
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  bool over = false;
  for (int i = 0; i < count && !over; ++i) {
    const pdfium::Annotation annotation = pdfium.FPDFPage_GetAnnot(page, i);
    if (annotation == nullptr) continue;
    const int subtype = pdfium.FPDFAnnot_GetSubtype(annotation);
    pdfium::RectF rect{};
    if (subtype != pdfium::kAnnotationLink && subtype != pdfium::kAnnotationPopup &&
        subtype != pdfium::kAnnotationWidget &&
        (pdfium.FPDFAnnot_GetFlags(annotation) & (kPdfAnnotationHidden | kPdfAnnotationNoView)) == 0 &&
        pdfium.FPDFAnnot_HasKey(annotation, "AP") && pdfium.FPDFAnnot_GetRect(annotation, &rect)) {
      const Box box{std::min(rect.left, rect.right), std::min(rect.bottom, rect.top), std::max(rect.left, rect.right),
                    std::max(rect.bottom, rect.top)};
      over = std::any_of(pictures.begin(), pictures.end(), [&](const Box& picture) { return overlap(box, picture); });
    }
    pdfium.FPDFPage_CloseAnnot(annotation);
  }
  return over;
}

}  // namespace

PagePictures page_pictures(const Pdfium& pdfium, pdfium::Page page, bool try_decoding) {
  struct Pending {
    pdfium::PageObject form;  // nullptr for the page itself
    int depth;
    pdfium::MatrixF to_page;  // from the form's space to the page's
    Box shown;                // what of the page the form's clipping leaves
  };
  PagePictures found;
  pdfium::RectF page_box{};
  const bool bounded = try_decoding && pdfium.FPDF_GetPageBoundingBox(page, &page_box);
  const Box shown{page_box.left, std::min(page_box.bottom, page_box.top), page_box.right,
                  std::max(page_box.bottom, page_box.top)};
  // The pictures drawn so far, in the page's space, for the shapes drawn
  // after them. Objects are walked in the order they are drawn: a form's
  // objects where the form is, the page's after it.
  std::vector<Box> drawn;
  std::vector<std::pair<Pending, int>> resume;  // a form's parent and where it goes on
  size_t visited = 0;
  int tried = 0;
  double pixels = 0;
  Pending next{nullptr, 0, kIdentity, shown};
  int i = 0;
  while (true) {
    const int count = next.form == nullptr ? pdfium.FPDFPage_CountObjects(page)
                                           : pdfium.FPDFFormObj_CountObjects(next.form);
    if (i >= count) {
      if (resume.empty()) break;
      std::tie(next, i) = resume.back();
      resume.pop_back();
      continue;
    }
    if (++visited > kMaxObjectsVisited) {
      found.any = true;
      found.undecodable = found.undecodable || try_decoding;
      return found;
    }
    const pdfium::PageObject object =
        next.form == nullptr ? pdfium.FPDFPage_GetObject(page, i)
                             : pdfium.FPDFFormObj_GetObject(next.form, static_cast<unsigned long>(i));
    ++i;
    if (object == nullptr) continue;
    const int type = pdfium.FPDFPageObj_GetType(object);
    if (type == pdfium::kPageObjectImage) {
      found.any = true;
      if (!try_decoding) return found;
      found.undecodable = !decodes(pdfium, page, object, tried, pixels);
      if (found.undecodable) return found;
      const std::optional<Box> box = page_bounds(pdfium, object, next.to_page);
      if (bounded && (!box || !within(*box, unclipped(pdfium, object, next.to_page, next.shown)))) {
        found.partly_hidden = true;
      }
      if (box) drawn.push_back(*box);
    } else if (type == pdfium::kPageObjectPath && !found.partly_hidden && !drawn.empty()) {
      // A shape over a picture, filled or stroked, may hide some of it.
      if (const std::optional<Box> box = page_bounds(pdfium, object, next.to_page)) {
        found.partly_hidden = std::any_of(drawn.begin(), drawn.end(), [&](const Box& b) { return overlap(*box, b); });
      }
    }
    pdfium::MatrixF matrix{};
    if (type == pdfium::kPageObjectForm && next.depth < kMaxFormDepth &&
        pdfium.FPDFPageObj_GetMatrix(object, &matrix)) {
      resume.emplace_back(next, i);
      next = {object, next.depth + 1, then(matrix, next.to_page), unclipped(pdfium, object, next.to_page, next.shown)};
      i = 0;
    }
  }
  // OCR drew the page with its annotations as shown.
  if (!found.partly_hidden && !drawn.empty()) found.partly_hidden = annotation_over(pdfium, page, drawn);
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
