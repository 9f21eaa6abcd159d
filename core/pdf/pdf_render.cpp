/*
 * Draws a PDFium page into memory and ties the form-fill calls to object lifetimes. The handle
 * from PdfForm goes to PdfLoadedPage and to the render functions, so the form must outlive the
 * pages loaded with it. render_page_rgbx does the drawing, at four bytes a pixel; render_page_rgb
 * runs it on a temporary raster and packs the result to three.
 */
#include "core/pdf/pdf_render.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "platform/huge_pages.h"

namespace nuvrel {

PdfForm::PdfForm(const Pdfium& pdfium, pdfium::Document document) : pdfium_(pdfium) {
  if (pdfium.FPDF_GetFormType(document) != pdfium::kFormTypeNone) {
    // This can fail and leave the handle null, which the code below treats like a document without
    // a form.
    handle_ = pdfium.FPDFDOC_InitFormFillEnvironment(document, &info_);
  }
}

PdfForm::~PdfForm() {
  if (handle_ != nullptr) pdfium_.FPDFDOC_ExitFormFillEnvironment(handle_);
}

// Takes over `page`, even a null one from a failed load, for which the form is told nothing.
PdfLoadedPage::PdfLoadedPage(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form)
    : pdfium_(pdfium), form_(form), page_(pdfium, page) {
  if (page_ && form_ != nullptr) pdfium_.FORM_OnAfterLoadPage(page_.get(), form_);
}

// The body runs before the members are destroyed, so the form hears of the closing while `page_`
// is still open.
PdfLoadedPage::~PdfLoadedPage() {
  if (page_ && form_ != nullptr) pdfium_.FORM_OnBeforeClosePage(page_.get(), form_);
}

std::expected<void, std::string> render_page_rgbx(const Pdfium& pdfium, pdfium::Page page, float scale,
                                                  pdfium::FormHandle form, RgbxRaster& picture) {
  // A page of 612 x 792 points at a scale of 200/72 becomes 1700 x 2200 pixels.
  const float width = std::round(pdfium.FPDF_GetPageWidthF(page) * scale);
  const float height = std::round(pdfium.FPDF_GetPageHeightF(page) * scale);
  // The negated form also refuses NaN. It must precede the casts, as converting an out-of-range
  // float to int is undefined; within the limit, the row size w * 4 fits an int too.
  if (!(width >= 1 && height >= 1 && width * height <= kMaxPagePixels)) {
    return std::unexpected(fmt::format("a page of {}x{} pixels is too large to draw", width, height));
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (picture.capacity < bytes) {
    try {
      // The new block is allocated before the old one is freed, so if this throws, `picture` keeps
      // memory that matches its capacity.
      picture.pixels.reset(new uint8_t[bytes]);  // left uninitialised: the fill below covers it
      platform::prefer_huge_pages(picture.pixels.get(), bytes);
    } catch (const std::bad_alloc&) {
      return std::unexpected(fmt::format("out of memory for a picture of {}x{} pixels", w, h));
    }
    picture.capacity = bytes;
  }
  // PDFium draws straight into the picture's memory, which it does not own.
  PdfBitmapHandle bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(w, h, pdfium::kBitmapBgra, picture.pixels.get(), w * 4));
  if (!bitmap) return std::unexpected(fmt::format("cannot create a bitmap of {}x{} pixels", w, h));
  // Reused memory still holds the previous drawing. White has the same bytes in either channel
  // order, so the reversal below does not affect it.
  pdfium.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
  // With the reversed byte order each pixel is R, G, B, A in memory.
  constexpr int kFlags = pdfium::kRenderAnnotations | pdfium::kRenderReverseByteOrder;
  pdfium.FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, w, h, 0, kFlags);
  // The same rectangle and flags as for the page keep the fields aligned and in the same byte
  // order.
  if (form != nullptr) pdfium.FPDF_FFLDraw(form, bitmap.get(), page, 0, 0, w, h, 0, kFlags);
  picture.width = static_cast<uint32_t>(w);
  picture.height = static_cast<uint32_t>(h);
  return {};
}

std::expected<RgbRaster, std::string> render_page_rgb(const Pdfium& pdfium, pdfium::Page page, float scale,
                                                      pdfium::FormHandle form) {
  RgbxRaster drawn;
  if (auto rendered = render_page_rgbx(pdfium, page, scale, form, drawn); !rendered) {
    return std::unexpected(std::move(rendered.error()));
  }
  const size_t pixels = static_cast<size_t>(drawn.width) * drawn.height;
  RgbRaster raster;
  try {
    platform::resize_with_huge_pages(raster.pixels, pixels * 3);
  } catch (const std::bad_alloc&) {
    return std::unexpected(fmt::format("out of memory for a picture of {}x{} pixels", drawn.width, drawn.height));
  }
  raster.width = drawn.width;
  raster.height = drawn.height;
  const uint8_t* in = drawn.pixels.get();
  uint8_t* out = raster.pixels.data();
  // Copies R, G and B and steps over the fourth byte, so two pixels shrink from 8 bytes to 6.
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) std::memcpy(out, in, 3);
  return raster;
}

}  // namespace nuvrel
