#include "core/copy/kept_text.h"

#include <algorithm>

#include "core/base/percent_decoding.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

void fold_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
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

}  // namespace nuvrel
