// Opening a document by its file name's extension.
#ifndef NUVREL_CORE_DOCUMENT_H_
#define NUVREL_CORE_DOCUMENT_H_

#include <filesystem>
#include <string>
#include <variant>

#include "core/base/core_error.h"
#include "core/docx/docx_content.h"
#include "core/image/image_content.h"
#include "core/pdf/pdf_content.h"

namespace nuvrel {

struct OcrEngine;

// Plain text (txt, md, csv, log): the file's characters, unchanged.
struct PlainText {
  std::string text;
};

// The variants, in this order: plain text, PDF, Word, image.
using DocLayout = std::variant<PlainText, PdfContent, DocxContent, ImageContent>;

struct Document {
  std::filesystem::path path;  // exactly as passed to load_document
  std::string text;            // UTF-8; every offset in the system counts into it
  DocLayout layout;
};

// Reads the file at `path` by its extension. `ocr` reads images and PDF pages
// without a text layer; pass nullptr when the OCR models are not installed.
Result<Document> load_document(const std::filesystem::path& path, const OcrEngine* ocr);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCUMENT_H_
