#include "core/copy/pdf_content_strings.h"

#include <string>

#include "core/base/percent_decoding.h"

namespace nuvrel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The literal string whose "(" is at `at`, decoded; `at` ends after its
// ")", or at the end of the data when it is not closed.
std::string literal_string(std::string_view data, size_t& at) {
  std::string out;
  int depth = 1;
  size_t i = at + 1;
  for (; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\\' && i + 1 < data.size()) {
      const char e = data[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':  // a line continued: the end of line is not part of the string
          if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
          break;
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int n = 0; n < 2 && i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7'; ++n) {
              value = value * 8 + (data[++i] - '0');
            }
            out += static_cast<char>(value & 0xFF);
          } else {
            out += e;  // "\(", "\)", "\\" and any other escaped character stand for themselves
          }
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    out += c;
  }
  at = i;
  return out;
}

// The hexadecimal string whose "<" is at `at`, appended to `out`; `at`
// ends at its ">". False, with `at` unchanged, when what follows is not one.
bool hex_string(std::string_view data, size_t& at, std::string& out) {
  int high = -1;
  size_t i = at + 1;
  for (; i < data.size() && data[i] != '>'; ++i) {
    if (is_space(data[i])) continue;
    const int value = hex_digit(data[i]);
    if (value < 0) return false;
    if (high < 0) {
      high = value;
    } else {
      out += static_cast<char>(high * 16 + value);
      high = -1;
    }
  }
  if (high >= 0) out += static_cast<char>(high * 16);  // an odd last digit is followed by 0
  at = i;
  return true;
}

}  // namespace

bool any_pdf_string(std::string_view data, const std::function<bool(std::string_view)>& visit) {
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '%') {
      while (i + 1 < data.size() && data[i + 1] != '\n' && data[i + 1] != '\r') ++i;
    } else if (c == '(') {
      if (visit(literal_string(data, i))) return true;
    } else if (c == '<' && i + 1 < data.size() && data[i + 1] != '<') {
      std::string bytes;
      size_t end = i;
      if (hex_string(data, end, bytes)) {
        i = end;
        if (visit(bytes)) return true;
      }
    } else if (c == '<') {
      ++i;  // "<<" opens a dictionary
    }
  }
  return false;
}

}  // namespace nuvrel
