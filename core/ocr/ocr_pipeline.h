// Reading the text lines of a page image with the OCR engine.
#ifndef NUVREL_CORE_OCR_OCR_PIPELINE_H_
#define NUVREL_CORE_OCR_OCR_PIPELINE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/base/core_error.h"
#include "core/base/raster.h"
#include "core/model/ocr_engine.h"

namespace nuvrel {

struct OcrChar {
  size_t offset = 0;      // byte offset of the character within its line's text
  float x0 = 0, x1 = 0;  // horizontal extent in raster pixels
};

struct OcrLine {
  std::string text;  // exactly as decoded, not trimmed
  std::vector<OcrChar> chars;
  // The line's box in raster pixels, origin at the top left, y downwards.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The text lines of `raster` in reading order (possibly none).
Result<std::vector<OcrLine>> ocr_image(const OcrEngine& engine, const RgbRaster& raster);

}  // namespace nuvrel

#endif  // NUVREL_CORE_OCR_OCR_PIPELINE_H_
