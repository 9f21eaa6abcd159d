#include "core/copy/encoded_text_masking.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/base/percent_decoding.h"
#include "core/copy/redacted_copy.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

// One decoded byte and the raw bytes [begin, end) that encode it; the bytes
// of one character decoded from a reference share their range.
struct Unit {
  char c;
  uint32_t begin;
  uint32_t end;
};
using Units = std::vector<Unit>;

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Units raw_units(std::string_view raw, bool quoted_printable) {
  Units out;
  out.reserve(raw.size());
  for (uint32_t i = 0; i < raw.size(); ++i) {
    if (quoted_printable && raw[i] == '=') {
      // A soft line break joins two lines of one encoded line.
      if (raw.substr(i + 1).starts_with("\r\n")) {
        i += 2;
        continue;
      }
      if (raw.substr(i + 1).starts_with("\n")) {
        i += 1;
        continue;
      }
      if (i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
        out.push_back({static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2])), i, i + 3});
        i += 2;
        continue;
      }
    }
    out.push_back({raw[i], i, i + 1});
  }
  return out;
}

// The character a reference's name (between "&" and ";") stands for.
std::optional<char32_t> reference_value(std::string_view name) {
  if (name.starts_with('#')) {
    name.remove_prefix(1);
    const bool hex = !name.empty() && (name.front() == 'x' || name.front() == 'X');
    if (hex) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    char32_t value = 0;
    for (const char c : name) {
      const int digit = hex ? hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
      if (digit < 0) return std::nullopt;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      if (value > 0x10FFFF) return std::nullopt;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
  }
  // XML's five and the HTML names an address or a name may be spelt with.
  static constexpr std::array<std::pair<std::string_view, char32_t>, 11> kNamed = {{
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}, {"commat", '@'},
      {"period", '.'}, {"colon", ':'}, {"sol", '/'}, {"lowbar", '_'},
  }};
  for (const auto& [spelling, value] : kNamed) {
    if (name == spelling) return value;
  }
  return std::nullopt;
}

Units decode_references(const Units& in) {
  constexpr size_t kLongestReference = 12;  // &#x0010FFFF; and the like
  Units out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].c == '&') {
      size_t semi = i + 1;
      while (semi < in.size() && semi - i <= kLongestReference && in[semi].c != ';') ++semi;
      if (semi < in.size() && in[semi].c == ';') {
        std::string name;
        for (size_t k = i + 1; k < semi; ++k) name += in[k].c;
        if (const std::optional<char32_t> value = reference_value(name)) {
          std::string bytes;
          platform::append_utf8(bytes, *value);
          for (const char c : bytes) out.push_back({c, in[i].begin, in[semi].end});
          i = semi;
          continue;
        }
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

Units decode_percent(const Units& in) {
  Units out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].c == '%' && i + 2 < in.size() && hex_digit(in[i + 1].c) >= 0 && hex_digit(in[i + 2].c) >= 0) {
      out.push_back({static_cast<char>(hex_digit(in[i + 1].c) * 16 + hex_digit(in[i + 2].c)), in[i].begin, in[i + 2].end});
      i += 2;
      continue;
    }
    out.push_back(in[i]);
  }
  return out;
}

// The stretches [start, end) of `decoded` that occurrences standing as words
// of their own cover, overlapping and touching ones joined, in order.
std::vector<std::pair<size_t, size_t>> occurrences(std::string_view decoded, const KeptTextSearch& search) {
  std::vector<std::pair<size_t, size_t>> found;
  search.for_each(decoded, [&](size_t start, size_t end) {
    if (is_word_byte(decoded[start]) && start > 0 && is_word_byte(decoded[start - 1])) return;
    if (is_word_byte(decoded[end - 1]) && end < decoded.size() && is_word_byte(decoded[end])) return;
    found.emplace_back(start, end);
  });
  std::sort(found.begin(), found.end());
  std::vector<std::pair<size_t, size_t>> joined;
  for (const auto& [start, end] : found) {
    if (!joined.empty() && start <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, end);
    } else {
      joined.emplace_back(start, end);
    }
  }
  return joined;
}

