// Pictures held in memory: 8-bit RGB, rows from the top; and the four-byte
// form a renderer draws into.
#ifndef NUVREL_CORE_BASE_RASTER_H_
#define NUVREL_CORE_BASE_RASTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvrel {

struct RgbRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes
};

// Four bytes a pixel (R, G, B, then one unused), rows from the top, width * 4
// bytes a row. Its memory is left uninitialised and kept when it is drawn
// into again at the same size or smaller: a fresh picture of a page costs as
// much in zeroing and page faults as drawing it.
struct RgbxRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;
  size_t capacity = 0;  // bytes at `pixels`, at least width * height * 4
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_RASTER_H_
