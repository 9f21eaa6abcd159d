// PNG and JPEG decoding into, and encoding from, 8-bit RGB rasters.
#ifndef NUVREL_CORE_IMAGE_IMAGE_CODEC_H_
#define NUVREL_CORE_IMAGE_IMAGE_CODEC_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/core_error.h"
#include "core/base/raster.h"

namespace nuvrel {

// The most memory a decoded picture may take in its stored pixel format
// (samples of all its channels, alpha included), whatever its shape.
inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t{512} << 20;

// Decodes the file with the decoder that its extension names (png; jpg,
// jpeg; ASCII case ignored), never by sniffing its content. Grey is copied
// into all three channels, alpha is dropped without blending, 16-bit samples
// are scaled to 8 bits with rounding, and a JPEG's Exif orientation tag is
// applied, so the picture comes out upright as viewers show it.
// Failures are the system's error for the file or the decoder's message.
Result<RgbRaster> decode_image_file(const std::filesystem::path& path);

// The raster encoded as a PNG file (8-bit RGB, the encoder's default settings).
Result<std::string> encode_png(const RgbRaster& raster);

// How finely a JPEG keeps colour: the library's default halves it in both
// directions (4:2:0); full keeps every pixel's colour (4:4:4), which thin
// coloured lines and small text need.
enum class ChromaSampling { kHalved, kFull };

// The raster encoded as a baseline JPEG file at `quality` (1..100).
Result<std::string> encode_jpeg(const RgbRaster& raster, int quality,
                                ChromaSampling sampling = ChromaSampling::kHalved);

}  // namespace nuvrel

#endif  // NUVREL_CORE_IMAGE_IMAGE_CODEC_H_
