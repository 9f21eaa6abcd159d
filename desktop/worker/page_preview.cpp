/*
 * Draws one page as a JPEG, stores it in the private preview folder and tells the window where it
 * is. render_preview leads the way: preview_picture chooses by layout between rendering the PDF
 * again from its path and shrinking the decoded image, then the bytes are written and one event
 * reports the file or the failure. clear_previews empties the folder that render_preview writes
 * to; both get it from preview_folder.
 */
#include "desktop/worker/page_preview.h"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "core/base/raster_resize.h"
#include "core/base/utf8.h"
#include "core/image/image_codec.h"
#include "core/pdf/pdf_render.h"
#include "core/pdf/pdfium_binding.h"
#include "desktop/worker/event_payloads.h"
#include "desktop/worker/private_file.h"

namespace nuvrel::desktop {
namespace {

Result<std::string> encode_preview(const RgbRaster& picture) {
  auto jpeg = encode_jpeg(picture, kPreviewJpegQuality, ChromaSampling::kFull);
  if (!jpeg) return std::unexpected(error_with_context(jpeg.error(), "jpeg: " + error_text(jpeg.error())));
  return jpeg;
}

Result<std::string> pdf_page_picture(const Document& document, uint64_t page, float page_width_points,
                                     uint32_t width) {
  // Pixels per PDF point: 1400 pixels for a page 612 points wide give about 2.288.
  const float scale = static_cast<float>(width) / page_width_points;
  // Every PDFium call stays inside this callback, which holds the renderer's lock; only the
  // encoded bytes leave it.
  return with_pdf_renderer([&](const Pdfium& pdfium) -> Result<std::string> {
    PdfDocumentHandle file(pdfium, pdfium.FPDF_LoadDocument(document.path.c_str(), nullptr));
    if (!file) {
      return std::unexpected(error_from_cause("pdfium", pdfium_last_error(pdfium))
                                 .context("reopening " + path_display(document.path)));
    }
    // The file is opened anew and may have changed since it was read, so the page is checked
    // against its present count. The sign is tested first because -1 cast to uint64_t would let
    // nearly any page pass; page < count also makes the cast to int below fit.
    const int count = pdfium.FPDF_GetPageCount(file.get());
    if (count < 0 || page >= static_cast<uint64_t>(count)) {
      return fail("get page {}: {}", page, pdfium_error_description(pdfium::kErrorPage));
    }
    // Locals are destroyed in reverse order: the page, then the form, then the document they
    // depend on. Keep these declarations in this order.
    PdfForm form(pdfium, file.get());
    PdfLoadedPage loaded(pdfium, pdfium.FPDF_LoadPage(file.get(), static_cast<int>(page)), form.get());
    if (!loaded) return fail("get page {}: {}", page, pdfium_last_error(pdfium));
    auto picture = render_page_rgb(pdfium, loaded.get(), scale, form.get());
    if (!picture) return fail("render page {}: {}", page, picture.error());
    return encode_preview(*picture);
  });
}

Result<std::string> image_picture(const RgbRaster& raster, uint32_t width) {
  if (raster.width <= width) return encode_preview(raster);
  // Computed in 32-bit floats, the quotient first, as the page's boxes are.
  const float height = static_cast<float>(raster.height) * (static_cast<float>(width) / static_cast<float>(raster.width));
  // The fraction is cut off, and a very flat image keeps one row: 4000x3000 at width 1400 gives
  // 1050 rows, while 5000x2 gives 0.56, raised to 1.
  const auto shrunk_height = static_cast<uint32_t>(std::max(height, 1.0f));
  return encode_preview(resize_triangle(raster, width, shrunk_height));
}

}  // namespace

Result<PreviewPicture> preview_picture(const Document& document, uint64_t page, uint32_t width) {
  if (width == 0) return fail("preview width must be at least 1 pixel");
  return std::visit(
      [&](const auto& layout) -> Result<PreviewPicture> {
        using L = std::decay_t<decltype(layout)>;
        if constexpr (std::is_same_v<L, PdfContent>) {
          // Must come before the page is indexed below.
          if (page >= layout.pages.size()) return fail("page out of range");
          const PdfPage& pdf_page = layout.pages[page];
          const float scale = static_cast<float>(width) / pdf_page.width;
          const float picture_width = std::round(pdf_page.width * scale);
          const float picture_height = std::round(pdf_page.height * scale);
          // Written as a negated test so that NaN is refused too: a page width of 0 makes the
          // scale infinite and the product NaN, which fails every comparison. A 612x792 page at
          // width 1400 comes to 1400x1812 pixels.
          if (!(picture_width >= 1 && picture_height >= 1 && picture_width * picture_height <= kMaxPagePixels)) {
            return fail("a page of {}x{} pixels is too large to draw", picture_width, picture_height);
          }
          auto jpeg = pdf_page_picture(document, page, pdf_page.width, width);
          if (!jpeg) return std::unexpected(std::move(jpeg.error()));
          // The size is the one stored when the document was read, not the reopened file's.
          return PreviewPicture{std::move(*jpeg), pdf_page.width, pdf_page.height};
        } else if constexpr (std::is_same_v<L, ImageContent>) {
          if (page != 0) return fail("page out of range");
          auto jpeg = image_picture(layout.raster, width);
          if (!jpeg) return std::unexpected(std::move(jpeg.error()));
          return PreviewPicture{std::move(*jpeg), static_cast<float>(layout.raster.width),
                                static_cast<float>(layout.raster.height)};
        } else {
          return fail("not a paged document");
        }
      },
      document.layout);
}

platform::FolderResult preview_folder(const CacheFolder& cache_folder) {
  auto cache = cache_folder();
  if (!cache) return cache;
  return *cache / "view";
}

// Paths sent in earlier preview events no longer lead to a file after this.
Result<void> clear_previews(const CacheFolder& cache_folder) {
  auto folder = preview_folder(cache_folder);
  if (!folder) return std::unexpected(error_from_message(folder.error()));
  return prepare_private_folder(*folder);
}

// Returns nothing: a failure reaches the window as an event and the caller carries on, so an open
// job still goes on to detection.
void render_preview(EventSink& app, const CacheFolder& cache_folder, const Document& document, uint64_t id,
                    uint64_t page, uint32_t width, uint64_t seq) {
  // Run on the spot so that each step can return its error to the one check below. Drawing comes
  // first, so a refused page leaves no folder or file behind.
  auto written = [&]() -> Result<std::pair<std::filesystem::path, PreviewPicture>> {
    auto picture = preview_picture(document, page, width);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto folder = preview_folder(cache_folder);
    if (!folder) return std::unexpected(error_from_message(folder.error()));
    if (auto made = ensure_private_folder(*folder); !made) return std::unexpected(std::move(made.error()));
    // seq keeps pictures of one page apart: page 0 with 7 and then 8 gives page0_7.jpg and
    // page0_8.jpg. A repeated pair would overwrite the earlier picture.
    std::filesystem::path file = *folder / fmt::format("page{}_{}.jpg", page, seq);
    if (auto stored = write_private_file(file, picture->jpeg, LastLink::kRefuse); !stored) return std::unexpected(std::move(stored.error()));
    return std::pair{std::move(file), std::move(*picture)};
  }();
  if (!written) {
    emit_json_event(app, "redact:preview-error",
                    {{"id", id}, {"message", utf8_lossy(error_text(written.error()))}, {"page", page}});
    return;
  }
  // Sent only once the file is written and closed, so the window can read it at once.
  emit_redact_preview(app, PreviewPayload{id, page, path_display(written->first), written->second.page_width,
                                          written->second.page_height});
}

}  // namespace nuvrel::desktop
