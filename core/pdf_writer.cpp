// The redacted copy of a PDF.
//
// Every page that carries a redaction is replaced by a picture of itself with
// the rectangles filled black; every other page is copied over unchanged.
// PDFium draws the pictures and makes each into the image page of a small
// document of its own. This PDFium build cannot import pages from another
// document, so qpdf assembles the copy once the renderer lock is released:
// the untouched pages straight from the source, the picture pages from
// PDFium's documents, in the source's order, into a new file that holds only
// objects reachable from its trailer.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <variant>

#include "core/atomic_file.h"
#include "core/document.h"
#include "core/pdf_blackout.h"
#include "core/pdf_metadata.h"
#include "core/pdf_render.h"
#include "core/qpdf_output.h"
#include "core/pdf_warnings.h"
#include "core/redacted_writers.h"
#include "core/utf8.h"

namespace nuvrel {
namespace {

struct MemorySink {
  pdfium::FileWrite base;
  std::string* bytes;
};

int write_to_memory(pdfium::FileWrite* self, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<MemorySink*>(self);
  try {
    sink->bytes->append(static_cast<const char*>(data), size);
    return 1;
  } catch (...) {
    return 0;  // PDFium sees a failed write; nothing may unwind through it
  }
}

// Puts the blacked-out picture on a new page at the end of `out`.
Result<void> add_image_page(const Pdfium& pdfium, pdfium::Document out, size_t index, const PdfPage& page,
                            RgbRaster picture) {
  const int d = pdfium.FPDF_GetPageCount(out);
  PdfPageHandle new_page(pdfium, pdfium.FPDFPage_New(out, d, page.width, page.height));
  if (!new_page) return fail("create page {}: {}", index, pdfium_last_error(pdfium));

  pdfium::PageObject image = pdfium.FPDFPageObj_NewImageObj(out);
  if (image == nullptr) return fail("image object {}: {}", index, pdfium_last_error(pdfium));
  // A three-byte bitmap makes an opaque RGB image; a four-byte one would add
  // a soft mask. PDFium owns the bitmap's memory, so it may keep the bitmap.
  const int w = static_cast<int>(picture.width);
  const int h = static_cast<int>(picture.height);
  PdfBitmapHandle bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(w, h, pdfium::kBitmapBgr, nullptr, 0));
  auto* buffer = bitmap ? static_cast<uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap.get())) : nullptr;
  const int stride = bitmap ? pdfium.FPDFBitmap_GetStride(bitmap.get()) : 0;
  if (buffer == nullptr || stride < w * 3) {
    pdfium.FPDFPageObj_Destroy(image);
    return fail("image object {}: cannot create a bitmap of {}x{} pixels", index, w, h);
  }
  const uint8_t* in = picture.pixels.data();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x, in += 3) {
      row[3 * x] = in[2];
      row[3 * x + 1] = in[1];
      row[3 * x + 2] = in[0];
    }
  }
  picture = RgbRaster{};  // at most one picture and one bitmap at a time
  pdfium::Page pages[] = {new_page.get()};
  if (!pdfium.FPDFImageObj_SetBitmap(pages, 1, image, bitmap.get())) {
    pdfium.FPDFPageObj_Destroy(image);
    return fail("image object {}: {}", index, pdfium_last_error(pdfium));
  }
  pdfium.FPDFPageObj_Transform(image, page.width, 0, 0, page.height, 0, 0);
  pdfium.FPDFPage_InsertObject(new_page.get(), image);
  if (!pdfium.FPDFPage_GenerateContent(new_page.get())) {
    return fail("add image {}: {}", index, pdfium_last_error(pdfium));
  }
  return {};
}

// Under the renderer lock: draws every affected page of the source, blacks
// out its rectangles and makes it the one image page of a new PDFium
// document, saved to memory; returns the saved documents in page order.
// `rects` is empty for an unaffected page. A document of its own for every
// page keeps one page's picture in memory at a time: PDFium holds image data
// uncompressed until the document is saved.
Result<std::vector<std::string>> render_affected_pages(const Pdfium& pdfium, const std::filesystem::path& source,
                                                       const PdfContent& content,
                                                       const std::vector<std::vector<Rect>>& rects, float scale,
                                                       std::vector<uint64_t>& pages_rasterized) {
  PdfDocumentHandle document(pdfium, pdfium.FPDF_LoadDocument(source.c_str(), nullptr));
  if (!document) {
    return std::unexpected(
        error_from_cause("pdfium", pdfium_last_error(pdfium)).context("reopening " + path_display(source)));
  }
  const PdfForm form(pdfium, document.get());
  const int source_pages = pdfium.FPDF_GetPageCount(document.get());
  std::vector<std::string> saved;
  for (size_t i = 0; i < content.pages.size(); ++i) {
    if (rects[i].empty()) continue;
    pages_rasterized.push_back(i);
    PdfDocumentHandle out(pdfium, pdfium.FPDF_CreateNewDocument());
    if (!out) return fail("new pdf: {}", pdfium_last_error(pdfium));
    if (i >= static_cast<size_t>(std::max(source_pages, 0))) {
      return fail("get page {}: {}", i, pdfium_error_description(pdfium::kErrorPage));
    }
    {
      const PdfLoadedPage page(pdfium, pdfium.FPDF_LoadPage(document.get(), static_cast<int>(i)), form.get());
      if (!page) return fail("get page {}: {}", i, pdfium_last_error(pdfium));
      auto picture = render_page_rgb(pdfium, page.get(), scale, form.get());
      if (!picture) return fail("render page {}: {}", i, picture.error());
      black_out(*picture, rects[i], scale, content.pages[i].height);
      if (auto added = add_image_page(pdfium, out.get(), i, content.pages[i], std::move(*picture)); !added) {
        return std::unexpected(std::move(added.error()));
      }
    }
    std::string& bytes = saved.emplace_back();
    MemorySink sink{{1, write_to_memory}, &bytes};
    if (!pdfium.FPDF_SaveAsCopy(out.get(), &sink.base, 0)) return fail("saving: {}", pdfium_last_error(pdfium));
  }
  return saved;
}

