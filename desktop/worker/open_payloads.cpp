/*
 * Builds the JSON that tells the window what was opened and what was found in it. page_facts looks
 * at the layout and settles kind, page count, scanned pages and whether the text is sent;
 * document_kind and opened_payload both read its answer, so they cannot disagree. The opened
 * payload is an ordered record ready for deliver_event, while the entity payloads are maps meant
 * for emit_json_event.
 */
#include "desktop/worker/open_payloads.h"

#include <type_traits>

#include "core/base/utf8.h"
#include "core/page_geometry.h"
#include "desktop/worker/event_payloads.h"

namespace nuvrel::desktop {
namespace {

struct PageFacts {
  // Points at a string literal, so document_kind may return it after the facts are gone.
  std::string_view kind;
  uint64_t pages = 1;
  std::vector<uint64_t> scanned;
  bool carries_text = false;
};

PageFacts page_facts(const Document& document) {
  return std::visit(
      [](const auto& layout) -> PageFacts {
        using L = std::decay_t<decltype(layout)>;
        if constexpr (std::is_same_v<L, PdfContent>) {
          PageFacts facts{"pdf", layout.pages.size(), {}, false};
          // Page numbers count from 0: three pages with only the middle one read by OCR give [1].
          for (size_t i = 0; i < layout.pages.size(); ++i) {
            if (layout.pages[i].ocr) facts.scanned.push_back(i);
          }
          return facts;
        } else if constexpr (std::is_same_v<L, ImageContent>) {
          // An image is one page and counts as scanned, so its list is [0].
          return {"image", 1, {0}, false};
        } else if constexpr (std::is_same_v<L, DocxContent>) {
          return {"docx", 1, {}, true};
        } else {
          // Takes every layout not named above; a new one would be reported as "text" and have its
          // text sent.
          return {"text", 1, {}, true};
        }
      },
      document.layout);
}

}  // namespace

std::string_view document_kind(const Document& document) { return page_facts(document).kind; }

nlohmann::ordered_json opened_payload(uint64_t id, const std::filesystem::path& path, const Document& document) {
  const PageFacts facts = page_facts(document);
  nlohmann::ordered_json json;
  json["id"] = id;
  json["path"] = path_display(path);
  json["name"] = path_display(path.filename());
  json["kind"] = facts.kind;
  json["pages"] = facts.pages;
  json["chars"] = static_cast<uint64_t>(document.text.size());
  json["scannedPages"] = facts.scanned;
  // For a PDF or an image the text is null, though chars still gives its length.
  json["text"] = facts.carries_text ? nlohmann::ordered_json(utf8_lossy(document.text)) : nullptr;
  return json;
}

nlohmann::json entity_json(const Document& document, const Entity& entity) {
  // Made an array explicitly: an entity without rectangles then gives [], where a default value
  // would give null.
  nlohmann::json rects = nlohmann::json::array();
  for (const PageRect& rect : span_rects(document, entity.start, entity.end)) {
    rects.push_back({{"b", map_float(rect.rect.b)},
                     {"l", map_float(rect.rect.l)},
                     {"page", static_cast<uint64_t>(rect.page)},
                     {"r", map_float(rect.rect.r)},
                     {"t", map_float(rect.rect.t)}});
  }
  return {{"category", category_key_text(entity.category)},
          {"confidence", map_float(entity.confidence)},
          {"end", static_cast<uint64_t>(entity.end)},
          {"label", utf8_lossy(entity.label)},
          {"rects", std::move(rects)},
          {"source", entity_source_json(entity.source)},
          {"start", static_cast<uint64_t>(entity.start)},
          {"text", utf8_lossy(entity.text)}};
}

nlohmann::json entities_payload(uint64_t id, const Document& document, const std::vector<Entity>& entities,
                                bool cancelled) {
  nlohmann::json list = nlohmann::json::array();
  for (const Entity& entity : entities) list.push_back(entity_json(document, entity));
  // A cancelled run has the same shape, with whatever entities the caller passes in.
  return {{"cancelled", cancelled}, {"entities", std::move(list)}, {"id", id}};
}

}  // namespace nuvrel::desktop
