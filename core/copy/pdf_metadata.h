// Removing a PDF file's document information and XMP metadata.
#ifndef NUVREL_CORE_COPY_PDF_METADATA_H_
#define NUVREL_CORE_COPY_PDF_METADATA_H_

#include <filesystem>

#include "core/base/atomic_file.h"
#include "core/base/core_error.h"

namespace nuvrel {

// Removes the trailer's Info entry and the catalog's Metadata entry of the
// PDF at `path`, rewriting the file only when one of them was there. Returns
// whether the file was rewritten.
Result<bool> scrub_pdf_metadata(const std::filesystem::path& path);

// The same for a copy written into `copy` and not yet committed, so that a
// failed scrub leaves the destination as it was before the copy: when an
// entry was removed, `copy` becomes a new pending file for the same
// destination that holds the scrubbed document (the unscrubbed one is
// dropped); on failure `copy` is left as it was. Returns whether it was
// replaced.
Result<bool> scrub_pdf_metadata(AtomicFile& copy);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_METADATA_H_
