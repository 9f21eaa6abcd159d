#include "core/copy/kept_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/base/percent_decoding.h"
#include "core/base/utf8.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

void fold_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// `text` as UTF-16 bytes in the given byte order.
std::string utf16_bytes(std::string_view text, bool big_endian) {
  std::string out;
  auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{high, low} : std::string{low, high};
  };
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The named references a link target is written with in place of its
// punctuation, and the few that HTML defines for the others.
constexpr std::array<std::pair<std::string_view, char>, 16> kNamedReferences{{
    {"amp", '&'}, {"commat", '@'}, {"period", '.'}, {"colon", ':'}, {"sol", '/'}, {"lowbar", '_'},
    {"hyphen", '-'}, {"dash", '-'}, {"num", '#'}, {"percnt", '%'}, {"plus", '+'}, {"equals", '='},
    {"quest", '?'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
}};

// `value` with its HTML character references resolved: "&#64;", "&#x40;"
// (the ";" may be missing, as browsers allow) and the named ones above.
// Anything else stays as it stands.
std::string html_references_resolved(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    size_t j = i + 1;
    if (j < value.size() && value[j] == '#') {
      const bool hex = j + 1 < value.size() && (value[j + 1] == 'x' || value[j + 1] == 'X');
      j += hex ? 2 : 1;
      char32_t code = 0;
      size_t digits = 0;
      for (; j < value.size() && digits < 8; ++j, ++digits) {
        const char c = value[j];
        const int d = c >= '0' && c <= '9'                   ? c - '0'
                      : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                     : -1;
        if (d < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(d);
      }
      if (digits > 0 && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        platform::append_utf8(out, code);
        i = j < value.size() && value[j] == ';' ? j : j - 1;
        continue;
      }
    } else {
      const size_t end = value.find(';', j);
      if (end != std::string_view::npos && end - j <= 8) {
        const std::string_view name = value.substr(j, end - j);
        const auto* named = std::find_if(kNamedReferences.begin(), kNamedReferences.end(),
                                         [&](const auto& entry) { return entry.first == name; });
        if (named != kNamedReferences.end()) {
          out += named->second;
          i = end;
          continue;
        }
      }
    }
    out += value[i];
  }
  return out;
}

// Whether `data`, its ASCII letters folded, holds one of `needles` (folded
// already). The data is folded a piece at a time into a window that
// overlaps the last piece by the longest needle, so none is missed where
// two pieces meet.
bool holds_folded(std::string_view data, const std::vector<std::string>& needles, size_t longest) {
  constexpr size_t kPiece = size_t{1} << 16;
  if (longest == 0) return false;
  std::string window;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const size_t begin = at >= longest - 1 ? at - (longest - 1) : 0;
    const size_t end = std::min(data.size(), at + kPiece);
    window.assign(data.substr(begin, end - begin));
    fold_ascii(window);
    for (const std::string& needle : needles) {
      if (window.find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

KeptTexts::KeptTexts(std::string_view text, const std::vector<Span>& merged) {
  for (const Span& span : merged) {
    if (span.start >= span.end || span.end > text.size()) continue;
    std::string kept(platform::trim_unicode_white_space(text.substr(span.start, span.end - span.start)));
    if (kept.empty()) continue;
    fold_ascii(kept);
    if (std::find(folded_.begin(), folded_.end(), kept) == folded_.end()) folded_.push_back(std::move(kept));
  }
  for (const std::string& kept : folded_) {
    for (const bool big_endian : {true, false}) {
      std::string bytes = utf16_bytes(kept, big_endian);
      fold_ascii(bytes);
      longest_ = std::max(longest_, bytes.size());
      utf16_.push_back(std::move(bytes));
    }
  }
}

bool KeptTexts::found_in(std::string_view value) const {
  if (folded_.empty() || value.empty()) return false;
  // The value as it stands too: a "%" that the redacted text itself holds.
  std::string raw(value);
  std::string decoded = percent_decoded(value);
  fold_ascii(raw);
  fold_ascii(decoded);
  return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& kept) {
    return decoded.find(kept) != std::string::npos || raw.find(kept) != std::string::npos;
  });
}

bool KeptTexts::found_in_bytes(std::string_view data) const {
  if (folded_.empty() || data.empty()) return false;
  if (holds_folded(data, folded_, longest_) || holds_folded(data, utf16_, longest_)) return true;
  // "%" may itself be written as a reference, and a reference in percents.
  if (data.find('&') != std::string_view::npos) {
    const std::string resolved = html_references_resolved(data);
    if (holds_folded(resolved, folded_, longest_) || holds_folded(percent_decoded(resolved), folded_, longest_)) {
      return true;
    }
  }
  if (data.find('%') == std::string_view::npos) return false;
  const std::string decoded = percent_decoded(data);
  if (holds_folded(decoded, folded_, longest_)) return true;
  return decoded.find('&') != std::string::npos &&
         holds_folded(html_references_resolved(decoded), folded_, longest_);
}

}  // namespace nuvrel
