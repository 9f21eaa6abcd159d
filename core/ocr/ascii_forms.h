// The ASCII form of a character the recognizer reads.
#ifndef NUVREL_CORE_OCR_ASCII_FORMS_H_
#define NUVREL_CORE_OCR_ASCII_FORMS_H_

#include <string_view>

namespace nuvrel::ocr {

// The recognizer was trained mostly on Chinese print, where Latin marks,
// digits and letters are set in their fullwidth forms, and reads Latin
// print with them now and then: "（" for "(", "＠" for "@", the ideographic
// space for a space. The rules and the user's terms look for ASCII, so a
// fullwidth form (U+FF01 to U+FF5E) gives the ASCII character it stands
// for (U+0021 to U+007E) and the ideographic space (U+3000) gives " ";
// every other character, and anything that is not one character of UTF-8,
// is given back as it is. The result views static storage or `character`.
std::string_view ascii_form(std::string_view character);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_ASCII_FORMS_H_
