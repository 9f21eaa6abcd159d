// What one stream of a PDF file decodes to, measured without holding it.
//
// The renderer decodes a stream whole into memory before it reads it, and a
// stream of a few kilobytes can decode to gigabytes through a chain of
// filters (deflate over run length, say). Each stream is decoded here
// through all its filters into a counter that stops at the limit, so that
// memory never holds more than a small buffer of it.
#ifndef NUVREL_CORE_PDF_PDF_STREAM_MEASURE_H_
#define NUVREL_CORE_PDF_PDF_STREAM_MEASURE_H_

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "core/pdf/pdf_inline_images.h"

namespace nuvrel {

// "5 0 R", as messages name an object.
std::string pdf_reference(const QPDFObjectHandle& object);

// The streams `object` is or holds: itself, or the streams of an array (a
// page's contents, a shading's functions).
std::vector<QPDFObjectHandle> pdf_streams_in(QPDFObjectHandle object);

// Decodes content (a page's, a form's, a pattern's, a glyph procedure's)
// through all its filters into `scanner`, returning its decoded size. A
// stream past `limit`, or one whose filters cannot be decoded (which the
// renderer then reads as empty, so that its text would go unsearched), is
// an error that names it.
std::expected<size_t, std::string> measure_pdf_content(QPDFObjectHandle stream, size_t limit,
                                                       InlineImageScanner& scanner);

// What a picture (or other data a page draws, such as a shading's) holds
// once decoded: its general filters decoded and counted against `limit`,
// and a picture at least at the size its dictionary declares, since image
// formats (JPEG, JPEG 2000, JBIG2, fax) are sized by it rather than decoded
// here. Data the renderer cannot decode either only loses a picture, so it
// counts at its declared size; a filter chain the check cannot follow
// before an image format is an error.
std::expected<size_t, std::string> measure_pdf_picture(QPDFObjectHandle stream, size_t limit);

// The size a picture's dictionary declares once decoded.
size_t declared_picture_bytes(QPDFObjectHandle dict);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_STREAM_MEASURE_H_
