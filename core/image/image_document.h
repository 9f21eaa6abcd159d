// Reading an image file's text by OCR.
#ifndef NUVREL_CORE_IMAGE_IMAGE_DOCUMENT_H_
#define NUVREL_CORE_IMAGE_IMAGE_DOCUMENT_H_

#include <filesystem>

#include "core/base/core_error.h"
#include "core/image/image_content.h"

namespace nuvrel {

struct OcrEngine;

Result<ImageContent> open_image_document(const std::filesystem::path& path, const OcrEngine& engine);

}  // namespace nuvrel

#endif  // NUVREL_CORE_IMAGE_IMAGE_DOCUMENT_H_
