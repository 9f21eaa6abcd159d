/*
 * Makes the redacted copy of an image document by blacking out pixels in a duplicate of its
 * decoded raster. Each merged span of the text is turned into rectangles through the recorded
 * character boxes, and those are painted before anything is encoded. The destination's extension
 * then picks PNG or JPEG, and the encoded bytes are written atomically. An unsupported extension
 * is therefore reported only after the painting, but before any write.
 */
#include <cmath>
#include <optional>
#include <variant>

#include "core/document.h"
#include "core/image/image_codec.h"
#include "core/copy/ocr_end_strips.h"
#include "core/page_geometry.h"
#include "core/copy/redacted_writers.h"
#include "core/base/utf8.h"
#include "core/base/atomic_file.h"

namespace nuvrel {
namespace {

// Pixels added on each side of a rectangle, before its edges are rounded outwards to whole pixels.
constexpr float kMargin = 2.0f;
constexpr int kJpegQuality = 75;

enum class ImageFormat { kPng, kJpeg };

// A float bound as a pixel index: negative values and NaN give 0, values
// beyond the range the largest index.
uint32_t saturate(float value) {
  // Negated so that NaN, which fails every comparison, returns here too; casting it or a negative
  // value would be undefined.
  if (!(value > 0.0f)) return 0;
  // The bound is 2^32, since a float cannot hold UINT32_MAX exactly.
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// The destination's extension, ASCII-lower-cased; nullopt for a name without
// a dot, one whose only dot leads, and "..".
std::optional<std::string> destination_extension(const std::filesystem::path& destination) {
  const std::string name = destination.filename().native();
  const size_t dot = name.rfind('.');
  // ".png" has its only dot at 0 and so no extension, while "scan." yields an empty one that
  // output_format rejects.
  if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Affects only which error output_format gives; neither kind of name is written.
bool is_other_image_format(const std::string& ext) {
  static const char* const kKnown[] = {"gif", "webp", "tif", "tiff", "tga", "dds", "bmp", "ico", "hdr",
                                       "exr", "pbm", "pam", "ppm", "pgm", "pnm", "ff",  "avif", "qoi"};
  for (const char* known : kKnown) {
    if (ext == known) return true;
  }
  return false;
}

Result<ImageFormat> output_format(const std::filesystem::path& destination) {
  const std::optional<std::string> ext = destination_extension(destination);
  if (!ext) return fail("the image format cannot be determined from the file name");
  if (*ext == "png" || *ext == "apng") return ImageFormat::kPng;
  if (*ext == "jpg" || *ext == "jpeg" || *ext == "jfif") return ImageFormat::kJpeg;
  if (is_other_image_format(*ext)) return fail("the image format {} cannot be written", *ext);
  return fail("the extension {} is not an image format", utf8_lossy(*ext));
}

// Rectangles have y growing upwards and raster rows run downwards, hence the flip by height. With
// height 100, l 10.3, r 20.6, t 80 and b 70, columns 8 to 22 and rows 18 to 31 turn black. A
// rectangle wholly outside the raster leaves a loop range empty.
void paint_black(RgbRaster& raster, const Rect& rect) {
  const float height = static_cast<float>(raster.height);
  const uint32_t x0 = saturate(std::floor(rect.l - kMargin));
  const uint32_t x1 = std::min(raster.width, saturate(std::ceil(rect.r + kMargin)));
  const uint32_t y0 = saturate(std::floor((height - rect.t) - kMargin));
  const uint32_t y1 = std::min(raster.height, saturate(std::ceil((height - rect.b) + kMargin)));
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      uint8_t* p = &raster.pixels[(size_t{y} * raster.width + x) * 3];
      p[0] = p[1] = p[2] = 0;
    }
  }
}

Result<WriterResult> save(const RgbRaster& painted, const std::filesystem::path& destination) {
  auto format = output_format(destination);
  if (!format) return std::unexpected(std::move(format.error()));
  auto bytes = *format == ImageFormat::kPng ? encode_png(painted) : encode_jpeg(painted, kJpegQuality);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto written = write_file_atomically(destination, *bytes); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return WriterResult{};
}

}  // namespace

Result<WriterResult> write_image_copy(const Document& document, const std::vector<Span>& merged,
                                      const std::filesystem::path& destination, const CopyOptions&) {
  const auto* image = std::get_if<ImageContent>(&document.layout);
  if (image == nullptr) return fail("not an image document");
  const RgbRaster& source = image->raster;
  // paint_black indexes three bytes per pixel without checking, so the buffer must match the
  // dimensions exactly.
  if (source.pixels.size() != size_t{source.width} * source.height * 3) {
    return fail("raster of {} x {} pixels holds {} bytes", source.width, source.height, source.pixels.size());
  }
  RgbRaster painted = source;
  const uint64_t text_length = image->text.size();
  for (const Span& span : merged) {
    // With a text of 50 bytes, a span 40 to 60 is cut to 40 to 50, and one starting at 50 is
    // skipped.
    const uint64_t end = std::min(span.end, text_length);
    if (span.start >= end) continue;
    for (const Rect& rect : collect_line_rects(image->boxes, span.start, end)) paint_black(painted, rect);
    // Overlap with the line rectangles is harmless, as painting black twice changes nothing.
    for (const Rect& rect : ocr_end_strips(image->text, image->boxes, span.start, end)) paint_black(painted, rect);
  }
  return with_context(save(painted, destination), [&] { return "saving " + path_display(destination); });
}

}  // namespace nuvrel
