// Normalizers of tokenizer.json: Sequence, NFC, NFD, NFKC, NFKD, Lowercase,
// Strip, StripAccents, Replace, Prepend, BertNormalizer and Precompiled (the
// SentencePiece character map).
#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/onig_regex.h"
#include "core/tokenizer/pipeline.h"
#include "core/tokenizer/precompiled_charsmap.h"

namespace nuvrel::tok {

namespace {

using nlohmann::json;

// The parts run in list order on the same string, each seeing what the one before left, so their
// order changes the result. An empty list leaves the text as it is.
class SequenceNormalizer final : public Normalizer {
 public:
  explicit SequenceNormalizer(std::vector<std::unique_ptr<Normalizer>> parts) : parts_(std::move(parts)) {}
  void normalize(NormalizedString& s) const override {
    for (const auto& p : parts_) p->normalize(s);
  }

 private:
  std::vector<std::unique_ptr<Normalizer>> parts_;
};

class FormNormalizer final : public Normalizer {
 public:
  explicit FormNormalizer(NormalForm form) : form_(form) {}
  void normalize(NormalizedString& s) const override { s.normalize_form(form_); }

 private:
  NormalForm form_;
};

class LowercaseNormalizer final : public Normalizer {
 public:
  void normalize(NormalizedString& s) const override { s.lowercase(); }
};

class StripNormalizer final : public Normalizer {
 public:
  StripNormalizer(bool left, bool right) : left_(left), right_(right) {}
  void normalize(NormalizedString& s) const override { s.strip(left_, right_); }

 private:
  bool left_, right_;
};

// Only filters; it decomposes nothing. A precomposed "é" is one character and not a mark, so its
// accent goes only if an earlier normalizer such as NFD has split it off.
class StripAccentsNormalizer final : public Normalizer {
 public:
  void normalize(NormalizedString& s) const override {
    s.filter([](char32_t c) { return !is_mark(c); });
  }
};

class ReplaceNormalizer final : public Normalizer {
 public:
  ReplaceNormalizer(OnigRegex regex, std::string content) : regex_(std::move(regex)), content_(std::move(content)) {}
  // The matches are byte ranges into the current text, so they are computed in full before replace
  // starts to change that text.
  void normalize(NormalizedString& s) const override { s.replace(regex_.find_matches(s.get()), content_); }

 private:
  OnigRegex regex_;
  std::string content_;
};

class PrependNormalizer final : public Normalizer {
 public:
  explicit PrependNormalizer(std::string prefix) : prefix_(std::move(prefix)) {}
  void normalize(NormalizedString& s) const override {
    // Empty text stays empty, so no token arises from the prefix alone. Other text gets the prefix
    // even when it already starts with it.
    if (!s.empty()) s.prepend(prefix_);
  }

 private:
  std::string prefix_;
};

bool is_chinese_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// The steps run in a fixed order: clean, space out Chinese characters, strip accents, lowercase.
// Each works on the output of the previous one, and each can be switched off alone.
class BertNormalizer final : public Normalizer {
 public:
  BertNormalizer(bool clean_text, bool chinese, bool strip_accents, bool lowercase)
      : clean_text_(clean_text), chinese_(chinese), strip_accents_(strip_accents), lowercase_(lowercase) {}

