#include "core/pdf/pdf_form_text.h"

#include <algorithm>
#include <cmath>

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

std::u32string field_value(const Pdfium& pdfium, pdfium::FormHandle form, pdfium::Annotation annotation) {
  // The length in bytes, terminator included.
  const unsigned long bytes = pdfium.FPDFAnnot_GetFormFieldValue(form, annotation, nullptr, 0);
  if (bytes <= 2 || bytes / 2 > kMaxFieldValueUnits) return {};
  std::vector<unsigned short> units((bytes + 1) / 2);
  const unsigned long room = static_cast<unsigned long>(units.size() * sizeof(unsigned short));
  if (pdfium.FPDFAnnot_GetFormFieldValue(form, annotation, units.data(), room) != bytes) return {};
  while (!units.empty() && units.back() == 0) units.pop_back();
  return decode_utf16(units);
}

}  // namespace

void append_field_values(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form,
                         const std::function<CharBox(const CharBox&)>& place, std::string& text,
                         std::vector<CharBox>& boxes, std::vector<PdfFieldText>& fields) {
  if (form == nullptr) return;
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    const pdfium::Annotation annotation = pdfium.FPDFPage_GetAnnot(page, i);
    if (annotation == nullptr) continue;
    std::u32string value;
    pdfium::RectF rect{};
    if (pdfium.FPDFAnnot_GetSubtype(annotation) == pdfium::kAnnotationWidget &&
        shows_value(pdfium.FPDFAnnot_GetFormFieldType(form, annotation)) &&
        pdfium.FPDFAnnot_GetRect(annotation, &rect)) {
      value = field_value(pdfium, form, annotation);
    }
    pdfium.FPDFPage_CloseAnnot(annotation);
    const float l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    const float b = std::min(rect.top, rect.bottom), t = std::max(rect.top, rect.bottom);
    if (value.empty() || !std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t)) continue;

    if (!text.empty() && text.back() != '\n') text += '\n';
    PdfFieldText field;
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
    const CharBox whole = place(CharBox{field.start, l, b, r, t});
    field.l = whole.l, field.b = whole.b, field.r = whole.r, field.t = whole.t;
    fields.push_back(field);
  }
}

}  // namespace nuvrel
