#include "desktop/services/json_round_trip.h"

#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace nuvrel::desktop {
namespace {

using nlohmann::json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The exact decimal value of a JSON number text, as "[-]digits e exponent"
// with neither leading nor trailing zeros in the digits ("0" for any zero),
// so that "1.50", "15e-1" and "1.5" compare equal; nullopt for an exponent
// too large to hold.
std::optional<std::string> decimal_value(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::string digits;
  long long exponent = 0;
  size_t i = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      digits += text[i];
      --exponent;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long written = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (written > 1'000'000'000) return std::nullopt;
      written = written * 10 + (text[i] - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return std::string("0");
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return fmt::format("{}{}e{}", negative ? "-" : "", digits, exponent);
}

// Walks the text's events as the reader meets them; stops at the first loss.
class Checker : public nlohmann::json_sax<json> {
 public:
  std::optional<std::string> loss;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t value, const string_t& text) override {
    std::string written = json(value).dump();
    auto before = decimal_value(text);
    if (written == "null" || !before || before != decimal_value(written)) {
      loss = fmt::format("the number {} would change", text);
      return false;
    }
    return true;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t& name) override {
    if (!keys_.back().insert(name).second) {
      loss = fmt::format("the key {} is given twice", json(name).dump(-1, ' ', false, json::error_handler_t::replace));
      return false;
    }
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    loss = error.what();
    return false;
  }

 private:
  bool enter() {
    if (keys_.size() >= kRoundTripDepthLimit) {
      loss = fmt::format("it is nested deeper than {} levels", kRoundTripDepthLimit);
      return false;
    }
    keys_.emplace_back();
    return true;
  }
  bool leave() {
    keys_.pop_back();
    return true;
  }

  // The keys met so far in each open object or array (none in arrays).
  std::vector<std::set<std::string, std::less<>>> keys_;
};

}  // namespace

std::optional<std::string> json_round_trip_loss(std::string_view text) {
  Checker checker;
  bool whole = json::sax_parse(text.begin(), text.end(), &checker);
  if (checker.loss) return checker.loss;
  if (!whole) return std::string("it is not JSON");
  return std::nullopt;
}

}  // namespace nuvrel::desktop
