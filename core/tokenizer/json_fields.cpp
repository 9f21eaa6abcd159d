/*
 * Reads single members of parsed JSON objects and turns a missing or mistyped one into an error
 * result that names it. Optional readers treat null like an absent member, while required ones
 * reject both. The last two readers go further and build a regex or an enum value from what they
 * find.
 */
#include "core/tokenizer/json_fields.h"

namespace nuvrel::tok {

using nlohmann::json;

Result<std::string> type_of(const json& j, std::string_view what) {
  if (!j.is_object()) return fail("{} is not a JSON object", what);
  auto it = j.find("type");
  if (it == j.end() || !it->is_string()) return fail("{} has no \"type\"", what);
  return it->get<std::string>();
}

// The pointer refers into `j`, so it is valid only while `j` lives and is not modified.
Result<const json*> array_field(const json& j, std::string_view key, std::string_view owner) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return fail("{} needs an array \"{}\"", owner, key);
  return &*it;
}

Result<bool> bool_field(const json& j, std::string_view key, bool fallback) {
  // On a value that is not an object, find returns end(), so the fallback is given instead of an
  // error.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return fail("\"{}\" must be true or false", key);
  return it->get<bool>();
}

Result<std::string> string_field(const json& j, std::string_view key, std::string_view owner) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return fail("{} needs a string \"{}\"", owner, key);
  return it->get<std::string>();
}

Result<std::optional<std::string>> optional_string_field(const json& j, std::string_view key,
                                                         std::string_view owner) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail("{}: \"{}\" must be a string", owner, key);
  return std::optional<std::string>{it->get<std::string>()};
}

Result<uint64_t> uint_field(const json& j, std::string_view key, uint64_t fallback, std::string_view owner) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  // The stored number type decides: 3 passes, while -1 and 3.0 are refused.
  if (!it->is_number_unsigned()) return fail("{}: \"{}\" must be an unsigned integer", owner, key);
  return it->get<uint64_t>();
}

Result<OnigRegex> parse_pattern(const json& j, std::string_view owner) {
  auto it = j.find("pattern");
  if (it == j.end() || !it->is_object()) return fail("{} needs a \"pattern\" object", owner);
  // "String" is tried first and wins if both are present. A member of the wrong type is passed
  // over like an absent one.
  if (auto s = it->find("String"); s != it->end() && s->is_string()) {
    return OnigRegex::compile_literal(s->get<std::string>());
  }
  if (auto r = it->find("Regex"); r != it->end() && r->is_string()) {
    return OnigRegex::compile(r->get<std::string>());
  }
  return fail("{}: \"pattern\" must hold a \"String\" or a \"Regex\"", owner);
}

Result<SplitBehavior> parse_behavior(const json& j, std::string_view owner) {
  auto it = j.find("behavior");
  if (it == j.end() || !it->is_string()) return fail("{} needs a \"behavior\"", owner);
  // Names are compared exactly, including case.
  const std::string b = it->get<std::string>();
  if (b == "Removed") return SplitBehavior::kRemoved;
  if (b == "Isolated") return SplitBehavior::kIsolated;
  if (b == "MergedWithPrevious") return SplitBehavior::kMergedWithPrevious;
  if (b == "MergedWithNext") return SplitBehavior::kMergedWithNext;
  if (b == "Contiguous") return SplitBehavior::kContiguous;
  return fail("{}: unsupported behavior \"{}\"", owner, b);
}

}  // namespace nuvrel::tok
