// Removing a PDF file's document information and XMP metadata.
#ifndef NUVREL_CORE_PDF_METADATA_H_
#define NUVREL_CORE_PDF_METADATA_H_

#include <filesystem>

#include "core/core_error.h"

namespace nuvrel {

// Removes the trailer's Info entry and the catalog's Metadata entry of the
// PDF at `path`, rewriting the file only when one of them was there. Returns
// whether the file was rewritten.
Result<bool> scrub_pdf_metadata(const std::filesystem::path& path);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_METADATA_H_
