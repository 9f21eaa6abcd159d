/*
 * Decides whether a policy value switches analytics off, along two paths that meet in
 * policy_text_blocks. Registry bytes are judged by their kind: numbers are settled on the spot,
 * strings are decoded to UTF-8 first. Policy files are read whole and handed to the same text rule
 * undecoded. Whatever is absent, unreadable or unrecognised does not block, so the search moves on
 * to the next file.
 */
#include "platform/analytics_policy.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/unicode_text.h"
#include "platform/user_folders.h"

namespace nuvrel::platform {
namespace {

// UTF-16LE to UTF-8; an odd last byte is dropped, unpaired surrogates become
// U+FFFD.
std::string utf16le_to_utf8(std::span<const uint8_t> data) {
  std::string out;
  size_t units = data.size() / 2;
  auto unit = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  for (size_t i = 0; i < units; ++i) {
    char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra ++i below skips the low half.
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

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing; a missing path or a folder then
  // simply has no content.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace

bool policy_text_blocks(std::string_view utf8) {
  std::string text(trim_unicode_white_space(utf8));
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
      // The top byte is widened before its shift, since 0x80 or more moved up 24 bits would not
      // fit a signed int.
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
      // Separators between entries become line feeds, which the trimming strips at the ends only:
      // an empty entry before "on" still blocks, "true" followed by "on" does not.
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
  // Without a roaming folder the list holds the machine file alone.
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
