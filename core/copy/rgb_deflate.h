// The samples of a page's picture, compressed as the data of an 8-bit RGB
// image with the Flate filter.
#ifndef NUVREL_CORE_COPY_RGB_DEFLATE_H_
#define NUVREL_CORE_COPY_RGB_DEFLATE_H_

#include <expected>
#include <string>

#include "core/base/raster.h"

namespace nuvrel {

// The picture's R, G, B bytes, row after row (the fourth byte of each pixel
// left out), as one zlib stream made the way zlib's compress() makes it:
// default level, 32 KiB window, default memory and strategy. The same samples
// thus always give the same bytes, however many pictures are compressed at
// once. Fails with a description of what went wrong.
std::expected<std::string, std::string> deflate_rgb_samples(const RgbxRaster& picture);

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_RGB_DEFLATE_H_
