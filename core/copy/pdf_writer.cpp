// The redacted copy of a PDF.
//
// Every page that carries a redaction is replaced by a picture of itself with
// the rectangles filled black, and so is every page that carries a redacted
// text anywhere in its objects (an annotation, a script, a form it never
// draws), with the annotations that hold it filled black too: a page copied
// over takes all of them along. A page whose own text still shows such a
// text, left there by the user, reveals nothing more through what it
// carries. Every other page is copied over unchanged.
// PDFium draws the pictures one page after another under the renderer lock,
// while a few worker threads black out and compress the ones already drawn:
// compressing a page's picture takes longer than drawing it. qpdf then
// assembles the copy once the lock is released: the untouched pages straight
// from the source and, for each picture, a page showing it as one image, in
// the source's order, into a new file that holds only objects reachable from
// its trailer: the source's catalog (names, form, outlines) stays behind but
// for the layers the copied pages use, which it says to show or hide.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <variant>

#include "core/base/atomic_file.h"
#include "core/document.h"
#include "core/copy/kept_text.h"
#include "core/copy/pdf_blackout.h"
#include "core/copy/pdf_kept_carriers.h"
#include "core/copy/pdf_metadata.h"
#include "core/copy/pdf_optional_content.h"
#include "core/copy/pdf_page_targets.h"
#include "core/copy/pdf_undrawn_resources.h"
#include "core/pdf/pdf_render.h"
#include "core/copy/picture_slots.h"
#include "core/copy/qpdf_output.h"
#include "core/copy/pdf_warnings.h"
#include "core/copy/redacted_writers.h"
#include "core/copy/rgb_deflate.h"
#include "core/base/task_pool.h"
#include "core/base/utf8.h"
#include "platform/cpu_count.h"

namespace nuvrel {
namespace {

// At most this many bytes of drawn pictures exist at once (one picture
// always may, however large): a letter page at 200 dpi is about 15 MB, so up
// to four such pages are in hand, at 600 dpi one. Compressing a picture takes
// several times as long as drawing it and cannot be split without changing
// its bytes, so pages are compressed side by side, a few at a time.
constexpr double kPictureBudget = 128.0 * 1024 * 1024;
constexpr size_t kMaxCompressingThreads = 4;

// One redacted page's picture, blacked out and compressed.
struct PagePicture {
  size_t page = 0;
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  // The deflated RGB samples, or what went wrong.
  std::expected<std::string, std::string> samples = std::unexpected(std::string("the page was not drawn"));
};

// Under the renderer lock: draws every page of the source that is to be a
// picture into one from `slots` and hands it to `pool`, which blacks out its
// rectangles, compresses it into its entry of `pictures` (one per such page,
// in page order) and gives the picture back. Only this thread calls PDFium.
Result<void> render_affected_pages(const Pdfium& pdfium, const std::filesystem::path& source,
                                   const PdfContent& content, const std::vector<bool>& pictured,
                                   const std::vector<std::vector<Rect>>& rects, float scale, PictureSlots& slots,
                                   TaskPool& pool, std::vector<PagePicture>& pictures,
                                   std::vector<uint64_t>& pages_rasterized) {
  PdfDocumentHandle document(pdfium, pdfium.FPDF_LoadDocument(source.c_str(), nullptr));
  if (!document) {
    return std::unexpected(
        error_from_cause("pdfium", pdfium_last_error(pdfium)).context("reopening " + path_display(source)));
  }
  const PdfForm form(pdfium, document.get());
  const int source_pages = pdfium.FPDF_GetPageCount(document.get());
  size_t next = 0;
  for (size_t i = 0; i < content.pages.size(); ++i) {
    if (!pictured[i]) continue;
    pages_rasterized.push_back(i);
    if (i >= static_cast<size_t>(std::max(source_pages, 0))) {
      return fail("get page {}: {}", i, pdfium_error_description(pdfium::kErrorPage));
    }
    const PdfLoadedPage page(pdfium, pdfium.FPDF_LoadPage(document.get(), static_cast<int>(i)), form.get());
    if (!page) return fail("get page {}: {}", i, pdfium_last_error(pdfium));
    RgbxRaster picture = slots.take();
    if (auto drawn = render_page_rgbx(pdfium, page.get(), scale, form.get(), picture); !drawn) {
      slots.give_back(std::move(picture));
      return fail("render page {}: {}", i, drawn.error());
    }
    PagePicture& out = pictures.at(next++);
    out.page = i;
    out.width = picture.width;
    out.height = picture.height;
    pool.submit([&slots, &out, &page_rects = rects[i], scale, page_height = content.pages[i].height,
                 picture = std::move(picture)]() mutable {
      black_out(picture, page_rects, scale, page_height);
      out.samples = deflate_rgb_samples(picture);
      slots.give_back(std::move(picture));
    });
  }
  return {};
}

// A number as the copy writes a page's size: at most four decimals.
std::string pdf_number(float value) { return QUtil::double_to_string(value, 4, true); }

// A new page of `page`'s size in `out` that shows the picture over the whole
// of it, as an opaque 8-bit RGB image; the picture's samples go into the
// image as they are, already compressed.
QPDFObjectHandle image_page(QPDF& out, const PdfPage& page, const PagePicture& picture) {
  QPDFObjectHandle image = out.newStream();
  image.replaceStreamData(*picture.samples, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  QPDFObjectHandle image_dict = image.getDict();
  image_dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  image_dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  image_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
  image_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
  image_dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
  image_dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));

