/*
 * Parses JSON while watching the top-level keys for repeats, and words a value's kind for error
 * messages. Parser exceptions are turned into error results.
 */
#include "desktop/services/json_values.h"

#include <set>

namespace nuvrel::desktop {

Result<nlohmann::json> parse_json_refusing_duplicates(std::string_view text,
                                                      std::initializer_list<std::string_view> watched) {
  std::set<std::string, std::less<>> seen;
  std::string duplicate;
  // Keys at depth 1 are the top-level object's own members.
  nlohmann::json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                nlohmann::json& parsed) {
    // A nested key has a greater depth, so {"a":{"a":1}} is no repeat. Only the first duplicate
    // found is kept.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && duplicate.empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      for (std::string_view name : watched) {
        // The insert fails on the second sight of a name, so `watched` must not list a name twice.
        if (key == name && !seen.insert(key).second) duplicate = key;
      }
    }
    // True keeps the element in the result.
    return true;
  };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end(), watch);
  } catch (const nlohmann::json::exception& e) {
    return fail("{}", e.what());
  }
  // Checked after parsing, so a syntax error anywhere wins over a duplicate.
  if (!duplicate.empty()) return fail("duplicate field `{}`", duplicate);
  return value;
}

std::string json_kind_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    // The parser stores 5 as unsigned and -5 as signed; both read "integer".
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    // Dumping adds quotes and escapes; invalid UTF-8 is replaced instead of throwing.
    case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace nuvrel::desktop
