#include "core/copy/pdf_kept_carriers.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace nuvrel {
namespace {

// Object graphs are outside input: walks stop at these bounds. A field tree
// or an action chain deeper than this is not one a form program writes.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxVisited = 1 << 16;

// Whether a string anywhere in `object`, or the data of a stream in it (a
// script's text), holds a kept text. Pages are not entered: an action that
// goes to a page names it, and the page's own text was searched. What cannot
// be looked at whole (past the bounds, a stream that cannot be decoded)
// counts as holding one: the copy then loses it rather than keep a trace.
bool holds_kept(QPDFObjectHandle object, const KeptTexts& kept, int depth, size_t& visited) {
  if (++visited > kMaxVisited || depth > kMaxDepth) return true;
  if (object.isString()) return kept.found_in(object.getUTF8Value());
  if (object.isArray()) {
    const int count = object.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      if (holds_kept(object.getArrayItem(i), kept, depth + 1, visited)) return true;
    }
    return false;
  }
  if (object.isStream()) {
    try {
      // Each stream's inflated size was bounded before the file was opened.
      const std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_generalized);
      const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      return kept.found_in(text);
    } catch (const std::exception&) {
      return true;
    }
  }
  if (!object.isDictionary() || object.isPageObject()) return false;
  for (const std::string& key : object.getKeys()) {
    if (key == "/Parent" || key == "/P") continue;  // back to the tree it hangs in
    if (holds_kept(object.getKey(key), kept, depth + 1, visited)) return true;
  }
  return false;
}

bool holds_kept(QPDFObjectHandle object, const KeptTexts& kept) {
  size_t visited = 0;
  return holds_kept(std::move(object), kept, 0, visited);
}

// The field dictionary that gives `widget` its value: the widget itself
// when it holds one, else the nearest ancestor that does; null when none
// does.
QPDFObjectHandle value_holder(QPDFObjectHandle widget) {
  QPDFObjectHandle node = std::move(widget);
  for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
    if (node.hasKey("/V")) return node;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// Removes from the choices (Opt) of the field that `widget` belongs to, and
// of the fields above it, each choice that holds a kept text: a choice field
// lists the texts it may hold, the one chosen among them. Whether any went.
bool drop_kept_choices(QPDFObjectHandle widget, const KeptTexts& kept) {
  bool dropped = false;
  QPDFObjectHandle node = std::move(widget);
  for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
    if (QPDFObjectHandle choices = node.getKey("/Opt"); choices.isArray()) {
      for (int i = choices.getArrayNItems() - 1; i >= 0; --i) {
        if (holds_kept(choices.getArrayItem(i), kept)) {
          choices.eraseItem(i);
          dropped = true;
        }
      }
    }
    node = node.getKey("/Parent");
  }
  return dropped;
}

// Removes the appearance of `field` and of every widget below it that takes
// its value from it (a kid with a value of its own is another field's).
void drop_appearances(QPDFObjectHandle field, int depth, size_t& visited) {
  if (++visited > kMaxVisited || depth > kMaxDepth || !field.isDictionary()) return;
  field.removeKey("/AP");
  QPDFObjectHandle kids = field.getKey("/Kids");
  if (!kids.isArray()) return;
  const int count = kids.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle kid = kids.getArrayItem(i);
    if (kid.isDictionary() && !kid.hasKey("/V")) drop_appearances(kid, depth + 1, visited);
  }
}

}  // namespace

void strip_kept_carriers(QPDF& pdf, const KeptTexts& kept) {
  if (kept.empty()) return;
  std::vector<QPDFObjectHandle> fields;
  std::vector<QPDFObjectHandle> widgets;
  std::set<QPDFObjGen> seen;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (!annotations.isArray()) continue;
    const int count = annotations.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      QPDFObjectHandle annotation = annotations.getArrayItem(i);
      if (!annotation.isDictionary()) continue;
      for (const char* key : {"/A", "/PA", "/AA"}) {
        if (annotation.hasKey(key) && holds_kept(annotation.getKey(key), kept)) annotation.removeKey(key);
      }
      if (!annotation.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      // A list draws its choices, the dropped one among them.
      if (drop_kept_choices(annotation, kept)) annotation.removeKey("/AP");
      QPDFObjectHandle holder = value_holder(annotation);
      if (holder.isNull() || !holds_kept(holder.getKey("/V"), kept)) continue;
      widgets.push_back(annotation);
      // One field may have widgets on several pages; it is cleared once.
      if (!holder.isIndirect() || seen.insert(holder.getObjGen()).second) fields.push_back(holder);
    }
  }
  // Cleared only once every page was looked at: a field's later widgets
  // find it by its value.
  size_t visited = 0;
  for (QPDFObjectHandle& field : fields) {
    if (field.hasKey("/DV") && holds_kept(field.getKey("/DV"), kept)) field.removeKey("/DV");
    field.removeKey("/V");
    drop_appearances(field, 0, visited);
  }
  for (QPDFObjectHandle& widget : widgets) widget.removeKey("/AP");
}

}  // namespace nuvrel
