// Detected items, their categories and the model's label table.
#ifndef NUVREL_CORE_DETECT_ENTITY_H_
#define NUVREL_CORE_DETECT_ENTITY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

enum class EntitySource : uint8_t { Ml = 0, Rule = 1 };

// The numbering is part of the type: the label table and the rules name their
// category by it, and every list of categories is shown in this order.
enum class CategoryKey : uint8_t {
  name = 0,
  organization = 1,
  address = 2,
  date = 3,
  phone = 4,
  email = 5,
  gov_id = 6,
  financial = 7,
  medical = 8,
  ip = 9,
  custom = 10,
};

inline constexpr size_t kCategoryCount = 11;

inline constexpr std::array<CategoryKey, kCategoryCount> kAllCategories = {
    CategoryKey::name,   CategoryKey::organization, CategoryKey::address,   CategoryKey::date,
    CategoryKey::phone,  CategoryKey::email,        CategoryKey::gov_id,    CategoryKey::financial,
    CategoryKey::medical, CategoryKey::ip,          CategoryKey::custom};

// "name", "organization", ... as written in JSON, arguments and reports.
std::string_view category_key_text(CategoryKey key);
// The category whose key text is exactly `text` (no folding, no trimming).
std::optional<CategoryKey> category_from_key(std::string_view text);

// "ml" or "rule", as the JSON writers emit it.
std::string_view entity_source_json(EntitySource source);
// "Ml" or "Rule", the value's own text form.
std::string_view entity_source_name(EntitySource source);

struct NerLabel {
  std::string_view text;
  CategoryKey category;
};

// The entity types handed to the model, and the only way back from a label
// the model returns to a category.
inline constexpr std::array<NerLabel, 16> NER_LABELS = {{
    {"person", CategoryKey::name},
    {"organization", CategoryKey::organization},
    {"home address", CategoryKey::address},
    {"date of birth", CategoryKey::date},
    {"phone number", CategoryKey::phone},
    {"email address", CategoryKey::email},
    {"social security number", CategoryKey::gov_id},
    {"passport number", CategoryKey::gov_id},
    {"driver's license number", CategoryKey::gov_id},
    {"bank account number", CategoryKey::financial},
    {"bank routing number", CategoryKey::financial},
    {"credit card number", CategoryKey::financial},
    {"IBAN", CategoryKey::financial},
    {"medical condition or medication", CategoryKey::medical},
    {"medical record or insurance id number", CategoryKey::medical},
    {"IP address", CategoryKey::ip},
}};

// The category of the NER_LABELS row whose text equals `label` byte for byte.
std::optional<CategoryKey> category_of_label(std::string_view label);

// The label texts of the rows whose category is wanted, in table order.
std::vector<std::string> labels_for_categories(const std::vector<CategoryKey>& wanted);

struct Entity {
  size_t start = 0;  // UTF-8 byte offset into the document text
  size_t end = 0;    // exclusive
  std::string text;  // the document text over [start, end)
  std::string label;
  CategoryKey category = CategoryKey::name;
  float confidence = 0;
  EntitySource source = EntitySource::Ml;

  // Copies the covered text and the label.
  static Entity make(std::string_view document_text, size_t start, size_t end, std::string_view label,
                     CategoryKey category, float confidence, EntitySource source) {
    return Entity{start, end, std::string(document_text.substr(start, end - start)), std::string(label), category,
                  confidence, source};
  }
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_DETECT_ENTITY_H_
