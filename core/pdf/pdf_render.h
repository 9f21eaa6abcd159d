// Owned PDFium handles and page rendering, shared by the PDF reader, the
// redacted-PDF writer and the page preview. Use only inside with_pdf_renderer.
#ifndef NUVREL_CORE_PDF_PDF_RENDER_H_
#define NUVREL_CORE_PDF_PDF_RENDER_H_

#include <expected>
#include <string>
#include <utility>

#include "core/base/raster.h"
#include "core/pdf/pdfium_binding.h"

namespace nuvrel {

// Closes its handle with the bound library's `Close` when it goes.
template <auto Close>
class PdfiumHandle {
 public:
  PdfiumHandle(const Pdfium& pdfium, void* handle) : pdfium_(&pdfium), handle_(handle) {}
  PdfiumHandle(PdfiumHandle&& other) noexcept : pdfium_(other.pdfium_), handle_(std::exchange(other.handle_, nullptr)) {}
  PdfiumHandle& operator=(PdfiumHandle&&) = delete;
  PdfiumHandle(const PdfiumHandle&) = delete;
  ~PdfiumHandle() {
    if (handle_ != nullptr) (pdfium_->*Close)(handle_);
  }

  void* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  const Pdfium* pdfium_;
  void* handle_;
};

using PdfDocumentHandle = PdfiumHandle<&Pdfium::FPDF_CloseDocument>;
using PdfPageHandle = PdfiumHandle<&Pdfium::FPDF_ClosePage>;
using PdfTextPageHandle = PdfiumHandle<&Pdfium::FPDFText_ClosePage>;
using PdfBitmapHandle = PdfiumHandle<&Pdfium::FPDFBitmap_Destroy>;

// A document's interactive form, so that field values can be drawn. Declare
// it after its document: it must go first.
class PdfForm {
 public:
  // Attaches when the document has a form; otherwise holds none.
  PdfForm(const Pdfium& pdfium, pdfium::Document document);
  PdfForm(const PdfForm&) = delete;
  PdfForm& operator=(const PdfForm&) = delete;
  ~PdfForm();

  pdfium::FormHandle get() const { return handle_; }

 private:
  const Pdfium& pdfium_;
  pdfium::FormFillInfo info_;  // PDFium keeps a pointer to it
  pdfium::FormHandle handle_ = nullptr;
};

// A loaded page, told to the form (when there is one) while it is open.
class PdfLoadedPage {
 public:
  PdfLoadedPage(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form);
  PdfLoadedPage(const PdfLoadedPage&) = delete;
  PdfLoadedPage& operator=(const PdfLoadedPage&) = delete;
  ~PdfLoadedPage();

  pdfium::Page get() const { return page_.get(); }
  explicit operator bool() const { return static_cast<bool>(page_); }

 private:
  const Pdfium& pdfium_;
  pdfium::FormHandle form_;
  PdfPageHandle page_;
};

// The most pixels a drawn page may have: a page's stated size is outside
// input, and a picture of more than 2^28 pixels (1 GiB as drawn) is refused
// rather than left to exhaust memory. An A0 sheet at 300 dpi is about half
// of that.
inline constexpr float kMaxPagePixels = 268435456.0f;

// The page drawn on opaque white at `scale` pixels per point, annotations
// included and, with a form, its fields drawn over it; each side is the
// page's size times `scale`, rounded, within kMaxPagePixels. Fails with a description of what went
// wrong.
std::expected<RgbRaster, std::string> render_page_rgb(const Pdfium& pdfium, pdfium::Page page, float scale,
                                                      pdfium::FormHandle form);

// The same drawing, into `picture`, whose memory is reused when it is large
// enough. On failure its pixels are unspecified.
std::expected<void, std::string> render_page_rgbx(const Pdfium& pdfium, pdfium::Page page, float scale,
                                                  pdfium::FormHandle form, RgbxRaster& picture);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_RENDER_H_