// Builds the copy from the source's untouched pages and the picture pages,
// in the source's order, and writes it to `destination`.
Result<void> assemble_copy(const std::filesystem::path& source, const PdfContent& content,
                           const std::vector<std::vector<Rect>>& rects, const std::vector<std::string>& pictures,
                           const std::filesystem::path& destination) {
  QPDF out;
  QPDF source_pdf;
  // Each picture document must outlive the write: its streams are read then.
  std::vector<std::unique_ptr<QPDF>> picture_pdfs;
  std::vector<QPDFPageObjectHelper> source_pages;
  bool source_open = false;
  PDFVersion version(1, 4);
  QPDFPageDocumentHelper pages(out);
  try {
    out.emptyPDF();
  } catch (const std::exception& e) {
    return fail("saving: {}", e.what());
  }
  for (size_t i = 0; i < content.pages.size(); ++i) {
    try {
      if (!rects[i].empty()) {
        if (picture_pdfs.size() >= pictures.size()) return fail("saving: the picture of page {} is missing", i);
        const std::string& bytes = pictures[picture_pdfs.size()];
        auto& picture = picture_pdfs.emplace_back(std::make_unique<QPDF>());
        picture->setSuppressWarnings(true);
        picture->processMemoryFile("rendered page", bytes.data(), bytes.size());
        version.updateIfGreater(picture->getVersionAsPDFVersion());
        pages.addPage(QPDFPageDocumentHelper(*picture).getAllPages().at(0), false);
        continue;
      }
      if (!source_open) {
        source_pdf.setSuppressWarnings(true);
        source_pdf.processFile(source.c_str());
        source_pages = QPDFPageDocumentHelper(source_pdf).getAllPages();
        version.updateIfGreater(source_pdf.getVersionAsPDFVersion());
        source_open = true;
      }
      if (i >= source_pages.size()) return fail("copy page {}: {}", i, pdfium_error_description(pdfium::kErrorPage));
      pages.addPage(source_pages[i], false);
    } catch (const std::exception& e) {
      return fail("copy page {}: {}", i, e.what());
    }
  }

  auto file = AtomicFile::create(destination);
  if (!file) return fail("saving: {}", file.error().text());
  auto written = write_qpdf(out, *file, [&version](QPDFWriter& writer) {
    // Streams go over byte for byte: untouched pages stay as they were and
    // the pictures are not compressed a second time.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setDeterministicID(true);
    writer.setMinimumPDFVersion(version);
  });
  if (!written) return fail("saving: {}", written.error().text());
  if (auto committed = file->commit(); !committed) return fail("saving: {}", committed.error().text());
  return {};
}

}  // namespace

Result<WriterResult> write_pdf_copy(const Document& document, const std::vector<Span>& merged,
                                    const std::filesystem::path& destination, const CopyOptions& options) try {
  const auto* content = std::get_if<PdfContent>(&document.layout);
  if (content == nullptr) return fail("not a PDF document");
  const auto rects = page_rectangles(document, merged);

  WriterResult result;
  if (content->has_attachments) result.warnings.emplace_back("document has attachments; they are NOT copied to the redacted file");
  if (content->has_form_fields) result.warnings.emplace_back("document has form fields; affected pages are flattened");
  for (std::string& warning : unsearched_content_warnings(*content, rects)) result.warnings.push_back(std::move(warning));

  const float scale = options.dpi / 72.0f;
  auto pictures = with_pdf_renderer([&](const Pdfium& pdfium) {
    return render_affected_pages(pdfium, document.path, *content, rects, scale, result.pages_rasterized);
  });
  if (!pictures) return std::unexpected(std::move(pictures.error()));
  if (auto written = assemble_copy(document.path, *content, rects, *pictures, destination); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (options.scrub_metadata) {
    if (auto scrubbed = scrub_pdf_metadata(destination); !scrubbed) return std::unexpected(std::move(scrubbed.error()));
  }
  return result;
} catch (const std::bad_alloc&) {
  return fail("saving: out of memory");
}

}  // namespace nuvrel
