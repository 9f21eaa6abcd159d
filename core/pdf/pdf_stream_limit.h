// What a reader does to draw each page of a PDF file, counted before the
// file is given to the renderer.
//
// A PDF file of a few kilobytes can make a reader decode gigabytes: a
// content stream that inflates to gigabytes (a decompression bomb), a form
// drawn three hundred times (a reader parses it at every use), forms nested
// six deep each drawing the next ten times, inline pictures whose few
// deflated bytes declare 40000 x 20000 pixels. The renderer reads one page
// at a time, so what is bounded is one stream and one page: the page's
// content streams joined as one, each form at every use, the pictures it
// draws (once each: the renderer keeps one decoded copy), annotation
// appearances, Type 3 glyph procedures, soft masks and patterns. Each form
// is counted once and multiplied by its uses, so the count stays linear in
// the file however the forms nest.
#ifndef NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_
#define NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace nuvrel {

// The most bytes one stream of a PDF file may inflate to.
inline constexpr size_t kMaxPdfStreamBytes = size_t{256} << 20;
// Forms nested deeper than this are refused: the renderer stops drawing a
// little deeper, and would leave their text unread.
inline constexpr int kMaxPdfFormDepth = 32;

struct PdfInflateLimits {
  size_t stream = kMaxPdfStreamBytes;
  // What drawing one page decodes: its content, its forms at every use and
  // the inline pictures in them, and the pictures it draws at their decoded
  // size.
  size_t page = size_t{512} << 20;
};

// Why a file is not read. `unopened` when the object-model reader cannot
// open it at all (damaged past repair, or encrypted with a password): the
// renderer, which then most likely fails too, has the better message.
struct PdfRefusal {
  std::string reason;  // the end of a message, such as "page 2 (of 3) inflates to more than ..."
  bool unopened = false;
};

// The number of pages the file's page tree holds, every one within
// `limits`; or why it is refused: a limit passed, a page tree that is not a
// tree (core/pdf/pdf_page_tree.h), forms that draw themselves or nest past
// kMaxPdfFormDepth, content that cannot be decoded, or a structure the
// check cannot read (a check that cannot finish never passes).
std::expected<size_t, PdfRefusal> check_pdf_drawing_cost(const std::filesystem::path& path,
                                                         const PdfInflateLimits& limits = {});

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_STREAM_LIMIT_H_
