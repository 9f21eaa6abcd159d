// Reading a PDF's text and character boxes through PDFium.
#ifndef NUVREL_CORE_PDF_PDF_TEXT_H_
#define NUVREL_CORE_PDF_PDF_TEXT_H_

#include <filesystem>

#include "core/base/core_error.h"
#include "core/pdf/pdf_content.h"

namespace nuvrel {

struct OcrEngine;

// Opens the PDF at `path`; pages with fewer than five characters of text are
// read by `ocr` when it is given. The values of a page's text and choice
// fields follow its text, a line each (core/pdf/pdf_form_text.h).
Result<PdfContent> open_pdf(const std::filesystem::path& path, const OcrEngine* ocr);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_TEXT_H_
