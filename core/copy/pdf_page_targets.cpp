#include "core/copy/pdf_page_targets.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/pdf/pdf_form_text.h"

namespace nuvrel {
namespace {

// A field tree deeper than this is not one a form program writes.
constexpr int kMaxFieldDepth = 32;

bool reveals(std::string_view target) {
  return target.find('@') != std::string_view::npos ||
         std::any_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `action` goes to a target that reveals: a URI, or a file (by its
// name, or the name its filespec dictionary gives) that it opens.
bool reveals_target(QPDFObjectHandle action) {
  if (!action.isDictionary()) return false;
  QPDFObjectHandle uri = action.getKey("/URI");
  if (uri.isString() && reveals(uri.getUTF8Value())) return true;
  QPDFObjectHandle file = action.getKey("/F");
  if (file.isDictionary()) file = file.hasKey("/UF") ? file.getKey("/UF") : file.getKey("/F");
  return file.isString() && reveals(file.getUTF8Value());
}

// How many UTF-16 code units the opener reads `value` as.
size_t utf16_units(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return (bytes.size() - 2) / 2;
  }
  return bytes.size();  // one unit per byte of PDFDocEncoding
}

// Whether the value that `widget` shows, its own or its nearest ancestor's,
// is longer than the opener reads of a field value (it reads a value whose
// length with a terminating unit is at most the limit).
bool shows_unread_value(QPDFObjectHandle widget) {
  QPDFObjectHandle node = std::move(widget);
  for (int depth = 0; depth < kMaxFieldDepth && node.isDictionary(); ++depth) {
    if (node.hasKey("/V")) {
      QPDFObjectHandle value = node.getKey("/V");
      return value.isString() && utf16_units(value.getStringValue()) + 1 > kMaxFieldValueUnits;
    }
    node = node.getKey("/Parent");
  }
  return false;
}

}  // namespace

Result<std::vector<PdfPageTargets>> read_page_targets(QPDF& pdf, size_t pages) try {
  std::vector<PdfPageTargets> out(pages);
  std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
  for (size_t i = 0; i < pages && i < all.size(); ++i) {
    QPDFObjectHandle annotations = all[i].getObjectHandle().getKey("/Annots");
    if (!annotations.isArray()) continue;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
      if (!annotation.isDictionary()) continue;
      if (annotation.getKey("/Subtype").isNameAndEquals("/Widget")) {
        out[i].unread_field = out[i].unread_field || shows_unread_value(annotation);
      } else {
        out[i].revealing_link = out[i].revealing_link || reveals_target(annotation.getKey("/A"));
      }
    }
  }
  return out;
} catch (const std::exception& e) {
  return fail("reading the pages' links and fields: {}", e.what());
}

}  // namespace nuvrel
