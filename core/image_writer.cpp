#include <cmath>
#include <optional>
#include <variant>

#include "core/document.h"
#include "core/image_codec.h"
#include "core/page_geometry.h"
#include "core/redacted_writers.h"
#include "core/utf8.h"
#include "core/atomic_file.h"

namespace nuvrel {
namespace {

constexpr float kMargin = 2.0f;
constexpr int kJpegQuality = 75;

enum class ImageFormat { kPng, kJpeg };

// A float bound as a pixel index: negative values and NaN give 0, values
// beyond the range the largest index.
uint32_t saturate(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// The destination's extension, ASCII-lower-cased; nullopt for a name without
// a dot, one whose only dot leads, and "..".
std::optional<std::string> destination_extension(const std::filesystem::path& destination) {
  const std::string name = destination.filename().native();
  const size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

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

bool has_area(const CharBox& box) { return box.r > box.l && box.t > box.b; }

// Characters that OCR read on one line: the same line box, nothing but
// the line's own text between them.
bool on_one_line(const ImageContent& image, const CharBox& left, const CharBox& right) {
  if (left.b != right.b || left.t != right.t || !has_area(left) || !has_area(right)) return false;
  const size_t lf = image.text.find('\n', left.offset);
  return lf == std::string::npos || lf >= right.offset;
}

float centre(const CharBox& box) { return (box.l + box.r) / 2; }

// OCR gives a character the extent of 1.5 recognition steps either side of
// where it was read, which need not reach the far edge of a wide glyph: with
// the line rectangles alone a sliver of a range's first or last character
// can stay visible. So at each end of a range on a line the black goes on
// to where the next glyph begins: the centre of a neighbouring space (it was
// read in the gap), halfway to the centre of a neighbouring character
// (where the space between two glyphs lies when OCR read none), or, where
// the line ends, half the line's height further.
enum class Side { kLeft, kRight };

float reach_towards(const ImageContent& image, const CharBox& box, const CharBox* neighbour, Side side) {
  if (neighbour == nullptr) {
    const float half_line = (box.t - box.b) / 2;
    return side == Side::kLeft ? box.l - half_line : box.r + half_line;
  }
  if (image.text[neighbour->offset] == ' ') return centre(*neighbour);
  return (centre(box) + centre(*neighbour)) / 2;
}

std::vector<Rect> edge_strips(const ImageContent& image, size_t from, size_t to) {
  const std::vector<CharBox>& boxes = image.boxes;
  std::vector<Rect> strips;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const CharBox& box = boxes[i];
    if (box.offset < from || box.offset >= to || !has_area(box)) continue;
    const CharBox* before = i > 0 && on_one_line(image, boxes[i - 1], box) ? &boxes[i - 1] : nullptr;
    const CharBox* after = i + 1 < boxes.size() && on_one_line(image, box, boxes[i + 1]) ? &boxes[i + 1] : nullptr;
    if (before == nullptr || before->offset < from) {
      const float l = reach_towards(image, box, before, Side::kLeft);
      if (l < box.l) strips.push_back(Rect{l, box.b, box.l, box.t});
    }
    if (after == nullptr || after->offset >= to) {
      const float r = reach_towards(image, box, after, Side::kRight);
      if (r > box.r) strips.push_back(Rect{box.r, box.b, r, box.t});
    }
  }
  return strips;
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
  if (source.pixels.size() != size_t{source.width} * source.height * 3) {
    return fail("raster of {} x {} pixels holds {} bytes", source.width, source.height, source.pixels.size());
  }
  RgbRaster painted = source;
  const uint64_t text_length = image->text.size();
  for (const Span& span : merged) {
    const uint64_t end = std::min(span.end, text_length);
    if (span.start >= end) continue;
    for (const Rect& rect : collect_line_rects(image->boxes, span.start, end)) paint_black(painted, rect);
    for (const Rect& rect : edge_strips(*image, span.start, end)) paint_black(painted, rect);
  }
  return with_context(save(painted, destination), [&] { return "saving " + path_display(destination); });
}

}  // namespace nuvrel
