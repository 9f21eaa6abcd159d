// The payloads of the open job: what was opened, and what was found in it.
#ifndef NUVREL_DESKTOP_WORKER_OPEN_PAYLOADS_H_
#define NUVREL_DESKTOP_WORKER_OPEN_PAYLOADS_H_

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/detect/entity.h"
#include "core/document.h"

namespace nuvrel::desktop {

// "text", "pdf", "docx" or "image", by the document's layout.
std::string_view document_kind(const Document& document);

// The "redact:opened" record: id, path, name, kind, pages, chars,
// scannedPages and text (the text only for "text" and "docx").
nlohmann::ordered_json opened_payload(uint64_t id, const std::filesystem::path& path, const Document& document);

// One entity of "redact:entities", with its rectangles on the pages.
nlohmann::json entity_json(const Document& document, const Entity& entity);

// The "redact:entities" map: cancelled, entities, id.
nlohmann::json entities_payload(uint64_t id, const Document& document, const std::vector<Entity>& entities,
                                bool cancelled);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_OPEN_PAYLOADS_H_
