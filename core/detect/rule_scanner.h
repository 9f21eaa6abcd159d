// Regular-expression rules with checksum validation and fixed confidences.
#ifndef NUVREL_CORE_DETECT_RULE_SCANNER_H_
#define NUVREL_CORE_DETECT_RULE_SCANNER_H_

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/detect/entity.h"

namespace nuvrel {

struct IbanLength {
  std::string_view country;
  size_t length;  // in characters, spaces removed
};

// The IBAN length of each country that has a length test, searched in this
// order; a country not listed gets no length test.
inline constexpr std::array<IbanLength, 18> IBAN_LENGTHS = {{
    {"AT", 20}, {"BE", 16}, {"CH", 21}, {"CZ", 24}, {"DE", 22}, {"DK", 18},
    {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"IE", 22}, {"IT", 27},
    {"LU", 20}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"SE", 24},
}};

// The accepted rule entities of the wanted categories, in scan order: rule by
// rule (ssn, credit_card, iban, routing, email, phone, ip, date), each rule's
// matches in text order. Never fails. Safe to call from several threads.
std::vector<Entity> scan_rules(std::string_view text, const std::vector<CategoryKey>& categories);

// Appends the entity {start, end, text, label, category, confidence, Rule}.
void add_rule_span(std::vector<Entity>& out, std::string_view text, size_t start, size_t end, std::string_view label,
                   CategoryKey category, float confidence);

// True when one of `words` (lower case) occurs, as any substring, in the at
// most 48 bytes before `offset` (from the first character boundary in that
// window), with ASCII capitals lowered.
bool has_context(std::string_view text, size_t offset, const std::vector<std::string_view>& words);

// For tests and benchmarks: the byte ranges of the matches of one of the
// fourteen patterns (index 0 to 13, in rule order), found either over the
// whole text or only where the quick pre-scan says a match can lie. Both ways
// must give the same list.
namespace rule_scanner_internal {
inline constexpr size_t kPatternCount = 14;
// The pattern as the rule defines it.
std::string_view pattern_text(size_t index);
std::vector<std::pair<size_t, size_t>> pattern_matches(size_t index, std::string_view text, bool prefilter);
}  // namespace rule_scanner_internal

}  // namespace nuvrel

#endif  // NUVREL_CORE_DETECT_RULE_SCANNER_H_
