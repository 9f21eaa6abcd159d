#include "core/pdf/pdf_text.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "core/base/utf8.h"
#include "core/ocr/ocr_pipeline.h"
#include "core/pdf/pdf_form_text.h"
#include "core/pdf/pdf_render.h"
#include "core/pdf/pdf_scan_resolution.h"
#include "core/pdf/pdf_stream_limit.h"
#include "core/pdf/pdf_unsearched.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

// Pages with fewer characters than this are read by OCR when it is offered.
constexpr size_t kOcrBelowChars = 5;

bool is_scalar_value(unsigned int c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// PDFium gives character boxes in the page's user space, while the page is
// drawn (and its size reported) as displayed: cropped to its crop box and
// turned by its rotation. Boxes are moved into the displayed page so that
// rectangles made from them cover the same text in a rendering; for the
// usual page, whose user space is the displayed page, nothing changes.
class DisplayedPage {
 public:
  DisplayedPage(const Pdfium& pdfium, pdfium::Page page, float width, float height)
      : pdfium_(pdfium), page_(page), height_(height) {
    size_x_ = static_cast<int>(std::clamp(std::round(width * kUnits), 1.0f, 1e8f));
    size_y_ = static_cast<int>(std::clamp(std::round(height * kUnits), 1.0f, 1e8f));
    int x = 0, y = 0;
    pdfium.FPDF_PageToDevice(page, 0, 0, size_x_, size_y_, 0, 0.0, 0.0, &x, &y);
    identity_ = pdfium.FPDFPage_GetRotation(page) == 0 && x == 0 && y == size_y_;
  }

  CharBox place(CharBox box) const {
    if (identity_) return box;
    float x0, y0, x1, y1;
    map(box.l, box.b, x0, y0);
    map(box.r, box.t, x1, y1);
    box.l = std::min(x0, x1);
    box.r = std::max(x0, x1);
    box.b = std::min(y0, y1);
    box.t = std::max(y0, y1);
    return box;
  }

 private:
  // Device units per point: PDFium maps to whole device units only.
  static constexpr float kUnits = 64.0f;

  void map(float px, float py, float& x, float& y) const {
    int dx = 0, dy = 0;
    pdfium_.FPDF_PageToDevice(page_, 0, 0, size_x_, size_y_, 0, px, py, &dx, &dy);
    x = static_cast<float>(dx) / kUnits;
    y = height_ - static_cast<float>(dy) / kUnits;
  }

  const Pdfium& pdfium_;
  pdfium::Page page_;
  float height_;
  int size_x_ = 1, size_y_ = 1;
  bool identity_ = true;
};

// PDFium sizes a loose box by the first entry of the character's matrix
// alone and never turns it: text drawn at 90 or 270 degrees gets boxes
// without area, and text at other angles, skewed or stretched upwards gets
// boxes that miss most of its glyphs. For such a character the box is made here instead: its
// font cell turned with the matrix (from the origin to the far end of its
// glyph along the baseline, from 0.3 em below the baseline to 1 em above,
// which holds the one-em cell PDFium gives upright text of any usual font),
// together with its glyph box, which PDFium does pass through the whole
// matrix.
std::optional<CharBox> turned_char_box(const Pdfium& pdfium, pdfium::TextPage text_page, int index, size_t offset) {
  pdfium::MatrixF m{};
  if (!pdfium.FPDFText_GetMatrix(text_page, index, &m) || (m.b == 0 && m.c == 0 && m.a > 0 && std::abs(m.d - m.a) <= 1e-3f * m.a)) {
    return std::nullopt;
  }
  double left = 0, right = 0, bottom = 0, top = 0, ox = 0, oy = 0;
  if (!pdfium.FPDFText_GetCharBox(text_page, index, &left, &right, &bottom, &top) ||
      !pdfium.FPDFText_GetCharOrigin(text_page, index, &ox, &oy)) {
    return std::nullopt;
  }
  const double em = pdfium.FPDFText_GetFontSize(text_page, index);
  const double base = double(m.a) * m.a + double(m.b) * m.b;
  double x0 = std::min(left, right), x1 = std::max(left, right);
  double y0 = std::min(bottom, top), y1 = std::max(bottom, top);
  // How far the glyph box reaches along the baseline, in text units.
  double reach = 0;
  if (base > 0) {
    for (const double x : {x0, x1}) {
      for (const double y : {y0, y1}) reach = std::max(reach, ((x - ox) * m.a + (y - oy) * m.b) / base);
    }
  }
  for (const double along : {0.0, reach}) {
    for (const double up : {-0.3 * em, em}) {
      const double x = ox + along * m.a + up * m.c;
      const double y = oy + along * m.b + up * m.d;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return std::nullopt;
  return CharBox{offset, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                 static_cast<float>(y1)};
}

// The page's characters as PDFium reports them, with their loose boxes.
Result<void> read_text_layer(const Pdfium& pdfium, pdfium::Page page, const DisplayedPage& displayed,
                             std::string& text, std::vector<CharBox>& boxes) {
  PdfTextPageHandle text_page(pdfium, pdfium.FPDFText_LoadPage(page));
  if (!text_page) return fail("text page: {}", pdfium_last_error(pdfium));
  const int count = pdfium.FPDFText_CountChars(text_page.get());
  for (int i = 0; i < count; ++i) {
    const unsigned int c = pdfium.FPDFText_GetUnicode(text_page.get(), i);
    if (!is_scalar_value(c)) continue;
    const size_t offset = text.size();
    platform::append_utf8(text, static_cast<char32_t>(c));
    pdfium::RectF rect{};
    if (!pdfium.FPDFText_GetLooseCharBox(text_page.get(), i, &rect)) {
      return fail("charbox: {}", pdfium_last_error(pdfium));
    }
    CharBox box{offset, std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    if (auto turned = turned_char_box(pdfium, text_page.get(), i, offset)) box = *turned;
    boxes.push_back(displayed.place(box));
  }
  return {};
}

// Replaces the page's text and boxes with what OCR reads from a rendering
// of the page (at its scanned picture's resolution when it has one), the
// boxes scaled back to points.
Result<void> read_by_ocr(const Pdfium& pdfium, pdfium::Page page, float page_width, const OcrEngine& ocr,
                         std::string& text, std::vector<CharBox>& boxes) {
  auto raster = render_page_rgb(pdfium, page, ocr_render_scale(pdfium, page), nullptr);
  if (!raster) return fail("render for OCR: {}", raster.error());
  auto lines = ocr_image(ocr, *raster);
  if (!lines) return std::unexpected(std::move(lines.error()));
  text.clear();
  boxes.clear();
  const float picture_height = static_cast<float>(raster->height);
  const float s = page_width / static_cast<float>(raster->width);
  for (const OcrLine& line : *lines) {
    const size_t line_start = text.size();
    text += line.text;
    text += '\n';
    const float b = (picture_height - line.y1) * s;
    const float t = (picture_height - line.y0) * s;
    for (const OcrChar& c : line.chars) {
      boxes.push_back(CharBox{line_start + c.offset, c.x0 * s, std::min(b, t), c.x1 * s, std::max(b, t)});
    }
  }
  return {};
}

}  // namespace

Result<PdfContent> open_pdf(const std::filesystem::path& path, const OcrEngine* ocr) try {
  // A page the renderer gives up on reads as a page without text, which the
  // copy would keep as it was: such files are refused whole instead.
  const auto checked = check_pdf_drawing_cost(path);
  if (!checked && !checked.error().unopened) return fail("opening {}: {}", path_display(path), checked.error().reason);
  return with_pdf_renderer([&](const Pdfium& pdfium) -> Result<PdfContent> {
    PdfDocumentHandle document(pdfium, pdfium.FPDF_LoadDocument(path.c_str(), nullptr));
    if (!document) {
      return std::unexpected(
          error_from_cause("pdfium", pdfium_last_error(pdfium)).context("opening " + path_display(path)));
    }
    // Every page the page tree holds is read, or none: a page left out
    // would be missing from the copy, or another page copied in its place.
    if (!checked) return fail("opening {}: it cannot be checked: {}", path_display(path), checked.error().reason);
    const int page_count = pdfium.FPDF_GetPageCount(document.get());
    if (page_count < 0 || static_cast<size_t>(page_count) != *checked) {
      return fail("opening {}: the renderer counts {} pages where its page tree holds {}", path_display(path),
                  std::max(page_count, 0), *checked);
    }
    const PdfForm form(pdfium, document.get());
    PdfContent content;
    for (int index = 0; index < page_count; ++index) {
      PdfPageHandle page(pdfium, pdfium.FPDF_LoadPage(document.get(), index));
      if (!page) {
        return fail("opening {}: page {} (of {}) cannot be loaded by the renderer", path_display(path), index + 1,
                    page_count);
      }
      if (!content.text.empty()) content.text += "\n\n";
      PdfPage out;
      out.start = content.text.size();
      out.width = pdfium.FPDF_GetPageWidthF(page.get());
      out.height = pdfium.FPDF_GetPageHeightF(page.get());
      std::string page_text;
      const DisplayedPage displayed(pdfium, page.get(), out.width, out.height);
      if (auto read = read_text_layer(pdfium, page.get(), displayed, page_text, out.boxes); !read) {
        return std::unexpected(std::move(read.error()));
      }
      if (out.boxes.size() < kOcrBelowChars && ocr != nullptr) {
        if (auto read = read_by_ocr(pdfium, page.get(), out.width, *ocr, page_text, out.boxes); !read) {
          return std::unexpected(std::move(read.error()));
        }
        out.ocr = true;
      }
      if (auto read = append_field_values(
              pdfium, page.get(), form.get(), [&displayed](const CharBox& box) { return displayed.place(box); },
              page_text, out.boxes, out.fields);
          !read) {
        return fail("opening {}: page {} (of {}): {}", path_display(path), index + 1, page_count, read.error().text());
      }
      // Only a page read by OCR has its pictures searched: there a picture
      // that does not decode is a part of the page nobody read.
      const PagePictures pictures = page_pictures(pdfium, page.get(), out.ocr);
      out.has_pictures = pictures.any;
      out.has_undecodable_pictures = pictures.undecodable;
      out.has_partly_hidden_pictures = pictures.partly_hidden;
      const AnnotationText annotations = page_annotation_text(pdfium, page.get());
      out.has_annotation_text = annotations.any;
      out.has_drawn_annotation_text = annotations.drawn;
      content.text += page_text;
      out.end = out.start + page_text.size();
      content.pages.push_back(std::move(out));
    }
    content.has_attachments = pdfium.FPDFDoc_GetAttachmentCount(document.get()) > 0;
    content.has_form_fields = pdfium.FPDF_GetFormType(document.get()) != pdfium::kFormTypeNone;
    return content;
  });
} catch (const std::bad_alloc&) {
  return std::unexpected(error_from_cause("pdfium", "out of memory").context("opening " + path_display(path)));
}

}  // namespace nuvrel