  void normalize(NormalizedString& s) const override {
    if (clean_text_) {
      s.filter([](char32_t c) {
        // Tab, newline and carriage return are exempt from the control test because they must
        // survive this filter: the map below turns them into spaces. Dropping them here would join
        // the words on either side.
        bool control = c != '\t' && c != '\n' && c != '\r' && is_other(c);
        return !(c == 0 || c == 0xFFFD || control);
      });
      s.map([](char32_t c) -> char32_t {
        bool ws = c == '\t' || c == '\n' || c == '\r' || is_whitespace(c);
        return ws ? U' ' : c;
      });
    }
    if (chinese_) {
      std::vector<CharChange> dest;
      // Enough for the spaced output too: characters in the ranges of is_chinese_char take at
      // least three bytes in UTF-8 and yield three entries, others yield one entry for at least
      // one byte.
      dest.reserve(s.size());
      const std::string& text = s.get();
      size_t pos = 0;
      while (pos < text.size()) {
        char32_t c = next_char(text, pos);
        if (is_chinese_char(c)) {
          // Change 0 takes the place of a source character and 1 is an insertion, so the three
          // entries together consume one source character. "a中b" gives the changes 0, 0, 1, 1, 0:
          // five characters made from three.
          dest.push_back({U' ', 0});
          dest.push_back({c, 1});
          dest.push_back({U' ', 1});
        } else {
          dest.push_back({c, 0});
        }
      }
      s.transform(dest, 0);
    }
    if (strip_accents_) {
      // Decomposition has to come first: "é" becomes "e" and U+0301, and the filter then removes
      // the nonspacing mark. Nothing recomposes the text afterwards, so other decomposed
      // characters stay decomposed.
      s.normalize_form(NormalForm::kNFD);
      s.filter([](char32_t c) { return !is_mark_nonspacing(c); });
    }
    if (lowercase_) s.lowercase();
  }

 private:
  bool clean_text_, chinese_, strip_accents_, lowercase_;
};

// Walks the text by grapheme and tries the map on a short grapheme as a whole before falling back
// to its characters. The outcome is gathered as one list of changes for the entire text and
// applied once at the end, so the views into the text stay valid during the walk.
class PrecompiledNormalizer final : public Normalizer {
 public:
  explicit PrecompiledNormalizer(PrecompiledCharsmap map) : map_(std::move(map)) {}

  void normalize(NormalizedString& s) const override {
    const std::string& text = s.get();
    std::vector<CharChange> dest;
    dest.reserve(text.size());
    bool modified = false;
    // A replacement keeps the source's alignment on its first characters;
    // extra characters are insertions and a shorter result absorbs the
    // removed ones into its last change (of whatever came last).
    auto push_replacement = [&](std::string_view replacement, size_t old_count) {
      auto chars = decode_chars(replacement);
      for (char32_t c : chars) dest.push_back({c, 0});
      // Compares characters, not bytes. One character replaced by three gives diff 2, and the last
      // two entries become insertions: 0, 1, 1. Three replaced by one gives diff -2, which is
      // added to the change of the last entry. An empty replacement for one character lowers the
      // entry that was there before it.
      int64_t diff = static_cast<int64_t>(chars.size()) - static_cast<int64_t>(old_count);
      if (diff > 0) {
        for (int64_t k = 0; k < diff; ++k) dest[dest.size() - 1 - static_cast<size_t>(k)].change = 1;
      } else if (diff < 0 && !dest.empty()) {
        dest.back().change += diff;
      }
    };
    size_t start = 0;
    for (size_t end : grapheme_ends(text)) {
      std::string_view grapheme(text.data() + start, end - start);
      start = end;
      // Graphemes of six bytes or more are not looked up whole and go straight to the character
      // loop.
      if (grapheme.size() < 6) {
        if (auto norm = map_.transform(grapheme)) {
          modified = true;
          size_t count = 0;
          // Counts characters by skipping UTF-8 continuation bytes: "e" with U+0301 is the bytes
          // 65 CC 81 and counts as 2.
          for (unsigned char b : grapheme) count += (b & 0xC0) != 0x80;
          push_replacement(*norm, count);
          continue;
        }
      }
      // Reached when the grapheme is long or the map has no entry for it as a whole. Characters
      // without an entry of their own are copied with change 0, so that the list still accounts
      // for the full text.
      size_t pos = 0;
      while (pos < grapheme.size()) {
        size_t cstart = pos;
        char32_t c = next_char(grapheme, pos);
        if (auto norm = map_.transform(grapheme.substr(cstart, pos - cstart))) {
          modified = true;
          push_replacement(*norm, 1);
        } else {
          dest.push_back({c, 0});
        }
      }
    }
    // Without a replacement the list would only repeat the text, so the string and its alignments
    // are left alone.
    if (modified) s.transform(dest, 0);
  }

