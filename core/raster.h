// An 8-bit RGB picture, rows from the top, three bytes a pixel (R, G, B).
#ifndef NUVREL_CORE_RASTER_H_
#define NUVREL_CORE_RASTER_H_

#include <cstdint>
#include <vector>

namespace nuvrel {

struct RgbRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_RASTER_H_
