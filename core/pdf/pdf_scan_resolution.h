// The resolution at which a scanned PDF page is drawn for OCR.
#ifndef NUVREL_CORE_PDF_PDF_SCAN_RESOLUTION_H_
#define NUVREL_CORE_PDF_PDF_SCAN_RESOLUTION_H_

#include "core/pdf/pdfium_binding.h"

namespace nuvrel {

// Pixels per point at which to draw a page for OCR. A page that one
// picture covers is drawn at that picture's own resolution, kept within 100
// to 400 dpi and within kMaxPagePixels, so that OCR reads the scanner's
// pixels rather than a resampling of them, which costs the gaps between
// words; any other page is drawn at 200 dpi.
float ocr_render_scale(const Pdfium& pdfium, pdfium::Page page);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_SCAN_RESOLUTION_H_
