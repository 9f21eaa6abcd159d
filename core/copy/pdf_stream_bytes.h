// A PDF stream's data as the copy's search reads it: decoded, and never
// more of it than a bound.
//
// qpdf's own getStreamData decodes a stream whole into memory, however far
// it inflates; this stops at the bound instead, so that a small file whose
// stream inflates to gigabytes costs no more than the bound.
#ifndef NUVREL_CORE_COPY_PDF_STREAM_BYTES_H_
#define NUVREL_CORE_COPY_PDF_STREAM_BYTES_H_

#include <cstddef>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "core/base/core_error.h"

namespace nuvrel {

// The data of `stream` with every filter undone that loses nothing (flate,
// LZW, ASCII85, ASCIIHex, run length); a stream whose filters qpdf cannot
// undo (a picture's JPEG, JBIG2, JPEG 2000) comes as it is stored. Fails
// when a filter finds its data damaged or the data reaches past `limit`
// bytes: then it was not read whole.
Result<std::string> pdf_stream_bytes(QPDFObjectHandle stream, size_t limit);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_STREAM_BYTES_H_
