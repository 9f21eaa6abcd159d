// The strings a PDF content stream (or any stream written in its syntax)
// holds, decoded: what a text operator shows is written with escapes
// ("\100" for "@") or in hexadecimal, so that its bytes in the stream need
// not spell the text.
#ifndef NUVREL_CORE_COPY_PDF_CONTENT_STRINGS_H_
#define NUVREL_CORE_COPY_PDF_CONTENT_STRINGS_H_

#include <functional>
#include <string_view>

namespace nuvrel {

// Calls `visit` with each literal "(...)" and hexadecimal "<...>" string of
// `data`, decoded, in order, until it returns true; whether one did.
// Comments are skipped; damaged syntax (an unclosed string, a stray
// parenthesis) never stops the scan, which reads each byte at most twice.
bool any_pdf_string(std::string_view data, const std::function<bool(std::string_view)>& visit);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PDF_CONTENT_STRINGS_H_
