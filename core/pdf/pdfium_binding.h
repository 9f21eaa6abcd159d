// The PDF renderer (PDFium), bound at run time from a shared library.
//
// Every use of PDFium in the process goes through with_pdf_renderer: PDFium
// is not thread-safe, so one lock serialises all of it, and the first call
// binds the library into a process-wide slot that is never emptied. A failed
// binding leaves the slot empty, so a later call searches again.
//
// The declarations below are our own: opaque handles and the few functions
// the core uses, with the types that PDFium's C interface has on this
// platform.
#ifndef NUVREL_CORE_PDF_PDFIUM_BINDING_H_
#define NUVREL_CORE_PDF_PDFIUM_BINDING_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

namespace pdfium {

using Document = void*;
using Page = void*;
using TextPage = void*;
using Bitmap = void*;
using PageObject = void*;
using FormHandle = void*;
using Annotation = void*;
using ClipPath = void*;
using PathSegment = void*;

// A rectangle as PDFium fills it: left, top, right, bottom.
struct RectF {
  float left, top, right, bottom;
};

// What PDFium tells of an image object without decoding it (the fields
// after the resolutions are filled only when a page is given).
struct ImageMetadata {
  unsigned int width, height;  // in pixels
  float horizontal_dpi, vertical_dpi;
  unsigned int bits_per_pixel;
  int colorspace;
  int marked_content_id;
};

// A transformation matrix as PDFium fills it: x' = a x + c y + e,
// y' = b x + d y + f.
struct MatrixF {
  float a, b, c, d, e, f;
};

// The form-fill environment's callbacks. PDFium tests each one for null
// before calling it and reads nothing past them for version 1, so a
// zero-filled block with version 1 asks for no callback at all.
struct FormFillInfo {
  int version = 1;
  void* callbacks[40] = {};
};

constexpr int kBitmapBgr = 2;
constexpr int kBitmapBgra = 4;
constexpr int kRenderAnnotations = 0x01;
constexpr int kRenderReverseByteOrder = 0x10;
constexpr int kFormTypeNone = 0;
constexpr int kPageObjectPath = 2;
constexpr int kPageObjectImage = 3;
constexpr int kPageObjectForm = 5;
constexpr int kAnnotationLink = 2;
constexpr int kAnnotationFreeText = 3;
constexpr int kAnnotationPopup = 16;
constexpr int kAnnotationWidget = 20;
constexpr int kFieldComboBox = 4;
constexpr int kFieldListBox = 5;
constexpr int kFieldText = 6;
constexpr unsigned long kErrorPage = 6;

}  // namespace pdfium

// The functions of the bound library, named as PDFium names them.
struct Pdfium {
  void (*FPDF_InitLibrary)();
  unsigned long (*FPDF_GetLastError)();
  pdfium::Document (*FPDF_LoadDocument)(const char* path, const char* password);
  void (*FPDF_CloseDocument)(pdfium::Document);
  int (*FPDF_GetPageCount)(pdfium::Document);
  int (*FPDF_GetFormType)(pdfium::Document);
  int (*FPDFDoc_GetAttachmentCount)(pdfium::Document);

  pdfium::Page (*FPDF_LoadPage)(pdfium::Document, int index);
  void (*FPDF_ClosePage)(pdfium::Page);
  float (*FPDF_GetPageWidthF)(pdfium::Page);
  float (*FPDF_GetPageHeightF)(pdfium::Page);
  int (*FPDFPage_GetRotation)(pdfium::Page);
  int (*FPDF_GetPageBoundingBox)(pdfium::Page, pdfium::RectF* rect);
  int (*FPDF_PageToDevice)(pdfium::Page, int start_x, int start_y, int size_x, int size_y, int rotate,
                           double page_x, double page_y, int* device_x, int* device_y);

  int (*FPDFPage_CountObjects)(pdfium::Page);
  pdfium::PageObject (*FPDFPage_GetObject)(pdfium::Page, int index);
  int (*FPDFPageObj_GetType)(pdfium::PageObject);
  int (*FPDFPageObj_GetBounds)(pdfium::PageObject, float* left, float* bottom, float* right, float* top);
  int (*FPDFPageObj_GetMatrix)(pdfium::PageObject, pdfium::MatrixF* matrix);
  pdfium::ClipPath (*FPDFPageObj_GetClipPath)(pdfium::PageObject);
  int (*FPDFClipPath_CountPaths)(pdfium::ClipPath);
  int (*FPDFClipPath_CountPathSegments)(pdfium::ClipPath, int path_index);
  pdfium::PathSegment (*FPDFClipPath_GetPathSegment)(pdfium::ClipPath, int path_index, int segment_index);
  int (*FPDFPathSegment_GetPoint)(pdfium::PathSegment, float* x, float* y);
  int (*FPDFImageObj_GetImageMetadata)(pdfium::PageObject, pdfium::Page, pdfium::ImageMetadata* metadata);
  int (*FPDFFormObj_CountObjects)(pdfium::PageObject);
  pdfium::PageObject (*FPDFFormObj_GetObject)(pdfium::PageObject, unsigned long index);
  int (*FPDFPage_GetAnnotCount)(pdfium::Page);
  pdfium::Annotation (*FPDFPage_GetAnnot)(pdfium::Page, int index);
  void (*FPDFPage_CloseAnnot)(pdfium::Annotation);
  int (*FPDFAnnot_GetSubtype)(pdfium::Annotation);
  int (*FPDFAnnot_HasKey)(pdfium::Annotation, const char* key);
  unsigned long (*FPDFAnnot_GetStringValue)(pdfium::Annotation, const char* key, unsigned short* buffer,
                                            unsigned long length);
  int (*FPDFAnnot_GetRect)(pdfium::Annotation, pdfium::RectF* rect);
  int (*FPDFAnnot_GetFlags)(pdfium::Annotation);
  int (*FPDFAnnot_GetFormFieldType)(pdfium::FormHandle, pdfium::Annotation);
  unsigned long (*FPDFAnnot_GetFormFieldValue)(pdfium::FormHandle, pdfium::Annotation, unsigned short* buffer,
                                               unsigned long length);
  unsigned long (*FPDFAnnot_GetFormFieldName)(pdfium::FormHandle, pdfium::Annotation, unsigned short* buffer,
                                              unsigned long length);