 private:
  PrecompiledCharsmap map_;
};

}  // namespace

Result<std::unique_ptr<Normalizer>> parse_normalizer(const json& j, int depth) {
  // The outermost call has depth 0 and each Sequence adds one, so depth 64 is still read and 65 is
  // refused.
  if (depth > kMaxNesting) return fail("normalizer sequences are nested too deeply");
  auto type = type_of(j, "normalizer");
  if (!type) return std::unexpected(type.error());
  const std::string& t = *type;
  if (t == "Sequence") {
    auto list = array_field(j, "normalizers", "Sequence normalizer");
    if (!list) return std::unexpected(list.error());
    std::vector<std::unique_ptr<Normalizer>> parts;
    for (const auto& item : **list) {
      auto part = parse_normalizer(item, depth + 1);
      if (!part) return std::unexpected(part.error());
      parts.push_back(std::move(*part));
    }
    return std::make_unique<SequenceNormalizer>(std::move(parts));
  }
  if (t == "NFC") return std::make_unique<FormNormalizer>(NormalForm::kNFC);
  if (t == "NFD") return std::make_unique<FormNormalizer>(NormalForm::kNFD);
  if (t == "NFKC") return std::make_unique<FormNormalizer>(NormalForm::kNFKC);
  if (t == "NFKD") return std::make_unique<FormNormalizer>(NormalForm::kNFKD);
  if (t == "Lowercase") return std::make_unique<LowercaseNormalizer>();
  if (t == "StripAccents") return std::make_unique<StripAccentsNormalizer>();
  if (t == "Strip") {
    auto left = bool_field(j, "strip_left", true);
    auto right = bool_field(j, "strip_right", true);
    if (!left) return std::unexpected(left.error());
    if (!right) return std::unexpected(right.error());
    return std::make_unique<StripNormalizer>(*left, *right);
  }
  if (t == "Replace") {
    // The pattern is compiled here, so a bad one fails while the configuration is read and not
    // when text is normalized.
    auto regex = parse_pattern(j, "Replace normalizer");
    if (!regex) return std::unexpected(regex.error());
    auto content = string_field(j, "content", "Replace normalizer");
    if (!content) return std::unexpected(content.error());
    return std::make_unique<ReplaceNormalizer>(std::move(*regex), std::move(*content));
  }
  if (t == "Prepend") {
    auto prefix = string_field(j, "prepend", "Prepend normalizer");
    if (!prefix) return std::unexpected(prefix.error());
    return std::make_unique<PrependNormalizer>(std::move(*prefix));
  }
  if (t == "BertNormalizer") {
    auto clean = bool_field(j, "clean_text", true);
    auto chinese = bool_field(j, "handle_chinese_chars", true);
    auto lower = bool_field(j, "lowercase", true);
    if (!clean) return std::unexpected(clean.error());
    if (!chinese) return std::unexpected(chinese.error());
    if (!lower) return std::unexpected(lower.error());
    // Accents follow the lowercase setting unless set on their own.
    auto strip = bool_field(j, "strip_accents", *lower);
    if (!strip) return std::unexpected(strip.error());
    return std::make_unique<BertNormalizer>(*clean, *chinese, *strip, *lower);
  }
  if (t == "Precompiled") {
    auto encoded = string_field(j, "precompiled_charsmap", "Precompiled normalizer");
    if (!encoded) return std::unexpected(encoded.error());
    auto map = PrecompiledCharsmap::from_base64(*encoded);
    if (!map) return std::unexpected(map.error());
    return std::make_unique<PrecompiledNormalizer>(std::move(*map));
  }
  // An unknown type is an error, since skipping it would silently change the normalized text and
  // so the tokens.
  return fail("unsupported normalizer type \"{}\"", t);
}

}  // namespace nuvrel::tok
