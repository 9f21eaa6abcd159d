#include "core/pdf/pdf_scan_resolution.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/pdf_render.h"

namespace nuvrel {
namespace {

constexpr float kDefaultDpi = 200.0f;
constexpr float kLowestDpi = 100.0f;
constexpr float kHighestDpi = 400.0f;
// A picture covers the page when it spans this much of its area: a
// scanner's picture may stop short of the page by a margin of a few points.
constexpr float kCoveredShare = 0.9f;
// A page of more objects than this is no plain scan; its objects are not
// walked for a picture.
constexpr int kMaxObjects = 4096;

}  // namespace

float ocr_render_scale(const Pdfium& pdfium, pdfium::Page page) {
  constexpr float kDefault = kDefaultDpi / 72.0f;
  const float page_w = pdfium.FPDF_GetPageWidthF(page);
  const float page_h = pdfium.FPDF_GetPageHeightF(page);
  const int count = pdfium.FPDFPage_CountObjects(page);
  if (!(page_w > 0 && page_h > 0) || count > kMaxObjects) return kDefault;
  // The page as displayed may be turned from its user space, where object
  // bounds are given: sides are compared longer with longer.
  const float page_long = std::max(page_w, page_h), page_short = std::min(page_w, page_h);
  float dpi = 0;
  double best_pixels = 0;
  for (int i = 0; i < count; ++i) {
    const pdfium::PageObject object = pdfium.FPDFPage_GetObject(page, i);
    if (object == nullptr || pdfium.FPDFPageObj_GetType(object) != pdfium::kPageObjectImage) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    pdfium::ImageMetadata meta{};
    if (!pdfium.FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top) ||
        !pdfium.FPDFImageObj_GetImageMetadata(object, nullptr, &meta) || meta.width == 0 || meta.height == 0) {
      continue;
    }
    const float w = std::fabs(right - left), h = std::fabs(top - bottom);
    const float shown_long = std::max(w, h), shown_short = std::min(w, h);
    if (!(std::min(shown_long, page_long) * std::min(shown_short, page_short) >= kCoveredShare * page_long * page_short)) {
      continue;
    }
    // A picture turned a quarter lays its rows along the page's height.
    const bool turned = (meta.width >= meta.height) != (w >= h);
    const float across = static_cast<float>(turned ? meta.height : meta.width) / w * 72.0f;
    const float down = static_cast<float>(turned ? meta.width : meta.height) / h * 72.0f;
    const double pixels = static_cast<double>(meta.width) * meta.height;
    if (pixels > best_pixels && std::isfinite(across) && std::isfinite(down)) {
      best_pixels = pixels;
      dpi = std::max(across, down);
    }
  }
  if (dpi == 0) return kDefault;
  float scale = std::clamp(dpi, kLowestDpi, kHighestDpi) / 72.0f;
  // A large page at a high resolution would pass the drawing limit: it is
  // drawn at the most that the limit allows, no less than the usual 200 dpi.
  const float most = std::sqrt(kMaxPagePixels / (page_w * page_h)) * 0.999f;
  if (scale > most) scale = std::max(most, std::min(scale, kDefault));
  return scale;
}

}  // namespace nuvrel
