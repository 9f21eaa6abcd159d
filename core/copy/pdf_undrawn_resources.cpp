#include "core/copy/pdf_undrawn_resources.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/pdf/pdf_inline_images.h"
#include "core/pdf/pdf_stream_limit.h"
#include "core/pdf/pdf_stream_measure.h"

namespace nuvrel {
namespace {

// What the copy drops when nothing draws it: whatever can show something.
// Colour spaces and marked-content properties show nothing of their own
// (layers' names are searched with the page) and stay.
constexpr const char* kDropped[] = {"/XObject", "/Pattern", "/Shading", "/ExtGState", "/Font"};

// Distinct resource names one content may use before it counts as
// unreadable; no real content comes near.
constexpr size_t kMaxNamesPerContent = size_t{1} << 16;

using Use = std::pair<std::string, std::string>;  // category and name, as "/XObject", "/Im1"
using Uses = std::set<Use>;

// A resources dictionary content is drawn with, known by its own object or,
// written inside a page, form or font, by that holder; (0, 0) when neither
// is an object of its own (a font written inside a dictionary), and then
// never changed.
struct Scope {
  QPDFObjectHandle resources;
  QPDFObjGen id;
  bool exists = false;  // false where content has none to draw with
};

struct Drawn {
  QPDFObjectHandle resources;
  Uses used;
  bool unknown = false;  // some content drawn with it could not be read
};

class UndrawnResources {
 public:
  // Everything a kept page draws: its content and its annotations'
  // appearances in every state (a reader shows the others on hover or
  // press).
  void page(QPDFObjectHandle page) {
    QPDFObjectHandle resources = page.getKey("/Resources");
    // Pages that inherit resources written inside the page tree may be
    // given one dictionary between them; each kept page gets its own, so
    // that dropping what one does not draw takes nothing from another.
    if (resources.isDictionary() && !resources.isIndirect()) {
      resources = resources.shallowCopy();
      page.replaceKey("/Resources", resources);
    }
    const Scope scope = scope_of(resources, page);
    if (auto uses = uses_of(pdf_streams_in(page.getKey("/Contents")))) {
      content(*uses, scope, scope, 0);
    } else {
      mark_unknown(scope);
    }
    QPDFObjectHandle annotations = page.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
      QPDFObjectHandle appearances = annotations.getArrayItem(i);
      if (!appearances.isDictionary()) continue;
      appearances = appearances.getKey("/AP");
      if (!appearances.isDictionary()) continue;
      for (const char* kind : {"/N", "/R", "/D"}) {
        QPDFObjectHandle shown = appearances.getKey(kind);
        if (shown.isStream()) form(shown, scope, scope, 1);
        if (!shown.isDictionary()) continue;
        for (auto& [state, stream] : shown.ditems()) {
          if (stream.isStream()) form(stream, scope, scope, 1);
        }
      }
    }
  }

  void drop() {
    for (auto& [id, drawn] : drawn_) {
      if (drawn.unknown) continue;
      for (const char* category : kDropped) {
        QPDFObjectHandle named = drawn.resources.getKey(category);
        if (!named.isDictionary()) continue;
        // A new dictionary: the old one may be shared with resources that
        // draw other things.
        QPDFObjectHandle left = QPDFObjectHandle::newDictionary();
        for (auto& [name, value] : named.ditems()) {
          if (drawn.used.contains({category, name})) left.replaceKey(name, value);
        }
        drawn.resources.replaceKey(category, left);
      }
    }
  }

 private:
  Scope scope_of(QPDFObjectHandle resources, QPDFObjectHandle holder) {
    if (!resources.isDictionary()) return {};
    const QPDFObjGen id = resources.isIndirect() ? resources.getObjGen() : holder.getObjGen();
    if (id.isIndirect()) drawn_.try_emplace(id, Drawn{resources, {}, false});
    return {resources, id, true};
  }

  void mark(const Scope& scope, const Use& use) {
    if (auto found = drawn_.find(scope.id); found != drawn_.end()) found->second.used.insert(use);
  }

  void mark_unknown(const Scope& scope) {
    if (auto found = drawn_.find(scope.id); found != drawn_.end()) found->second.unknown = true;
  }

