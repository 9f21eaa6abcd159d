// Writing the redacted copy of a document.
#ifndef NUVREL_CORE_REDACTED_COPY_H_
#define NUVREL_CORE_REDACTED_COPY_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"

namespace nuvrel {

struct Document;

// A byte range [start, end) of the document text.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
};

struct CopyOptions {
  char32_t mask = U'\u2588';
  float dpi = 200.0f;  // raster resolution of rasterized PDF pages
  bool scrub_metadata = true;
};

struct CopyResult {
  std::vector<uint64_t> pages_rasterized;  // ascending; PDF only
  std::vector<std::string> warnings;
  uint64_t spans_redacted = 0;  // merged spans
};

// What one kind's writer returns.
struct WriterResult {
  std::vector<uint64_t> pages_rasterized;
  std::vector<std::string> warnings;
};

// Validates and merges `spans`, then writes the copy of the document's kind
// to `destination`.
Result<CopyResult> write_redacted_copy(const Document& document, const std::vector<Span>& spans,
                                       const std::filesystem::path& destination, const CopyOptions& options);

// `text` with every character that is not white space replaced by `mask`.
std::string mask_text(std::string_view text, char32_t mask);

}  // namespace nuvrel

#endif  // NUVREL_CORE_REDACTED_COPY_H_
