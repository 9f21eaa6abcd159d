// Regular-expression rules with checksum validation and fixed confidences.
#ifndef NUVREL_CORE_RULE_SCANNER_H_
#define NUVREL_CORE_RULE_SCANNER_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/entity.h"

namespace nuvrel {

// The accepted rule entities of the wanted categories, in scan order. Never fails.
std::vector<Entity> scan_rules(std::string_view text, const std::vector<CategoryKey>& categories);

// Appends the entity {start, end, text, label, category, confidence, Rule}.
void add_rule_span(std::vector<Entity>& out, std::string_view text, size_t start, size_t end, std::string_view label,
                   CategoryKey category, float confidence);

// True when the context window before `offset` holds one of `words` (lower case).
bool has_context(std::string_view text, size_t offset, const std::vector<std::string_view>& words);

}  // namespace nuvrel

#endif  // NUVREL_CORE_RULE_SCANNER_H_
