#include "core/copy/pdf_page_targets.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pdf/pdf_annotation_flags.h"
#include "core/pdf/pdf_form_text.h"
#include "core/pdf/pdf_stream_limit.h"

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

// The resources one page's appearances name, looked at; past them (or
// past the form nesting the opener allows) the page counts as drawing a
// picture, since that cannot be told.
constexpr size_t kMaxResourcesSeen = size_t{1} << 16;

// What the page's forms were found to name, each looked at once.
using FormsSeen = std::map<QPDFObjGen, bool>;

// Whether the form `form` (an appearance) names a picture among its
// resources, or a form that does, however nested.
bool names_picture(QPDFObjectHandle form, FormsSeen& seen, size_t& left, int depth) {
  if (!form.isStream() || depth > kMaxPdfFormDepth) return depth > kMaxPdfFormDepth;
  if (form.isIndirect()) {
    const auto [at, added] = seen.try_emplace(form.getObjGen(), false);  // false while a form draws itself
    if (!added) return at->second;
  }
  bool found = false;
  QPDFObjectHandle resources = form.getDict().getKey("/Resources");
  QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
  for (const std::string& name : xobjects.isDictionary() ? xobjects.getKeys() : std::set<std::string>{}) {
    if (left == 0) {
      found = true;
      break;
    }
    --left;
    QPDFObjectHandle xobject = xobjects.getKey(name);
    if (!xobject.isStream()) continue;
    QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
    found = subtype.isNameAndEquals("/Image") ||
            (subtype.isNameAndEquals("/Form") && names_picture(xobject, seen, left, depth + 1));
    if (found) break;
  }
  if (form.isIndirect()) seen[form.getObjGen()] = found;
  return found;
}

// Notes in `out` the pictures `annotation`'s appearances draw: the normal
// one (or its state that /AS names) is drawn when the page is shown, unless
// the annotation is not shown; the rollover and pressed ones and the other
// states only in a reader's hands.
void note_appearance_pictures(QPDFObjectHandle annotation, FormsSeen& seen, size_t& left,
                              PdfPageTargets& out) {
  QPDFObjectHandle flags = annotation.getKey("/F");
  const long long f = flags.isInteger() ? flags.getIntValue() : 0;
  QPDFObjectHandle appearances = annotation.getKey("/AP");
  if ((f & kPdfAnnotationHidden) != 0 || !appearances.isDictionary()) return;
  QPDFObjectHandle state = annotation.getKey("/AS");
  for (const char* kind : {"/N", "/R", "/D"}) {
    QPDFObjectHandle appearance = appearances.getKey(kind);
    const bool normal = std::string_view(kind) == "/N" && (f & kPdfAnnotationNoView) == 0;
    std::vector<std::pair<QPDFObjectHandle, bool>> drawn;  // each appearance, and whether it is shown
    if (appearance.isStream()) drawn.emplace_back(appearance, normal);
    if (appearance.isDictionary()) {
      for (const std::string& name : appearance.getKeys()) {
        drawn.emplace_back(appearance.getKey(name), normal && state.isName() && state.getName() == name);
      }
    }
    for (const auto& [form, shown] : drawn) {
      if (!names_picture(form, seen, left, 0)) continue;
      out.annotation_pictures = true;
      out.unshown_annotation_pictures = out.unshown_annotation_pictures || !shown;
    }
  }
}

}  // namespace

Result<std::vector<PdfPageTargets>> read_page_targets(QPDF& pdf, size_t pages) try {
  std::vector<PdfPageTargets> out(pages);
  std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
  for (size_t i = 0; i < pages && i < all.size(); ++i) {
    QPDFObjectHandle annotations = all[i].getObjectHandle().getKey("/Annots");
    if (!annotations.isArray()) continue;
    FormsSeen seen;
    size_t left = kMaxResourcesSeen;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
      if (!annotation.isDictionary()) continue;
      note_appearance_pictures(annotation, seen, left, out[i]);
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
