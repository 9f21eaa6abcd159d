// Resampling of RGB rasters with a triangle (linear) filter.
#ifndef NUVREL_CORE_BASE_RASTER_RESIZE_H_
#define NUVREL_CORE_BASE_RASTER_RESIZE_H_

#include <cstdint>

#include "core/base/raster.h"

namespace nuvrel {

// `source` stretched to width × height: separable, vertical pass first, with
// 32-bit float sums and each channel rounded to the nearest integer at the
// end. Shrinking widens the filter to the scale ratio, so every source pixel
// contributes. A raster already at the size is copied unchanged; a source
// with a side of 0 gives an all-black raster of the size.
RgbRaster resize_triangle(const RgbRaster& source, uint32_t width, uint32_t height);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_RASTER_RESIZE_H_
