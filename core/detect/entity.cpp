/*
 * Maps categories and sources to fixed texts, and texts back to categories, by indexing or
 * scanning constant tables, so calls share no mutable state and need no order.
 */
#include "core/detect/entity.h"

#include <algorithm>

namespace nuvrel {

namespace {
// Indexed by the CategoryKey value, so the order must follow the enum: gov_id is 6 and takes the
// seventh text.
constexpr std::array<std::string_view, kCategoryCount> kKeyTexts = {
    "name", "organization", "address", "date", "phone", "email", "gov_id", "financial", "medical", "ip", "custom"};
}  // namespace

std::string_view category_key_text(CategoryKey key) { return kKeyTexts[static_cast<size_t>(key)]; }

std::optional<CategoryKey> category_from_key(std::string_view text) {
  for (size_t i = 0; i < kKeyTexts.size(); ++i) {
    if (kKeyTexts[i] == text) return static_cast<CategoryKey>(i);
  }
  return std::nullopt;
}

std::string_view entity_source_json(EntitySource source) { return source == EntitySource::Ml ? "ml" : "rule"; }

std::string_view entity_source_name(EntitySource source) { return source == EntitySource::Ml ? "Ml" : "Rule"; }

std::optional<CategoryKey> category_of_label(std::string_view label) {
  for (const NerLabel& row : NER_LABELS) {
    if (row.text == label) return row.category;
  }
  return std::nullopt;
}

std::vector<std::string> labels_for_categories(const std::vector<CategoryKey>& wanted) {
  std::vector<std::string> labels;
  for (const NerLabel& row : NER_LABELS) {
    // Each row is tested once, so a category repeated in `wanted` adds no label twice; gov_id
    // gives three labels, custom none.
    if (std::find(wanted.begin(), wanted.end(), row.category) != wanted.end()) labels.emplace_back(row.text);
  }
  return labels;
}

}  // namespace nuvrel
