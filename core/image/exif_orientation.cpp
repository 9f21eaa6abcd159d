/*
 * Finds the orientation number in an Exif block and rearranges a raster's pixels to match it. The
 * parser settles the byte order first, follows the offset at byte 4 to the first directory, then
 * scans that directory's 12-byte entries. A failed read or an unusable value ends in 1, which
 * apply_orientation passes through unchanged, so damaged metadata never costs the picture.
 */
#include "core/image/exif_orientation.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/huge_pages.h"

namespace nuvrel {
namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// Reads the TIFF structure in its own byte order; every read is checked
// against the block's end, since the block comes from the file.
class TiffReader {
 public:
  explicit TiffReader(std::string_view tiff) : tiff_(tiff) {}

  // Must run before the other reads: little_ starts false, so numbers are taken as big-endian
  // until "II" is seen. The magic number 42 is itself read in the order just found.
  bool read_order() {
    if (tiff_.size() < 8) return false;
    if (tiff_.substr(0, 2) == "II") {
      little_ = true;
    } else if (tiff_.substr(0, 2) != "MM") {
      return false;
    }
    uint16_t magic = 0;
    return u16(2, magic) && magic == 42;
  }

  bool u16(size_t at, uint16_t& out) const {
    // Comparing what is left after `at`, instead of computing at + 2, keeps a huge offset from
    // wrapping past the check.
    if (at > tiff_.size() || tiff_.size() - at < 2) return false;
    const auto b = [&](size_t k) { return static_cast<uint16_t>(static_cast<unsigned char>(tiff_[at + k])); };
    out = little_ ? static_cast<uint16_t>(b(0) | b(1) << 8) : static_cast<uint16_t>(b(0) << 8 | b(1));
    return true;
  }

  bool u32(size_t at, uint32_t& out) const {
    uint16_t first = 0, second = 0;
    if (!u16(at, first) || !u16(at + 2, second)) return false;
    out = little_ ? (uint32_t{second} << 16 | first) : (uint32_t{first} << 16 | second);
    return true;
  }

 private:
  std::string_view tiff_;
  bool little_ = false;
};

}  // namespace

int exif_orientation(std::string_view app1) {
  if (!app1.starts_with(kExifHeader)) return 1;
  TiffReader tiff(app1.substr(kExifHeader.size()));
  uint32_t ifd = 0;
  uint16_t entries = 0;
  if (!tiff.read_order() || !tiff.u32(4, ifd) || !tiff.u16(ifd, entries)) return 1;
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries follow the two-byte count: with ifd 8, entry 1 starts at 8 + 2 + 12 = 22.
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t count = 0;
    if (!tiff.u16(entry, tag) || !tiff.u16(entry + 2, type) || !tiff.u32(entry + 4, count)) return 1;
    if (tag != kOrientationTag) continue;
    if (type != kShortType || count != 1 || !tiff.u16(entry + 8, value)) return 1;
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

RgbRaster apply_orientation(RgbRaster raster, int orientation) {
  if (orientation < 2 || orientation > 8) return raster;
  const size_t w = raster.width, h = raster.height;
  const bool swap = orientation >= 5;
  RgbRaster out{swap ? raster.height : raster.width, swap ? raster.width : raster.height, {}};
  platform::resize_with_huge_pages(out.pixels, w * h * 3);
  const size_t ow = out.width, oh = out.height;
  for (size_t y = 0; y < oh; ++y) {
    // Walks the displayed picture and looks up each source pixel. For orientation 6 and a stored
    // 64 x 32 picture, displayed (0, 0) comes from stored (0, 31), the bottom left corner.
    for (size_t x = 0; x < ow; ++x) {
      size_t sx = x, sy = y;  // where the displayed pixel (x, y) is stored
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(&out.pixels[(y * ow + x) * 3], &raster.pixels[(sy * w + sx) * 3], 3);
    }
  }
  return out;
}

}  // namespace nuvrel
