// Reading the text of a Word document's parts.
#ifndef NUVREL_CORE_DOCX_DOCX_TEXT_H_
#define NUVREL_CORE_DOCX_DOCX_TEXT_H_

#include <filesystem>

#include "core/base/core_error.h"
#include "core/docx/docx_content.h"

namespace nuvrel {

Result<DocxContent> extract_docx_text(const std::filesystem::path& path);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_DOCX_TEXT_H_
