// Writing the redacted copy of a document.
#ifndef NUVREL_CORE_COPY_REDACTED_COPY_H_
#define NUVREL_CORE_COPY_REDACTED_COPY_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"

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
// to `destination`. Span errors, and a destination that is the document's own
// file, are reported before anything is written.
Result<CopyResult> write_redacted_copy(const Document& document, const std::vector<Span>& spans,
                                       const std::filesystem::path& destination, const CopyOptions& options);

// `spans` sorted by start and merged wherever they overlap or touch: the
// result is sorted, pairwise disjoint and not touching. The spans must already
// be valid (start < end).
std::vector<Span> merge_spans(std::vector<Span> spans);

// `text` with every character that is not white space replaced by `mask`; the
// result has as many characters as `text`.
std::string mask_text(std::string_view text, char32_t mask);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_REDACTED_COPY_H_