  pdfium::TextPage (*FPDFText_LoadPage)(pdfium::Page);
  void (*FPDFText_ClosePage)(pdfium::TextPage);
  int (*FPDFText_CountChars)(pdfium::TextPage);
  unsigned int (*FPDFText_GetUnicode)(pdfium::TextPage, int index);
  int (*FPDFText_GetLooseCharBox)(pdfium::TextPage, int index, pdfium::RectF* rect);
  int (*FPDFText_GetCharBox)(pdfium::TextPage, int index, double* left, double* right, double* bottom,
                             double* top);
  int (*FPDFText_GetMatrix)(pdfium::TextPage, int index, pdfium::MatrixF* matrix);
  int (*FPDFText_GetCharOrigin)(pdfium::TextPage, int index, double* x, double* y);
  double (*FPDFText_GetFontSize)(pdfium::TextPage, int index);

  pdfium::Bitmap (*FPDFBitmap_CreateEx)(int width, int height, int format, void* buffer, int stride);
  void (*FPDFBitmap_Destroy)(pdfium::Bitmap);
  void (*FPDFBitmap_FillRect)(pdfium::Bitmap, int left, int top, int width, int height, unsigned long color);
  void (*FPDF_RenderPageBitmap)(pdfium::Bitmap, pdfium::Page, int start_x, int start_y, int size_x, int size_y,
                                int rotate, int flags);

  pdfium::FormHandle (*FPDFDOC_InitFormFillEnvironment)(pdfium::Document, pdfium::FormFillInfo*);
  void (*FPDFDOC_ExitFormFillEnvironment)(pdfium::FormHandle);
  void (*FORM_OnAfterLoadPage)(pdfium::Page, pdfium::FormHandle);
  void (*FORM_OnBeforeClosePage)(pdfium::Page, pdfium::FormHandle);
  void (*FPDF_FFLDraw)(pdfium::FormHandle, pdfium::Bitmap, pdfium::Page, int start_x, int start_y, int size_x,
                       int size_y, int rotate, int flags);
};

// The description of a PDFium error code (FPDF_GetLastError); codes outside
// 1 to 6 read as the unknown error.
std::string pdfium_error_description(unsigned long code);

// The description of the library's last error.
std::string pdfium_last_error(const Pdfium& pdfium);

// The folders to look for the library in, in order: NUVREL_PDFIUM_DIR when
// set, the executable's folder, ../Frameworks beside it, the installed
// programs' private library folder (../lib/nuvrel), and the development
// checkout's spike/pdfium/bin.
std::vector<std::filesystem::path> find_pdfium_library();

// A binding slot and its lock. The process has one (pdf_renderer_slot);
// tests make their own to exercise binding from chosen folders.
class PdfRendererSlot {
 public:
  using Search = std::function<std::vector<std::filesystem::path>()>;

  explicit PdfRendererSlot(Search search) : search_(std::move(search)) {}
  PdfRendererSlot(const PdfRendererSlot&) = delete;
  PdfRendererSlot& operator=(const PdfRendererSlot&) = delete;

  // Runs `operation(const Pdfium&)`, which returns a Result, under the lock,
  // binding first when needed; a binding failure is returned instead.
  template <typename F>
  auto run(F&& operation) -> decltype(operation(std::declval<const Pdfium&>())) {
    std::lock_guard lock(mutex_);
    auto bound = bind_locked();
    if (!bound) return std::unexpected(std::move(bound.error()));
    return operation(**bound);
  }

 private:
  Result<const Pdfium*> bind_locked();

  std::mutex mutex_;
  std::unique_ptr<Pdfium> bound_;
  Search search_;
};

// The process-wide slot, searching find_pdfium_library's folders.
PdfRendererSlot& pdf_renderer_slot();

template <typename F>
auto with_pdf_renderer(F&& operation) {
  return pdf_renderer_slot().run(std::forward<F>(operation));
}

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDFIUM_BINDING_H_
