// The writer of each document kind. Each takes the merged span list (sorted,
// disjoint, not touching, on character boundaries) and writes `destination`.
#ifndef NUVREL_CORE_COPY_REDACTED_WRITERS_H_
#define NUVREL_CORE_COPY_REDACTED_WRITERS_H_

#include <filesystem>
#include <vector>

#include "core/base/core_error.h"
#include "core/copy/redacted_copy.h"

namespace nuvrel {

struct Document;

Result<WriterResult> write_plain_copy(const Document& document, const std::vector<Span>& merged,
                                      const std::filesystem::path& destination, const CopyOptions& options);
Result<WriterResult> write_pdf_copy(const Document& document, const std::vector<Span>& merged,
                                    const std::filesystem::path& destination, const CopyOptions& options);
Result<WriterResult> write_docx_copy(const Document& document, const std::vector<Span>& merged,
                                     const std::filesystem::path& destination, const CopyOptions& options);
Result<WriterResult> write_image_copy(const Document& document, const std::vector<Span>& merged,
                                      const std::filesystem::path& destination, const CopyOptions& options);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_REDACTED_WRITERS_H_