  const std::string width = pdf_number(page.width);
  const std::string height = pdf_number(page.height);
  QPDFObjectHandle contents = out.newStream("q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n");
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  QPDFObjectHandle media_box = QPDFObjectHandle::newArray();
  media_box.appendItem(QPDFObjectHandle::newInteger(0));
  media_box.appendItem(QPDFObjectHandle::newInteger(0));
  media_box.appendItem(QPDFObjectHandle::newReal(width));
  media_box.appendItem(QPDFObjectHandle::newReal(height));
  QPDFObjectHandle new_page = QPDFObjectHandle::newDictionary();
  new_page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  new_page.replaceKey("/MediaBox", media_box);
  new_page.replaceKey("/Resources", resources);
  new_page.replaceKey("/Contents", contents);
  return out.makeIndirectObject(new_page);
}

// Builds the copy from the source's untouched pages (of `source_pdf`) and
// the pictures, in the source's order, and writes it into a pending file for
// `destination`, not yet committed.
Result<AtomicFile> assemble_copy(QPDF& source_pdf, const PdfContent& content, const std::vector<bool>& pictured,
                                 std::vector<PagePicture>& pictures, const std::filesystem::path& destination) {
  QPDF out;
  std::vector<QPDFPageObjectHelper> source_pages;
  PDFVersion version(1, 4);
  QPDFPageDocumentHelper pages(out);
  try {
    out.emptyPDF();
    source_pages = QPDFPageDocumentHelper(source_pdf).getAllPages();
    version.updateIfGreater(source_pdf.getVersionAsPDFVersion());
  } catch (const std::exception& e) {
    return fail("saving: {}", e.what());
  }
  size_t next = 0;
  for (size_t i = 0; i < content.pages.size(); ++i) {
    try {
      if (pictured[i]) {
        if (next >= pictures.size()) return fail("saving: the picture of page {} is missing", i);
        PagePicture& picture = pictures[next++];
        pages.addPage(QPDFPageObjectHelper(image_page(out, content.pages[i], picture)), false);
        picture.samples->clear();
        picture.samples->shrink_to_fit();  // qpdf holds its own copy now
        continue;
      }
      if (i >= source_pages.size()) return fail("copy page {}: {}", i, pdfium_error_description(pdfium::kErrorPage));
      pages.addPage(source_pages[i], false);
    } catch (const std::exception& e) {
      return fail("copy page {}: {}", i, e.what());
    }
  }
  try {
    carry_optional_content(source_pdf, out);
  } catch (const std::exception& e) {
    return fail("saving: layers: {}", e.what());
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
  return std::move(*file);
}

// How many pictures may exist at once: one for each compressing thread
// (while they are all busy, the next page waits to be drawn: drawing takes a
// fraction of the time compressing does), but two with a single thread, so
// that drawing and compressing overlap; at most as many as fit kPictureBudget
// at the size of the largest page drawn, and at least one.
size_t picture_limit(const PdfContent& content, const std::vector<bool>& pictured, float scale, size_t threads) {
  double largest = 1;
  for (size_t i = 0; i < content.pages.size(); ++i) {
    if (!pictured[i]) continue;
    const double bytes = 4.0 * std::round(content.pages[i].width * scale) * std::round(content.pages[i].height * scale);
    if (bytes > largest) largest = bytes;  // NaN stays out
  }
  const size_t wanted = std::max<size_t>(threads, 2);
  const double fit = std::floor(kPictureBudget / largest);
  return fit >= static_cast<double>(wanted) ? wanted : std::max<size_t>(1, static_cast<size_t>(fit));
}

// Whether the page's own text (of its text layer or OCR, not its fields'
// values, which follow it) holds a kept text: one the user left on it.
bool shows_kept_text(std::string_view text, const PdfPage& page, const KeptTexts& kept) {
  size_t end = page.end;
  for (const PdfFieldText& field : page.fields) end = std::min(end, page.start + field.start);
  return page.start < end && end <= text.size() && kept.found_in(text.substr(page.start, end - page.start));
}

// The source as qpdf reads it, for the search of its pages' objects and for
// the pages the copy takes over.
Result<void> open_source(QPDF& pdf, const std::filesystem::path& source) {
  try {
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(error_from_cause("qpdf", e.what()).context("reopening " + path_display(source)));
  }
}

}  // namespace

Result<WriterResult> write_pdf_copy(const Document& document, const std::vector<Span>& merged,
                                    const std::filesystem::path& destination, const CopyOptions& options) try {
  const auto* content = std::get_if<PdfContent>(&document.layout);
  if (content == nullptr) return fail("not a PDF document");
  auto rects = page_rectangles(document, merged);

  // Before anything is drawn: a page whose objects hold a redacted text is
  // drawn as a picture like a redacted page, with the annotations that hold
  // it blacked out.
  QPDF source;
  if (auto opened = open_source(source, document.path); !opened) return std::unexpected(std::move(opened.error()));
  const KeptTexts kept(document.text, merged);
  std::vector<bool> pictured(rects.size());
  std::vector<CarrierSearchScope> scopes(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    // A page whose picture shows only in part is drawn as it shows, as if
    // redacted: what a crop or a box drawn over a scan hides, nobody read,
    // and the user may have meant it to be gone.
    pictured[i] = !rects[i].empty() || content->pages[i].has_partly_hidden_pictures;
    scopes[i] = pictured[i]                                    ? CarrierSearchScope::kAnnotations
                : shows_kept_text(document.text, content->pages[i], kept) ? CarrierSearchScope::kNothing
                                                                           : CarrierSearchScope::kEverything;
  }
  // What the kept pages do not draw goes first, so that it neither goes
  // into the copy nor makes a page that shares it a picture; once more, for
  // the pages kept in the end, where the search takes some of them away.
  if (auto dropped = drop_undrawn_resources(source, pictured); !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }
  auto carriers = find_kept_carriers(source, scopes, kept);
  if (!carriers) return std::unexpected(std::move(carriers.error()));
  bool carriers_pictured = false;
  for (size_t i = 0; i < rects.size(); ++i) {
    const KeptCarrierPage& page = (*carriers)[i];
    carriers_pictured = carriers_pictured || (page.holds && !pictured[i]);
    pictured[i] = pictured[i] || page.holds;
    rects[i].insert(rects[i].end(), page.drawn.begin(), page.drawn.end());
  }
  auto targets = read_page_targets(source, rects.size());
  if (!targets) return std::unexpected(std::move(targets.error()));

  WriterResult result;
  if (content->has_attachments) result.warnings.emplace_back("document has attachments; they are NOT copied to the redacted file");
  if (content->has_form_fields) result.warnings.emplace_back("document has form fields; affected pages are flattened");
  for (std::string& warning : unsearched_content_warnings(*content, *targets, pictured, has_optional_content(source))) {
    result.warnings.push_back(std::move(warning));
  }
  for (std::string& warning : page_target_warnings(*targets, pictured)) result.warnings.push_back(std::move(warning));

  const float scale = options.dpi / 72.0f;
  const size_t affected = static_cast<size_t>(std::count(pictured.begin(), pictured.end(), true));
  // The thread that draws (and calls PDFium) leaves the compressing to the
  // others; on one processor it compresses too, each page in turn.
  const size_t threads =
      std::min({static_cast<size_t>(platform::available_cpu_count()) - 1, affected, kMaxCompressingThreads});
  std::vector<PagePicture> pictures(affected);
  PictureSlots slots(picture_limit(*content, pictured, scale, threads));
  TaskPool pool(threads);  // after what its jobs use, so that it finishes them first
  auto drawn = with_pdf_renderer([&](const Pdfium& pdfium) {
    return render_affected_pages(pdfium, document.path, *content, pictured, rects, scale, slots, pool, pictures,
                                 result.pages_rasterized);
  });
  pool.wait_idle();
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  for (const PagePicture& picture : pictures) {
    if (!picture.samples) return fail("image object {}: {}", picture.page, picture.samples.error());
  }
  if (carriers_pictured) {
    if (auto dropped = drop_undrawn_resources(source, pictured); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  auto copy = assemble_copy(source, *content, pictured, pictures, destination);
  if (!copy) return std::unexpected(std::move(copy.error()));
  // Scrubbed before it is committed: a failed scrub leaves the destination
  // as it was, like every other failure.
  if (options.scrub_metadata) {
    if (auto scrubbed = scrub_pdf_metadata(*copy); !scrubbed) return std::unexpected(std::move(scrubbed.error()));
  }
  if (auto committed = copy->commit(); !committed) return fail("saving: {}", committed.error().text());
  return result;
} catch (const std::bad_alloc&) {
  return fail("saving: out of memory");
}

}  // namespace nuvrel
