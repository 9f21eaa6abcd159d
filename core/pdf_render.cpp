/*
 * Ties PDFium's form environment and loaded pages to C++ lifetimes, and draws a page into tightly
 * packed RGB. The form comes first, its handle is passed to the page and to the drawing, and the
 * page must be gone before the form is. A document without a form leaves the handle null, which
 * skips the page notifications and the form drawing.
 */
#include "core/pdf_render.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <fmt/format.h>

namespace nuvrel {

PdfForm::PdfForm(const Pdfium& pdfium, pdfium::Document document) : pdfium_(pdfium) {
  if (pdfium.FPDF_GetFormType(document) != pdfium::kFormTypeNone) {
    // PDFium keeps the pointer to info_ until the environment is closed, so this object must stay
    // at its address.
    handle_ = pdfium.FPDFDOC_InitFormFillEnvironment(document, &info_);
  }
}

PdfForm::~PdfForm() {
  if (handle_ != nullptr) pdfium_.FPDFDOC_ExitFormFillEnvironment(handle_);
}

PdfLoadedPage::PdfLoadedPage(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form)
    : pdfium_(pdfium), form_(form), page_(pdfium, page) {
  if (page_ && form_ != nullptr) pdfium_.FORM_OnAfterLoadPage(page_.get(), form_);
}

PdfLoadedPage::~PdfLoadedPage() {
  // Members are destroyed after this body, so the page is still open when the form is notified.
  if (page_ && form_ != nullptr) pdfium_.FORM_OnBeforeClosePage(page_.get(), form_);
}

std::expected<RgbRaster, std::string> render_page_rgb(const Pdfium& pdfium, pdfium::Page page, float scale,
                                                      pdfium::FormHandle form) {
  // Points times scale gives pixels: 612 points at 150 dpi (scale 150/72) make 1275.
  const float width = std::round(pdfium.FPDF_GetPageWidthF(page) * scale);
  const float height = std::round(pdfium.FPDF_GetPageHeightF(page) * scale);
  // Written as a negation so that NaN is refused too, and tested in float because converting an
  // out-of-range value to int is undefined.
  if (!(width >= 1 && height >= 1 && width * height <= kMaxPagePixels)) {
    return std::unexpected(fmt::format("a page of {}x{} pixels is too large to draw", width, height));
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  PdfBitmapHandle bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(w, h, pdfium::kBitmapBgra, nullptr, 0));
  if (!bitmap) return std::unexpected(fmt::format("cannot create a bitmap of {}x{} pixels", w, h));
  // Opaque white goes in first, since the page paints only its own content over it.
  pdfium.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
  constexpr int kFlags = pdfium::kRenderAnnotations | pdfium::kRenderReverseByteOrder;
  pdfium.FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, w, h, 0, kFlags);
  // Form fields are drawn by this separate call, with the same size and flags so that they line up
  // with the page.
  if (form != nullptr) pdfium.FPDF_FFLDraw(form, bitmap.get(), page, 0, 0, w, h, 0, kFlags);

  // With the reversed byte order each pixel is R, G, B, A in memory.
  const auto* buffer = static_cast<const uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = pdfium.FPDFBitmap_GetStride(bitmap.get());
  if (buffer == nullptr || stride < w * 4) return std::unexpected(std::string("the rendered bitmap has no pixels"));
  RgbRaster raster;
  try {
    raster.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  } catch (const std::bad_alloc&) {
    return std::unexpected(fmt::format("out of memory for a picture of {}x{} pixels", w, h));
  }
  raster.width = static_cast<uint32_t>(w);
  raster.height = static_cast<uint32_t>(h);
  uint8_t* out = raster.pixels.data();
  for (int y = 0; y < h; ++y) {
    // Rows are located by stride, which may exceed w * 4 through padding.
    const uint8_t* row = buffer + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Copies three bytes of every four and drops alpha: a row of 2 pixels goes from 8 bytes to 6.
    for (int x = 0; x < w; ++x, out += 3) std::memcpy(out, row + 4 * x, 3);
  }
  return raster;
}

}  // namespace nuvrel
