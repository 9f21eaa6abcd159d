/*
 * Checks the lookups that tie category keys, model labels and entity sources to their texts, and
 * the slicing that builds an entity from byte offsets. A text lookup that misses gives nullopt,
 * not the nearest match.
 */
#include "core/detect/entity.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(EntityTest, LabelsAreFoundOnlyByExactText) {
  struct Case {
    std::string label;
    // nullopt marks a text that must miss: letter case, outer spaces and the form of the
    // apostrophe all count.
    std::optional<CategoryKey> category;
  } cases[] = {
      {"IBAN", CategoryKey::financial},
      {"driver's license number", CategoryKey::gov_id},
      {"date of birth", CategoryKey::date},  // the same key as a date found by a rule
      {"IP address", CategoryKey::ip},
      {"iban", std::nullopt},
      {"Person", std::nullopt},
      {" person", std::nullopt},
      {"person ", std::nullopt},
      {"driver\xE2\x80\x99s license number", std::nullopt},  // a typographic apostrophe
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(category_of_label(c.label), c.category) << c.label;
}

TEST(EntityTest, LabelsForCategoriesKeepTableOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(labels_for_categories({CategoryKey::gov_id}),
            (V{"social security number", "passport number", "driver's license number"}));
  // Neither the order of the request nor the repeated ip shows in the result: the financial labels
  // still come first and "IP address" appears once.
  EXPECT_EQ(labels_for_categories({CategoryKey::ip, CategoryKey::financial, CategoryKey::ip}),
            (V{"bank account number", "bank routing number", "credit card number", "IBAN", "IP address"}));
  EXPECT_EQ(labels_for_categories({CategoryKey::custom}), V{});
  EXPECT_EQ(labels_for_categories({}), V{});
  // A label whose category were absent from kAllCategories would leave this count short.
  EXPECT_EQ(labels_for_categories(std::vector<CategoryKey>(kAllCategories.begin(), kAllCategories.end())).size(),
            NER_LABELS.size());
}

TEST(EntityTest, KeyTextsRoundTripAndAreMatchedExactly) {
  // The cast below relies on the enumerators running from 0 to kCategoryCount - 1 without gaps.
  for (size_t i = 0; i < kCategoryCount; ++i) {
    const auto key = static_cast<CategoryKey>(i);
    EXPECT_EQ(category_from_key(category_key_text(key)), key);
  }
  EXPECT_EQ(category_key_text(CategoryKey::gov_id), "gov_id");
  EXPECT_EQ(category_from_key("Email"), std::nullopt);
  EXPECT_EQ(category_from_key("email "), std::nullopt);
  EXPECT_EQ(entity_source_json(EntitySource::Ml), "ml");
  EXPECT_EQ(entity_source_name(EntitySource::Rule), "Rule");
}

TEST(EntityTest, MakeCopiesTheCoveredText) {
  const std::string text = "Call J\xC3\xA9r\xC3\xB4me now";
  // Offsets count bytes and the end is exclusive: "Call " fills 0 to 4, and the six letters of the
  // name take eight bytes, since two are accented, so 5 + 8 = 13.
  const Entity e = Entity::make(text, 5, 13, "person", CategoryKey::name, 0.5f, EntitySource::Ml);
  EXPECT_EQ(e.text, "J\xC3\xA9r\xC3\xB4me");
  EXPECT_EQ(e.label, "person");
  EXPECT_EQ(e.category, CategoryKey::name);
  EXPECT_EQ(e.source, EntitySource::Ml);
}

}  // namespace
}  // namespace nuvrel
