#include "core/pdf/pdf_form_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

// UTF-16 as PDFium fills it, without its terminator; lone surrogates are
// dropped as the text layer drops them.
std::u32string decode_utf16(const std::vector<unsigned short>& units) {
  std::u32string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out += 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (u < 0xD800 || u > 0xDFFF) {
      out += u;
    }
  }
  return out;
}

bool shows_value(int type) {
  return type == pdfium::kFieldText || type == pdfium::kFieldComboBox || type == pdfium::kFieldListBox;
}

// A UTF-16 string PDFium fills on a second call after telling its length
// in bytes (terminator included) on the first; empty when it is longer than
// `max_units`.
template <typename Read>
std::u32string read_utf16(Read read, unsigned long max_units) {
  const unsigned long bytes = read(nullptr, 0);
  if (bytes <= 2 || bytes / 2 > max_units) return {};
  std::vector<unsigned short> units((bytes + 1) / 2);
  const unsigned long room = static_cast<unsigned long>(units.size() * sizeof(unsigned short));
  if (read(units.data(), room) != bytes) return {};
  while (!units.empty() && units.back() == 0) units.pop_back();
  return decode_utf16(units);
}

// A field's full name, which every widget of the field shares; names are
// short, and one past this is read as no name.
constexpr unsigned long kMaxFieldNameUnits = 1 << 14;

struct Widget {
  std::u32string name;
  pdfium::RectF rect{};
  bool shows = false;
};

Widget widget_of(const Pdfium& pdfium, pdfium::FormHandle form, pdfium::Annotation annotation) {
  Widget widget;
  widget.shows = pdfium.FPDFAnnot_GetSubtype(annotation) == pdfium::kAnnotationWidget &&
                 shows_value(pdfium.FPDFAnnot_GetFormFieldType(form, annotation)) &&
                 pdfium.FPDFAnnot_GetRect(annotation, &widget.rect);
  if (widget.shows) {
    widget.name = read_utf16(
        [&](unsigned short* buffer, unsigned long length) {
          return pdfium.FPDFAnnot_GetFormFieldName(form, annotation, buffer, length);
        },
        kMaxFieldNameUnits);
  }
  return widget;
}

}  // namespace

Result<void> append_field_values(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form,
                                 const std::function<CharBox(const CharBox&)>& place, std::string& text,
                                 std::vector<CharBox>& boxes, std::vector<PdfFieldText>& fields) {
  if (form == nullptr) return {};
  // Where each named field's value already is in the page's text.
  std::map<std::u32string, std::pair<size_t, size_t>> shown;
  size_t added = 0;
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    const pdfium::Annotation annotation = pdfium.FPDFPage_GetAnnot(page, i);
    if (annotation == nullptr) continue;
    const Widget widget = widget_of(pdfium, form, annotation);
    const auto earlier = widget.name.empty() ? shown.end() : shown.find(widget.name);
    std::u32string value;
    if (widget.shows && earlier == shown.end()) {
      value = read_utf16(
          [&](unsigned short* buffer, unsigned long length) {
            return pdfium.FPDFAnnot_GetFormFieldValue(form, annotation, buffer, length);
          },
          kMaxFieldValueUnits);
    }
    pdfium.FPDFPage_CloseAnnot(annotation);
    const pdfium::RectF& rect = widget.rect;
    const float l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    const float b = std::min(rect.top, rect.bottom), t = std::max(rect.top, rect.bottom);
    if (!widget.shows || !std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t)) continue;

    PdfFieldText field;
    if (earlier != shown.end()) {
      // Another widget of a field already read: it covers the same text.
      std::tie(field.start, field.end) = earlier->second;
    } else {
      if (value.empty()) continue;
      added += value.size();
      if (added > kMaxFieldCharsPerPage) {
        return fail("its form fields show more than {} characters, the limit for one page", kMaxFieldCharsPerPage);
      }
      if (!text.empty() && text.back() != '\n') text += '\n';
      field.start = text.size();
      const float step = (r - l) / static_cast<float>(value.size());
      for (size_t k = 0; k < value.size(); ++k) {
        const size_t offset = text.size();
        platform::append_utf8(text, value[k]);
        const float left = l + step * static_cast<float>(k);
        const float right = k + 1 == value.size() ? r : left + step;
        boxes.push_back(place(CharBox{offset, left, b, right, t}));
      }
      field.end = text.size();
      if (!widget.name.empty()) shown.emplace(widget.name, std::make_pair(field.start, field.end));
    }
    const CharBox whole = place(CharBox{field.start, l, b, r, t});
    field.l = whole.l, field.b = whole.b, field.r = whole.r, field.t = whole.t;
    fields.push_back(field);
  }
  return {};
}

}  // namespace nuvrel
