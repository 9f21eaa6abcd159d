#include "core/base/atomic_file.h"
#include "core/base/utf8.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"

namespace nuvrel {

// Works from the document's text alone: the source file is not read again.
// Bytes outside the spans are copied exactly (a byte-order mark and line ends
// included), and the file is replaced only once the whole copy is on disk.
Result<WriterResult> write_plain_copy(const Document& document, const std::vector<Span>& merged,
                                      const std::filesystem::path& destination, const CopyOptions& options) {
  const std::string_view text = document.text;
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  for (const Span& span : merged) {
    out.append(text.substr(p, span.start - p));
    out += mask_text(text.substr(span.start, span.end - span.start), options.mask);
    p = span.end;
  }
  out.append(text.substr(p));

  if (Result<void> written = write_file_atomically(destination, out); !written) {
    return std::unexpected(error_with_context(std::move(written.error()), "writing " + path_display(destination)));
  }
  return WriterResult{};
}

}  // namespace nuvrel
