#include "core/pdf/pdf_inline_images.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "core/base/percent_decoding.h"

namespace nuvrel {
namespace {

// A dictionary longer than this is no real picture's; the rest is not kept.
constexpr size_t kMaxDictionary = 64 * 1024;
// Names are at most 127 bytes; an operator is a few letters.
constexpr size_t kMaxName = 128;
constexpr size_t kMaxOperator = 8;
constexpr double kSaturated = 1e18;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The dictionary's tokens: names (with their slash), numbers and other
// words, and the brackets of arrays.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '[' || c == ']') {
      out.push_back(text.substr(i++, 1));
    } else {
      const size_t start = i++;
      while (i < text.size() && !is_space(text[i]) && !is_delimiter(text[i])) ++i;
      out.push_back(text.substr(start, i - start));
    }
  }
  return out;
}

double number(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() ? std::max(0.0, value) : 0.0;
}

double components_of(std::string_view space) {
  if (space == "/G" || space == "/DeviceGray" || space == "/I" || space == "/Indexed") return 1;
  if (space == "/CMYK" || space == "/DeviceCMYK") return 4;
  return 3;
}

bool draws_resource(std::string_view op) {
  return op == "Do" || op == "gs" || op == "Tf" || op == "scn" || op == "SCN" || op == "sh";
}

bool is_operand_word(std::string_view token) {
  return token == "true" || token == "false" || token == "null";
}

}  // namespace

size_t inline_picture_bytes(std::string_view dictionary) {
  const std::vector<std::string_view> tokens = tokens_of(dictionary);
  double width = 0, height = 0, bits = 8, components = 3;
  bool mask = false;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string_view key = tokens[i];
    const std::string_view value = tokens[i + 1];
    if (key == "/W" || key == "/Width") {
      width = number(value);
    } else if (key == "/H" || key == "/Height") {
      height = number(value);
    } else if (key == "/BPC" || key == "/BitsPerComponent") {
      bits = std::max(1.0, number(value));
    } else if (key == "/IM" || key == "/ImageMask") {
      mask = value == "true";
    } else if (key == "/CS" || key == "/ColorSpace") {
      // An array names its family first: [/Indexed /RGB 255 <...>].
      components = components_of(value == "[" && i + 2 < tokens.size() ? tokens[i + 2] : value);
    }
  }
  const double bytes = mask ? width * height / 8 : width * height * components * bits / 8;
  return bytes >= kSaturated ? static_cast<size_t>(kSaturated) : static_cast<size_t>(bytes);
}

void InlineImageScanner::feed(std::string_view bytes) {
  for (const char c : bytes) {
    // White space between tokens, most of what padding is made of, does
    // nothing but end a token.
    if (state_ == State::kTokens && token_.empty() && !in_dictionary_ && !after_less_than_ && is_space(c)) continue;
    step(c);
  }
}

void InlineImageScanner::end_token() {
  if (!token_.empty() && token_[0] == '/') {
    if (!in_dictionary_) last_name_ = hex_escapes_decoded(token_, '#');
  } else if (token_ == "BI" && !in_dictionary_) {
    in_dictionary_ = true;
    dictionary_.clear();
    last_name_.clear();
  } else if (token_ == "ID" && in_dictionary_) {
    in_dictionary_ = false;
    // "ID" and the one white-space byte after it are not the dictionary's.
    dictionary_.resize(dictionary_.size() >= 3 ? dictionary_.size() - 3 : 0);
    decoded_ = std::min(decoded_ + inline_picture_bytes(dictionary_), static_cast<size_t>(kSaturated));
    state_ = State::kData;
    // The white space that ended "ID" starts the look-out for the end.
    end_match_ = 1;
  } else if (!token_.empty() && !in_dictionary_ && std::isalpha(static_cast<unsigned char>(token_[0])) &&
             !is_operand_word(token_)) {
    ++operators_;
    if (on_use_ && !last_name_.empty() && draws_resource(token_)) on_use_(token_, last_name_);
    last_name_.clear();
  }
  token_.clear();
}

void InlineImageScanner::step(char c) {
  if (in_dictionary_ && dictionary_.size() < kMaxDictionary) dictionary_ += c;
  if (after_less_than_ && state_ == State::kTokens) {
    // "<<" opens a dictionary; "<" and anything else, a hex string.
    after_less_than_ = false;
    if (c == '<') return;
    state_ = State::kHexString;
  }
  switch (state_) {
    case State::kHexString:
      if (c == '>') {
        state_ = State::kTokens;
      } else if (!is_space(c)) {
        ++hex_digits_;
      }
      return;
    case State::kString:
      ++string_bytes_;
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '(') {
        ++string_depth_;
      } else if (c == ')' && --string_depth_ == 0) {
        state_ = State::kTokens;
      }
      return;
    case State::kComment:
      if (c == '\n' || c == '\r') state_ = State::kTokens;
      return;
    case State::kData:
      // The data ends at white space, "EI", then white space or a
      // delimiter, as readers find it.
      if (end_match_ == 3 && (is_space(c) || is_delimiter(c))) {
        state_ = State::kTokens;
        end_match_ = 0;
        break;  // the byte is read again as content
      }
      end_match_ = is_space(c) ? 1 : (end_match_ == 1 && c == 'E') ? 2 : (end_match_ == 2 && c == 'I') ? 3 : 0;
      return;
    case State::kTokens:
      break;
  }
  if (is_space(c) || is_delimiter(c)) {
    end_token();
    if (state_ == State::kData) return;
    if (c == '(') {
      state_ = State::kString;
      string_depth_ = 1;
    } else if (c == '%') {
      state_ = State::kComment;
    } else if (c == '<') {
      after_less_than_ = true;
    } else if (c == '/') {
      token_.assign(1, '/');  // a name, never an operator
    }
    return;
  }
  if (token_.size() < (!token_.empty() && token_[0] == '/' ? kMaxName : kMaxOperator)) token_ += c;
}

const char* pdf_resource_category(std::string_view op) {
  if (op == "Do") return "/XObject";
  if (op == "gs") return "/ExtGState";
  if (op == "Tf") return "/Font";
  if (op == "sh") return "/Shading";
  return "/Pattern";  // scn, SCN
}

}  // namespace nuvrel
