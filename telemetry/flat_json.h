// A strict reader of one JSON object or array whose members matter only at
// the top level, for the small files the telemetry reads back (queue lines,
// the pending crash report). It never builds a tree of nested values, so a
// damaged or hostile file costs at most its own size in memory.
#ifndef NUVREL_TELEMETRY_FLAT_JSON_H_
#define NUVREL_TELEMETRY_FLAT_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvrel::telemetry {

struct FlatValue {
  enum class Kind { kNull, kBool, kString, kUnsigned, kNegative, kFloat, kContainer };
  Kind kind = Kind::kNull;
  std::string text;   // kString
  uint64_t unsigned_value = 0;
  int64_t signed_value = 0;
  double float_value = 0;

  bool is_number() const { return kind == Kind::kUnsigned || kind == Kind::kNegative || kind == Kind::kFloat; }
  // Any number as a double (an integer is taken as its nearest double).
  double as_double() const;
};

struct FlatJson {
  bool is_array = false;
  // In document order; the keys of an array's elements are empty.
  std::vector<std::pair<std::string, FlatValue>> members;

  const FlatValue* find(std::string_view key) const;
};

// One object or array with only white space around it. nullopt for
// anything else: a syntax error, a scalar at the top, trailing bytes, or an
// object that names a key twice.
std::optional<FlatJson> parse_flat_json(std::string_view text);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_FLAT_JSON_H_
