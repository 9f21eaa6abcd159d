#include "core/copy/pdf_blackout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>

#include "core/base/utf8.h"
#include "core/copy/ocr_end_strips.h"
#include "core/document.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

// Float to unsigned 32 bits with saturation: negatives and NaN give 0.
uint32_t saturate_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Zeroes every byte of the pixels under `rects` in a picture of `width` x
// `height` pixels of `pixel_bytes` bytes each, rows without padding.
void black_out_pixels(uint8_t* pixels, uint32_t width, uint32_t height, size_t pixel_bytes,
                      const std::vector<Rect>& rects, float scale, float page_height) {
  for (const Rect& r : rects) {
    // The flip uses the page height recorded at opening and the clamping the
    // picture's real size, so a rounding difference between the two never
    // writes outside the picture.
    const uint32_t x0 = saturate_u32(std::floor(scale * r.l));
    const uint32_t x1 = std::min(width, saturate_u32(std::ceil(scale * r.r)));
    const uint32_t y0 = saturate_u32(std::floor(scale * (page_height - r.t)));
    const uint32_t y1 = std::min(height, saturate_u32(std::ceil(scale * (page_height - r.b))));
    if (x0 >= x1 || y0 >= y1) continue;
    for (uint32_t y = y0; y < y1; ++y) {
      uint8_t* row = pixels + (static_cast<size_t>(y) * width + x0) * pixel_bytes;
      std::memset(row, 0, static_cast<size_t>(x1 - x0) * pixel_bytes);
    }
  }
}

}  // namespace

Rect widened(const Rect& r) { return Rect{r.l - 1, r.b - 1, r.r + 1, r.t + 1}; }

// The boxes of the characters of [from, to) on `page` that are not white
// space, as they are: a safety net for text whose boxes have no area (a zero
// font size, a matrix that squashes it), which would otherwise leave the
// page, and its text, untouched.
void add_visible_char_boxes(std::string_view text, const PdfPage& page, size_t from, size_t to,
                            std::vector<Rect>& out) {
  for (const CharBox& box : page.boxes) {
    const size_t at = page.start + box.offset;
    if (at < from || at >= to) continue;
    size_t i = at;
    if (platform::is_unicode_white_space(next_char(text, i))) continue;
    out.push_back(widened(Rect{box.l, box.b, box.r, box.t}));
  }
}

std::vector<std::vector<Rect>> page_rectangles(const Document& document, const std::vector<Span>& merged) {
  const auto* content = std::get_if<PdfContent>(&document.layout);
  if (content == nullptr) return {};
  std::vector<std::vector<Rect>> rects(content->pages.size());
  for (const Span& span : merged) {
    for (size_t i = 0; i < content->pages.size(); ++i) {
      const PdfPage& page = content->pages[i];
      const size_t lo = std::max<uint64_t>(span.start, page.start);
      const size_t hi = std::min<uint64_t>(span.end, page.end);
      if (lo >= hi) continue;
      // A field draws its value in its own font and place, which its
      // spread boxes only guess: its whole widget is covered.
      for (const PdfFieldText& field : page.fields) {
        if (field.start < hi - page.start && lo - page.start < field.end) {
          rects[i].push_back(widened(Rect{field.l, field.b, field.r, field.t}));
        }
      }
      std::vector<Rect> lines = collect_line_rects(page.boxes, lo - page.start, hi - page.start);
      if (lines.empty()) {
        add_visible_char_boxes(document.text, page, span.start, span.end, rects[i]);
        continue;
      }
      // A page read by OCR has boxes only as wide as where each character
      // was read; a text layer's boxes are the glyphs' own and stay exact.
      if (page.ocr) {
        const std::string_view text = std::string_view(document.text).substr(page.start, page.end - page.start);
        for (const Rect& strip : ocr_end_strips(text, page.boxes, lo - page.start, hi - page.start)) {
          lines.push_back(strip);
        }
      }
      for (const Rect& r : lines) rects[i].push_back(widened(r));
    }
  }
  return rects;
}

void black_out(RgbRaster& picture, const std::vector<Rect>& rects, float scale, float page_height) {
  black_out_pixels(picture.pixels.data(), picture.width, picture.height, 3, rects, scale, page_height);
}

void black_out(RgbxRaster& picture, const std::vector<Rect>& rects, float scale, float page_height) {
  black_out_pixels(picture.pixels.get(), picture.width, picture.height, 4, rects, scale, page_height);
}

}  // namespace nuvrel
