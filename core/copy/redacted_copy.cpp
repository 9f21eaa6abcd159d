#include "core/copy/redacted_copy.h"

#include <algorithm>
#include <system_error>
#include <variant>

#include "core/base/utf8.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "platform/unicode_text.h"

namespace nuvrel {

namespace fs = std::filesystem;

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first failing span, in the given order.
Result<void> validate_spans(std::string_view text, const std::vector<Span>& spans) {
  const uint64_t length = text.size();
  for (const Span& span : spans) {
    if (span.start >= span.end || span.end > length) return fail("invalid span {}..{}", span.start, span.end);
    if ((span.start != 0 && is_continuation_byte(text[span.start])) ||
        (span.end < length && is_continuation_byte(text[span.end]))) {
      return fail("span {}..{} not on char boundaries", span.start, span.end);
    }
  }
  return {};
}

// Writing the copy over the document it is made from would destroy the
// original (and some writers still read it while they write), so it is
// refused. Links are followed: a symbolic or hard link to the source counts
// as the source.
bool is_source_document(const fs::path& source, const fs::path& destination) {
  if (source.empty()) return false;
  std::error_code ec;
  const bool same = fs::equivalent(source, destination, ec);
  return same && !ec;
}

}  // namespace

std::vector<Span> merge_spans(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<Span> merged;
  merged.reserve(spans.size());
  for (const Span& span : spans) {
    if (!merged.empty() && merged.back().end >= span.start) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

std::string mask_text(std::string_view text, char32_t mask) {
  std::string mask_bytes;
  platform::append_utf8(mask_bytes, mask > 0x10FFFF || (mask >= 0xD800 && mask <= 0xDFFF) ? U'\uFFFD' : mask);
  std::string out;
  out.reserve(text.size() * mask_bytes.size());
  for (size_t i = 0; i < text.size();) {
    const size_t begin = i;
    const char32_t c = next_char(text, i);
    // White space stays so that line breaks and layout survive masking.
    if (platform::is_unicode_white_space(c)) {
      out.append(text.substr(begin, i - begin));
    } else {
      out += mask_bytes;
    }
  }
  return out;
}

Result<CopyResult> write_redacted_copy(const Document& document, const std::vector<Span>& spans,
                                       const fs::path& destination, const CopyOptions& options) {
  if (Result<void> valid = validate_spans(document.text, spans); !valid) return std::unexpected(valid.error());
  if (is_source_document(document.path, destination)) {
    return fail("cannot write the redacted copy over its source document {}", path_display(destination));
  }

  const std::vector<Span> merged = merge_spans(spans);
  Result<WriterResult> written = std::visit(
      [&](const auto& layout) -> Result<WriterResult> {
        using Layout = std::decay_t<decltype(layout)>;
        if constexpr (std::is_same_v<Layout, PlainText>) {
          return write_plain_copy(document, merged, destination, options);
        } else if constexpr (std::is_same_v<Layout, PdfContent>) {
          return write_pdf_copy(document, merged, destination, options);
        } else if constexpr (std::is_same_v<Layout, DocxContent>) {
          return write_docx_copy(document, merged, destination, options);
        } else {
          static_assert(std::is_same_v<Layout, ImageContent>);
          return write_image_copy(document, merged, destination, options);
        }
      },
      document.layout);
  if (!written) return std::unexpected(std::move(written.error()));

  CopyResult result;
  result.pages_rasterized = std::move(written->pages_rasterized);
  result.warnings = std::move(written->warnings);
  result.spans_redacted = merged.size();
  return result;
}

}  // namespace nuvrel
