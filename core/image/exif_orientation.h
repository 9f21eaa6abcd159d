// The orientation tag of a photo's Exif data, and turning a picture upright
// by it. Cameras and phones store the picture as the sensor saw it and say
// in the tag how to turn it for display; a picture read without the tag
// applied lies on its side, so its text can neither be read nor redacted.
#ifndef NUVREL_CORE_IMAGE_EXIF_ORIENTATION_H_
#define NUVREL_CORE_IMAGE_EXIF_ORIENTATION_H_

#include <string_view>

#include "core/base/raster.h"

namespace nuvrel {

// The orientation (1 to 8) that an Exif block ("Exif\0\0" and a TIFF
// structure, as a JPEG APP1 segment carries it) gives its first image; 1
// (as stored) when the block holds no valid orientation or is damaged.
int exif_orientation(std::string_view app1);

// `raster` turned and mirrored as `orientation` (the Exif values 1 to 8)
// asks for display: 3 turns it half round, 6 a quarter clockwise, 8 a
// quarter anticlockwise, 2, 4, 5 and 7 mirror it as well. Other values
// leave it as it is.
RgbRaster apply_orientation(RgbRaster raster, int orientation);

}  // namespace nuvrel

#endif  // NUVREL_CORE_IMAGE_EXIF_ORIENTATION_H_
