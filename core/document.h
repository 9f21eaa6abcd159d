// Opening a document by its file name's extension.
#ifndef NUVREL_CORE_DOCUMENT_H_
#define NUVREL_CORE_DOCUMENT_H_

#include <filesystem>
#include <string>
#include <variant>

#include "core/core_error.h"
#include "core/docx_content.h"
#include "core/image_content.h"
#include "core/pdf_content.h"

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

// The extension of the path's last component, ASCII-lower-cased; empty when
// there is none (no dot, a leading only dot, "..", or not valid UTF-8).
std::string file_extension(const std::filesystem::path& path);

// Reads the file at `path` by its extension. `ocr` reads images and PDF pages
// without a text layer; pass nullptr when the OCR models are not installed.
Result<Document> load_document(const std::filesystem::path& path, const OcrEngine* ocr);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCUMENT_H_
