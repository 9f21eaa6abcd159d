#include "platform/analytics_policy.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/user_folders.h"

namespace nuvrel::platform {
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16LE to UTF-8; an odd last byte is dropped, unpaired surrogates become
// U+FFFD.
std::string utf16le_to_utf8(std::span<const uint8_t> data) {
  std::string out;
  size_t units = data.size() / 2;
  auto unit = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  for (size_t i = 0; i < units; ++i) {
    char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      append_utf8(out, c);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character starting at `pos`; nullopt for an ill-formed one.
std::optional<char32_t> decode_at(std::string_view s, size_t pos, size_t& length) {
  auto b = static_cast<unsigned char>(s[pos]);
  char32_t c;
  if (b < 0x80) { length = 1; return b; }
  if ((b & 0xE0) == 0xC0) { length = 2; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { length = 3; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { length = 4; c = b & 0x07; }
  else return std::nullopt;
  if (pos + length > s.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    auto cont = static_cast<unsigned char>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (cont & 0x3F);
  }
  return c;
}

// The start of the last character of `s` (which is not empty).
size_t last_char_start(std::string_view s) {
  size_t pos = s.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

std::string_view trim_unicode_space(std::string_view s) {
  size_t length = 0;
  while (!s.empty()) {
    auto c = decode_at(s, 0, length);
    if (!c || !is_unicode_space(*c)) break;
    s.remove_prefix(length);
  }
  while (!s.empty()) {
    size_t start = last_char_start(s);
    auto c = decode_at(s, start, length);
    if (!c || start + length != s.size() || !is_unicode_space(*c)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace

bool policy_text_blocks(std::string_view utf8) {
  std::string text(trim_unicode_space(utf8));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "1" || text == "on" || text == "yes" || text == "true";
}

bool registry_value_blocks(RegistryKind kind, std::span<const uint8_t> data) {
  switch (kind) {
    case RegistryKind::kNumber32:
    case RegistryKind::kNumber32BigEndian: {
      // A number of another size is no number at all, and no text either.
      if (data.size() != 4) return false;
      uint32_t value = kind == RegistryKind::kNumber32
                           ? data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24)
                           : data[3] | (data[2] << 8) | (data[1] << 16) | (uint32_t{data[0]} << 24);
      return value != 0;
    }
    case RegistryKind::kString:
    case RegistryKind::kExpandableString:
    case RegistryKind::kMultiString: {
      std::string text = utf16le_to_utf8(data);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      if (kind == RegistryKind::kMultiString) {
        for (char& c : text) {
          if (c == '\0') c = '\n';
        }
      }
      return policy_text_blocks(text);
    }
    default:
      return false;
  }
}

std::vector<std::filesystem::path> analytics_policy_files() {
  std::vector<std::filesystem::path> files;
  if (auto roaming = roaming_data_dir()) files.push_back(*roaming / "marlowick" / "DisableAnalytics");
  files.emplace_back("/etc/marlowick/DisableAnalytics");
  return files;
}

bool analytics_disabled_by_policy(std::span<const std::filesystem::path> files) {
  for (const auto& file : files) {
    if (auto content = read_file(file); content && policy_text_blocks(*content)) return true;
  }
  return false;
}

bool analytics_disabled_by_policy() {
  auto files = analytics_policy_files();
  return analytics_disabled_by_policy(files);
}

}  // namespace nuvrel::platform
