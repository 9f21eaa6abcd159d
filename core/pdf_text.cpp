/*
 * Refuses every PDF with an error, without touching the file.
 */
#include "core/pdf_text.h"

namespace nuvrel {

Result<PdfContent> open_pdf(const std::filesystem::path&, const OcrEngine*) {
  return fail("PDF documents are not supported in this build");
}

}  // namespace nuvrel
