// JSON helpers shared by the desktop's readers and writers: readers of files
// and server answers must refuse a member given twice (the library keeps the
// last one silently), and records write an absent field as null.
#ifndef NUVREL_DESKTOP_SERVICES_JSON_VALUES_H_
#define NUVREL_DESKTOP_SERVICES_JSON_VALUES_H_

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

// Parses `text` as one JSON value with only white space around it. When the
// value is an object, a member of `watched` that appears twice in it fails
// with "duplicate field `name`". Syntax errors carry the parser's message.
Result<nlohmann::json> parse_json_refusing_duplicates(std::string_view text,
                                                      std::initializer_list<std::string_view> watched);

// How a reader names a value of the wrong kind: "string \"x\"", "integer `5`",
// "map", ...
std::string json_kind_text(const nlohmann::json& value);

// The field's value, or null when it is absent.
template <typename T>
nlohmann::ordered_json json_or_null(const std::optional<T>& field) {
  if (!field) return nullptr;
  return *field;
}

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_JSON_VALUES_H_
