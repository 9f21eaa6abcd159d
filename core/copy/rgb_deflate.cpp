#include "core/copy/rgb_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include <fmt/format.h>

namespace nuvrel {
namespace {

// The samples go to zlib a band of rows at a time, packed from four bytes a
// pixel to three in a buffer small enough to stay in the processor's cache;
// zlib's output does not depend on how its input is split.
// Both stay below the size at which the allocator maps fresh memory for
// every call: each page would pay its page faults again.
constexpr size_t kBandBytes = size_t{96} << 10;
constexpr size_t kOutputBlock = size_t{64} << 10;
// A page of text compresses to a few per cent of its samples; room for a
// sixteenth spares the output most of its regrowing.
constexpr size_t kExpectedRatio = 16;

class Deflater {
 public:
  Deflater() { status_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (status_ == Z_OK) deflateEnd(&stream_);
  }

  bool ready() const { return status_ == Z_OK; }

  // Compresses `size` bytes at `in`, appending what zlib gives to `out`;
  // `last` ends the stream. False on a zlib failure.
  bool add(const uint8_t* in, size_t size, bool last, std::vector<uint8_t>& block, std::string& out) {
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      stream_.next_out = block.data();
      stream_.avail_out = static_cast<uInt>(block.size());
      rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      out.append(reinterpret_cast<const char*>(block.data()), block.size() - stream_.avail_out);
    } while (stream_.avail_out == 0);
    return !last || rc == Z_STREAM_END;
  }

  const char* message() const { return stream_.msg != nullptr ? stream_.msg : zError(status_); }

 private:
  z_stream stream_{};
  int status_ = Z_STREAM_ERROR;
};

}  // namespace

std::expected<std::string, std::string> deflate_rgb_samples(const RgbxRaster& picture) try {
  Deflater deflater;
  if (!deflater.ready()) return std::unexpected(fmt::format("cannot start compressing: {}", deflater.message()));
  const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
  const size_t band_rows = std::max<size_t>(1, kBandBytes / std::max<size_t>(row_bytes, 1));
  std::vector<uint8_t> band(band_rows * row_bytes);
  std::vector<uint8_t> block(kOutputBlock);
  std::string deflated;
  deflated.reserve(std::max(kOutputBlock, row_bytes * picture.height / kExpectedRatio));
  uint32_t y = 0;
  do {
    const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(band_rows, picture.height - y));
    const uint8_t* in = picture.pixels.get() + static_cast<size_t>(y) * picture.width * 4;
    uint8_t* packed = band.data();
    for (size_t i = 0, n = static_cast<size_t>(rows) * picture.width; i < n; ++i, in += 4, packed += 3) {
      packed[0] = in[0];
      packed[1] = in[1];
      packed[2] = in[2];
    }
    y += rows;
    if (!deflater.add(band.data(), static_cast<size_t>(rows) * row_bytes, y == picture.height, block, deflated)) {
      return std::unexpected(fmt::format("compressing failed: {}", deflater.message()));
    }
  } while (y < picture.height);
  return deflated;
} catch (const std::bad_alloc&) {
  return std::unexpected(fmt::format("out of memory compressing a picture of {}x{} pixels", picture.width,
                                     picture.height));
}

}  // namespace nuvrel
