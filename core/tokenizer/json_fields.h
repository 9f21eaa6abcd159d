// Reading the fields of tokenizer.json objects with errors that name what is
// wrong and where.
#ifndef NUVREL_CORE_TOKENIZER_JSON_FIELDS_H_
#define NUVREL_CORE_TOKENIZER_JSON_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"
#include "core/tokenizer/normalized_string.h"
#include "core/tokenizer/onig_regex.h"

namespace nuvrel::tok {

// The "type" of a component object; `what` names the component kind.
Result<std::string> type_of(const nlohmann::json& j, std::string_view what);
// A required array member.
Result<const nlohmann::json*> array_field(const nlohmann::json& j, std::string_view key, std::string_view owner);
// A boolean member; absent or null gives `fallback`.
Result<bool> bool_field(const nlohmann::json& j, std::string_view key, bool fallback);
// A required string member.
Result<std::string> string_field(const nlohmann::json& j, std::string_view key, std::string_view owner);
// An optional string member (absent or null gives nullopt).
Result<std::optional<std::string>> optional_string_field(const nlohmann::json& j, std::string_view key,
                                                         std::string_view owner);
// An unsigned integer member; absent or null gives `fallback`.
Result<uint64_t> uint_field(const nlohmann::json& j, std::string_view key, uint64_t fallback,
                            std::string_view owner);
// The "pattern" member ({"String": ...} or {"Regex": ...}) as a regex.
Result<OnigRegex> parse_pattern(const nlohmann::json& j, std::string_view owner);
// A split behavior name ("Removed", "Isolated", ...).
Result<SplitBehavior> parse_behavior(const nlohmann::json& j, std::string_view owner);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_JSON_FIELDS_H_
