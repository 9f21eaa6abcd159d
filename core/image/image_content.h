// What an image document holds once opened: the OCR text, the decoded picture
// at full size and one box per recognised character.
#ifndef NUVREL_CORE_IMAGE_IMAGE_CONTENT_H_
#define NUVREL_CORE_IMAGE_IMAGE_CONTENT_H_

#include <string>
#include <vector>

#include "core/base/raster.h"
#include "core/ocr/char_box.h"

namespace nuvrel {

struct ImageContent {
  std::string text;  // every OCR line followed by "\n"
  RgbRaster raster;
  // Offsets count from the start of `text`; rectangles are in pixels with the
  // origin at the picture's bottom-left corner.
  std::vector<CharBox> boxes;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_IMAGE_IMAGE_CONTENT_H_
