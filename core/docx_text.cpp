/*
 * Rejects every Word document with one fixed error, ignoring the path.
 */
#include "core/docx_text.h"

namespace nuvrel {

Result<DocxContent> extract_docx_text(const std::filesystem::path&) {
  return fail("Word documents are not supported in this build");
}

}  // namespace nuvrel
