/*
 * Reads JSON through the library's SAX callbacks and keeps only what stands directly inside the
 * outermost object or array. FlatReader counts the nesting depth, and that count decides whether a
 * value is refused, stored or passed over. A callback that returns false stops the parse, and
 * parse_flat_json then gives nullopt. The result is moved out only after a complete, successful
 * parse.
 */
#include "telemetry/flat_json.h"

#include <set>

#include <nlohmann/json.hpp>

namespace nuvrel::telemetry {
namespace {

using json = nlohmann::json;

class FlatReader : public nlohmann::json_sax<json> {
 public:
  FlatJson result;

  bool null() override { return scalar({}); }
  bool boolean(bool) override { return scalar(of(FlatValue::Kind::kBool)); }
  bool number_integer(number_integer_t value) override {
    FlatValue number = of(FlatValue::Kind::kNegative);
    number.signed_value = value;
    return scalar(std::move(number));
  }
  bool number_unsigned(number_unsigned_t value) override {
    FlatValue number = of(FlatValue::Kind::kUnsigned);
    number.unsigned_value = value;
    return scalar(std::move(number));
  }
  bool number_float(number_float_t value, const string_t&) override {
    FlatValue number = of(FlatValue::Kind::kFloat);
    number.float_value = value;
    return scalar(std::move(number));
  }
  bool string(string_t& value) override {
    FlatValue text = of(FlatValue::Kind::kString);
    text.text = std::move(value);
    return scalar(std::move(text));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // Keys of nested objects are ignored, so {"a":{"x":1,"x":2}} passes while {"a":1,"a":2} is
    // refused.
    if (depth_ != 1) return true;
    // insert copies the name, which leaves it intact for the move into key_.
    if (!seen_.insert(name).second) return false;
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static FlatValue of(FlatValue::Kind kind) {
    FlatValue value;
    value.kind = kind;
    return value;
  }

  // A scalar at the top level is refused; below the first level it is
  // skipped.
  bool scalar(FlatValue value) {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    return add(std::move(value));
  }

  bool add(FlatValue value) {
    // key_ holds the name from the key callback that came just before this value; array elements
    // have no such callback and get an empty name.
    result.members.emplace_back(result.is_array ? std::string() : std::move(key_), std::move(value));
    key_.clear();
    return true;
  }

  bool open(bool array) {
    if (depth_ == 0) {
      result.is_array = array;
    } else if (depth_ == 1) {
      // The placeholder keeps later array elements at their positions: [1,[2],3] yields three
      // members, the second a kContainer. It must be added before the depth grows.
      add(of(FlatValue::Kind::kContainer));
    }
    ++depth_;
    return true;
  }

  bool close() {
    // The parser reports an end only for a container it has opened, so the count cannot drop below
    // 0.
    --depth_;
    return true;
  }

  size_t depth_ = 0;
  std::string key_;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace

double FlatValue::as_double() const {
  switch (kind) {
    case Kind::kUnsigned: return static_cast<double>(unsigned_value);
    case Kind::kNegative: return static_cast<double>(signed_value);
    // Any kind that is not a number also lands here and gives the field's initial 0, so callers
    // check is_number() first.
    default: return float_value;
  }
}

const FlatValue* FlatJson::find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<FlatJson> parse_flat_json(std::string_view text) {
  FlatReader reader;
  try {
    // The last argument makes the parser refuse anything but white space after the value.
    if (!json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true)) {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::move(reader.result);
}

}  // namespace nuvrel::telemetry
