// How far the streams of a PDF file inflate, checked before the file is
// given to the renderer.
//
// A PDF file of two megabytes can hold a compressed page content that
// inflates to gigabytes (a decompression bomb); the renderer inflates a
// stream whole into memory before it reads it. Each stream is therefore
// inflated once beforehand, into a counter that stops at the limit, so that
// memory never holds more than a small buffer of it. One stream under its
// limit proves little: a page may draw many of them, and pictures whose
// data is small may still be decoded into huge bitmaps, so what a page and
// what the whole document inflate to is bounded as well.
#ifndef NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_
#define NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace nuvrel {

// The most bytes one stream of a PDF file may inflate to.
inline constexpr size_t kMaxPdfStreamBytes = size_t{256} << 20;

struct PdfInflateLimits {
  size_t stream = kMaxPdfStreamBytes;
  // What one page draws: its content streams, the forms and pictures it
  // uses (forms however deeply nested, pictures at their decoded size) and
  // the inline pictures of its contents at their decoded size.
  size_t page = size_t{512} << 20;
  // Every stream of the file, each counted once.
  size_t document = size_t{4} << 30;
};

// Why a PDF file is refused, as the end of a message about it: such as
// "page 2 (of 3) draws more than 536870912 bytes (512 MiB) once inflated
// ..."; nullopt when the file stays within `limits`. A file the object-model
// reader cannot open (damaged, or encrypted with a password) is not checked
// here: the renderer reports it.
std::optional<std::string> find_pdf_inflation_excess(const std::filesystem::path& path,
                                                     const PdfInflateLimits& limits = {});

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_
