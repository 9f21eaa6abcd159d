// Whether a JSON text read into a value and written out again keeps every
// value it holds: needed before another program's file is rewritten.
#ifndef NUVREL_DESKTOP_SERVICES_JSON_ROUND_TRIP_H_
#define NUVREL_DESKTOP_SERVICES_JSON_ROUND_TRIP_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::desktop {

// Deeper nesting is refused: writing such a value back recurses once a level.
inline constexpr size_t kRoundTripDepthLimit = 512;

// Why the parsed form of the JSON text `text` would not write back to the
// same values, or nullopt when it would: a number that the parsed form
// holds only approximately ("the number 12345678901234567890123 would
// change"), a key given twice in one object (the reader keeps one of
// them), or nesting deeper than kRoundTripDepthLimit. Text that is not JSON
// gives the parser's message. Formatting, key order and string escapes do
// not count: they change no value.
std::optional<std::string> json_round_trip_loss(std::string_view text);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_JSON_ROUND_TRIP_H_
