/*
 * Decodes a picture, runs OCR on it and joins the lines into one text, adding character boxes in
 * step so their offsets match; the first failure is returned.
 */
#include "core/image/image_document.h"

#include "core/base/utf8.h"
#include "core/image/image_codec.h"
#include "core/ocr/ocr_pipeline.h"

namespace nuvrel {

Result<ImageContent> open_image_document(const std::filesystem::path& path, const OcrEngine& engine) {
  auto raster = with_context(decode_image_file(path), [&] { return "opening " + path_display(path); });
  if (!raster) return std::unexpected(std::move(raster.error()));
  auto lines = ocr_image(engine, *raster);
  if (!lines) return std::unexpected(std::move(lines.error()));

  ImageContent content;
  // Boxes are measured from the picture's bottom edge, like PDF pages.
  const float height = static_cast<float>(raster->height);
  for (const OcrLine& line : *lines) {
    const size_t start = content.text.size();
    content.text += line.text;
    content.text += '\n';
    for (const OcrChar& c : line.chars) {
      // Flips y: in a picture 100 high, a line from 10 to 30 gives boxes from 70 to 90. Each
      // character takes its line's full height.
      content.boxes.push_back(CharBox{start + c.offset, c.x0, height - line.y1, c.x1, height - line.y0});
    }
  }
  content.raster = std::move(*raster);
  return content;
}

}  // namespace nuvrel
