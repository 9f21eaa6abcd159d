// How deep arrays and objects nest in a JSON text, judged before the text is
// parsed: the JSON library parses, copies and writes values recursively, so
// a text nested deep enough overflows the stack of whichever thread reads it.
#ifndef NUVREL_CORE_BASE_JSON_NESTING_H_
#define NUVREL_CORE_BASE_JSON_NESTING_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace nuvrel {

// The depth every reader of outside JSON allows.
inline constexpr size_t kMaxJsonNesting = 128;

// The 1-based column of the first bracket that opens a level deeper than
// `max_depth`, or nullopt. Brackets inside strings do not count; the text
// need not be valid JSON.
std::optional<size_t> excess_json_nesting(std::string_view text, size_t max_depth = kMaxJsonNesting);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_JSON_NESTING_H_
