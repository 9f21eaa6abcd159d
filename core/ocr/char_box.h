// One character's box on a page, origin at the bottom left.
#ifndef NUVREL_CORE_OCR_CHAR_BOX_H_
#define NUVREL_CORE_OCR_CHAR_BOX_H_

#include <cstddef>

namespace nuvrel {

struct CharBox {
  // Byte offset of the character's first byte: relative to its page's start
  // for PDF pages, to the whole text for image documents.
  size_t offset = 0;
  float l = 0, b = 0, r = 0, t = 0;  // l <= r, b <= t
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_OCR_CHAR_BOX_H_
