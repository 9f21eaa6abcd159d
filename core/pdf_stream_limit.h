// How far the streams of a PDF file inflate, checked before the file is
// given to the renderer.
//
// A PDF file of two megabytes can hold a compressed page content that
// inflates to gigabytes (a decompression bomb); the renderer inflates a
// stream whole into memory before it reads it. Each stream is therefore
// inflated once beforehand, into a counter that stops at the limit, so that
// memory never holds more than a small buffer of it.
#ifndef NUVREL_CORE_PDF_STREAM_LIMIT_H_
#define NUVREL_CORE_PDF_STREAM_LIMIT_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace nuvrel {

// The most bytes one stream of a PDF file may inflate to.
inline constexpr size_t kMaxPdfStreamBytes = size_t{256} << 20;

// The first stream of the file at `path` that inflates to more than
// `limit` bytes, as the reference "N G R" that names it, or nullopt when
// there is none. A file the object-model reader cannot open (damaged, or
// encrypted with a password) is not checked here: the renderer reports it.
std::optional<std::string> find_oversized_pdf_stream(const std::filesystem::path& path,
                                                     size_t limit = kMaxPdfStreamBytes);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_STREAM_LIMIT_H_