  // The resources a content names, or nullopt where it cannot be read.
  std::optional<Uses> uses_of(const std::vector<QPDFObjectHandle>& streams) {
    Uses uses;
    bool too_many = false;
    InlineImageScanner scanner([&uses, &too_many](std::string_view op, std::string_view name) {
      if (uses.size() >= kMaxNamesPerContent) too_many = true;
      if (!too_many) uses.emplace(pdf_resource_category(op), std::string(name));
    });
    for (const QPDFObjectHandle& stream : streams) {
      // A reader joins a page's content streams into one.
      if (!measure_pdf_content(stream, kMaxPdfStreamBytes, scanner) || too_many) return std::nullopt;
      scanner.feed("\n");
    }
    return uses;
  }

  // Content drawn with `inner`'s resources. A reader that does not find a
  // name there looks in the page's (`page`): the name is kept where it is
  // found, and what it names is drawn with the resources it was found in.
  void content(const Uses& uses, const Scope& page, const Scope& inner, int depth) {
    for (const Use& use : uses) {
      for (const Scope* scope : {&inner, &page}) {
        QPDFObjectHandle resources = scope->resources;
        QPDFObjectHandle named = scope->exists ? resources.getKey(use.first) : QPDFObjectHandle::newNull();
        if (!named.isDictionary() || !named.hasKey(use.second)) continue;
        mark(*scope, use);
        follow(use.first, named.getKey(use.second), page, *scope, depth);
        break;
      }
    }
  }

  // What a named resource draws in turn, as content of its own.
  void follow(const std::string& category, QPDFObjectHandle object, const Scope& page, const Scope& outer,
              int depth) {
    if (category == "/XObject" && object.isStream() &&
        object.getDict().getKey("/Subtype").isNameAndEquals("/Form")) {
      form(object, page, outer, depth + 1);
    } else if (category == "/Pattern" && object.isStream()) {
      form(object, page, outer, depth + 1);  // a tiling pattern's cell
    } else if (category == "/ExtGState" && object.isDictionary()) {
      QPDFObjectHandle mask = object.getKey("/SMask");
      if (mask.isDictionary() && mask.getKey("/G").isStream()) form(mask.getKey("/G"), page, outer, depth + 1);
    } else if (category == "/Font" && object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type3")) {
      const Scope own = scope_of(object.getKey("/Resources"), object);
      QPDFObjectHandle procedures = object.getKey("/CharProcs");
      if (!procedures.isDictionary()) return;
      for (auto& [glyph, procedure] : procedures.ditems()) {
        if (procedure.isStream()) form(procedure, page, own.exists ? own : outer, depth + 1);
      }
    }
  }

  // A form (or a pattern cell, a soft mask, a glyph, an appearance) drawn
  // within `outer`'s resources unless it has its own.
  void form(QPDFObjectHandle stream, const Scope& page, const Scope& outer, int depth) {
    const Scope own = scope_of(stream.getDict().getKey("/Resources"), stream);
    const Scope& inner = own.exists ? own : outer;
    if (depth > kMaxPdfFormDepth) {
      mark_unknown(inner);
      mark_unknown(page);
      return;
    }
    if (!walked_.emplace(stream.getObjGen(), inner.id, page.id).second) return;
    auto [decoded, first] = decoded_.try_emplace(stream.getObjGen());
    if (first) decoded->second = uses_of({stream});
    if (!decoded->second) {
      mark_unknown(inner);
      mark_unknown(page);
      return;
    }
    content(*decoded->second, page, inner, depth);
  }

  std::map<QPDFObjGen, Drawn> drawn_;
  std::map<QPDFObjGen, std::optional<Uses>> decoded_;
  // Each content once for each pair of resources it is drawn with.
  std::set<std::tuple<QPDFObjGen, QPDFObjGen, QPDFObjGen>> walked_;
};

}  // namespace

Result<void> drop_undrawn_resources(QPDF& pdf, const std::vector<bool>& pictured) try {
  pdf.pushInheritedAttributesToPage();
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  UndrawnResources walk;
  for (size_t i = 0; i < pages.size() && i < pictured.size(); ++i) {
    if (!pictured[i]) walk.page(pages[i].getObjectHandle());
  }
  walk.drop();
  return {};
} catch (const std::exception& e) {
  return fail("leaving out what the copied pages do not draw: {}", e.what());
}

}  // namespace nuvrel