std::string masks_for(std::string_view decoded, const MaskStyle& style) {
  const std::string masked = mask_text(decoded, style.mask);
  if (!style.as_reference) return masked;
  std::string mask;
  platform::append_utf8(mask, style.mask);
  const std::string reference = "&#" + std::to_string(static_cast<uint32_t>(style.mask)) + ";";
  std::string out;
  for (size_t at = 0;;) {
    const size_t found = masked.find(mask, at);
    out.append(masked, at, found == std::string::npos ? std::string::npos : found - at);
    if (found == std::string::npos) return out;
    out += reference;
    at = found + mask.size();
  }
}

// Raw bytes [begin, end) to be replaced by `masks`.
struct Replacement {
  size_t begin;
  size_t end;
  std::string masks;
};

// Decoding makes a dozen bytes of working memory for each byte of input, so
// long input is decoded a window at a time. Each window reaches past its
// end far enough to hold any escaped text that begins inside it; what
// begins past the end is left to the next window.
constexpr size_t kWindow = size_t{1} << 20;
constexpr size_t kReach = size_t{64} << 10;

// The replacements for occurrences that begin in raw[from, to), decoding
// raw[from, to + kReach).
std::vector<Replacement> decoded_window(std::string_view raw, size_t from, size_t to, const TextEncodings& encodings,
                                        const KeptTextSearch& search, const MaskStyle& style) {
  const std::string_view window = raw.substr(from, std::min(raw.size(), to + kReach) - from);
  Units units = raw_units(window, encodings.quoted_printable);
  if (encodings.entities) units = decode_references(units);
  if (encodings.percent) units = decode_percent(units);
  std::string decoded;
  decoded.reserve(units.size());
  for (const Unit& unit : units) decoded += unit.c;
  std::vector<Replacement> out;
  for (auto [start, end] : occurrences(decoded, search)) {
    // A character decoded from one reference is masked whole or not at all.
    while (start > 0 && units[start - 1].begin == units[start].begin) --start;
    while (end < units.size() && units[end].begin == units[end - 1].begin) ++end;
    const size_t begin = from + units[start].begin;
    if (begin >= to) break;
    if (!out.empty() && begin < out.back().end) continue;
    out.push_back({begin, from + units[end - 1].end, masks_for(std::string_view(decoded).substr(start, end - start), style)});
  }
  return out;
}

}  // namespace

std::optional<std::string> mask_encoded_text(std::string_view raw, const TextEncodings& encodings,
                                             const KeptTextSearch& search, const MaskStyle& style) {
  if (search.empty() || raw.empty()) return std::nullopt;
  const bool decodes = (encodings.quoted_printable && raw.find('=') != std::string_view::npos) ||
                       (encodings.entities && raw.find('&') != std::string_view::npos) ||
                       (encodings.percent && raw.find('%') != std::string_view::npos);
  std::vector<Replacement> replacements;
  if (!decodes) {
    // Most values encode nothing: their bytes are their text.
    for (const auto& [start, end] : occurrences(raw, search)) {
      replacements.push_back({start, end, masks_for(raw.substr(start, end - start), style)});
    }
  } else {
    for (size_t from = 0; from < raw.size();) {
      const size_t to = std::min(raw.size(), from + kWindow);
      std::vector<Replacement> window = decoded_window(raw, from, to, encodings, search, style);
      // The next window starts past what this one masked.
      const size_t next = window.empty() ? to : std::max(to, window.back().end);
      for (Replacement& replacement : window) replacements.push_back(std::move(replacement));
      from = next;
    }
  }
  if (replacements.empty()) return std::nullopt;
  std::string out;
  out.reserve(raw.size() + raw.size() / 2);
  size_t copied = 0;
  for (const Replacement& replacement : replacements) {
    out.append(raw.substr(copied, replacement.begin - copied));
    out += replacement.masks;
    copied = replacement.end;
  }
  out.append(raw.substr(copied));
  return out;
}

}  // namespace nuvrel
