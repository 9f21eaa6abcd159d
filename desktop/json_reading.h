// JSON reading shared by the readers of files and server answers that must
// refuse a member given twice (the library keeps the last one silently).
#ifndef NUVREL_DESKTOP_JSON_READING_H_
#define NUVREL_DESKTOP_JSON_READING_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/core_error.h"

namespace nuvrel::desktop {

// Parses `text` as one JSON value with only white space around it. When the
// value is an object, a member of `watched` that appears twice in it fails
// with "duplicate field `name`". Syntax errors carry the parser's message.
Result<nlohmann::json> parse_json_refusing_duplicates(std::string_view text,
                                                      std::initializer_list<std::string_view> watched);

// How a reader names a value of the wrong kind: "string \"x\"", "integer `5`",
// "map", ...
std::string json_kind_text(const nlohmann::json& value);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_JSON_READING_H_
