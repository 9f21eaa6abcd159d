// Pre-tokenizers of tokenizer.json: Sequence, Metaspace, Whitespace,
// WhitespaceSplit, BertPreTokenizer, Split, Punctuation, Digits and
// ByteLevel.
#include <array>

#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/onig_regex.h"
#include "core/tokenizer/pipeline.h"

namespace nuvrel::tok {

// Turns the pre_tokenizer section of a tokenizer.json into objects that cut text into pieces.
// parse_pre_tokenizer reads the type, checks the fields and builds one object, calling itself for
// the members of a Sequence. The other classes hand PreTokenizedString::split a callback that
// takes one piece and returns the pieces to put in its place, so a later stage works on what an
// earlier one left. as_splits wraps such pieces without tokens, which marks them as text still to
// be tokenized.
std::vector<Split> as_splits(std::vector<NormalizedString> pieces) {
  std::vector<Split> out;
  out.reserve(pieces.size());
  for (auto& p : pieces) out.push_back({std::move(p), std::nullopt});
  return out;
}

namespace {

using nlohmann::json;

// The flag of a pair says whether its span matched. Flipping it makes the gaps the matches, so
// kRemoved then drops what lies between the regex matches.
Matches invert(Matches m) {
  for (auto& piece : m) piece.second = !piece.second;
  return m;
}

class SequencePreTokenizer final : public PreTokenizer {
 public:
  explicit SequencePreTokenizer(std::vector<std::unique_ptr<PreTokenizer>> parts) : parts_(std::move(parts)) {}
  // The parts run in list order on the same string. The first failure ends the run, and what
  // earlier parts did to the string stays; an empty list changes nothing.
  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    for (const auto& p : parts_) {
      if (auto r = p->pre_tokenize(s); !r) return r;
    }
    return {};
  }

 private:
  std::vector<std::unique_ptr<PreTokenizer>> parts_;
};

enum class PrependScheme { kFirst, kNever, kAlways };

class MetaspacePreTokenizer final : public PreTokenizer {
 public:
  MetaspacePreTokenizer(char32_t replacement, PrependScheme scheme, bool split)
      : replacement_(replacement), scheme_(scheme), split_(split) {
    // rep_ is the UTF-8 form of replacement_: text edits need the string and the character
    // predicate needs the code point, so the two must stand for the same character.
    append_utf8(rep_, replacement);
  }

  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    return s.split([this](NormalizedString n) -> Result<std::vector<Split>> {
      // Spaces are replaced before the start is tested, so a piece that began with a space already
      // carries the mark and gets no second one. With U+2581 and kAlways, "a b" becomes "▁a▁b" and
      // " a" becomes "▁a".
      n.replace(find_char_matches(n.get(), [](char32_t c) { return c == U' '; }), rep_);
      bool starts = n.get().compare(0, rep_.size(), rep_) == 0;
      if (scheme_ == PrependScheme::kAlways && !starts) {
        n.prepend(rep_);
      } else if (scheme_ == PrependScheme::kFirst && !starts && n.offsets_original().first == 0) {
        // The offset is that in the original text, so when an earlier stage has cut the text, only
        // a piece beginning at 0 gets the mark.
        n.prepend(rep_);
      }
      if (!split_) {
        std::vector<Split> one;
        one.push_back({std::move(n), std::nullopt});
        return one;
      }
      const char32_t r = replacement_;
      // The mark stays at the head of the piece it opens: "▁a▁b" gives "▁a" and "▁b".
      return as_splits(
          n.split(find_char_matches(n.get(), [r](char32_t c) { return c == r; }), SplitBehavior::kMergedWithNext));
    });
  }

 private:
  char32_t replacement_;
  std::string rep_;
  PrependScheme scheme_;
  bool split_;
};

// Splits every piece on the matches of a regular expression or predicate.
class SplitPreTokenizer final : public PreTokenizer {
 public:
  SplitPreTokenizer(OnigRegex regex, SplitBehavior behavior, bool invert)
      : regex_(std::move(regex)), behavior_(behavior), invert_(invert) {}

  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    return s.split([this](NormalizedString n) -> Result<std::vector<Split>> {
      Matches m = regex_.find_matches(n.get());
      if (invert_) m = invert(std::move(m));
      return as_splits(n.split(m, behavior_));
    });
  }

 private:
  OnigRegex regex_;
  SplitBehavior behavior_;
  bool invert_;
};

class CharSplitPreTokenizer final : public PreTokenizer {
 public:
  CharSplitPreTokenizer(bool (*pred)(char32_t), SplitBehavior behavior) : pred_(pred), behavior_(behavior) {}

  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    return s.split([this](NormalizedString n) -> Result<std::vector<Split>> {
      return as_splits(n.split(find_char_matches(n.get(), pred_), behavior_));
    });
  }

 private:
  bool (*pred_)(char32_t);
  SplitBehavior behavior_;
};

// Two passes: the second cuts the pieces the first one left. "Hi, you" first gives "Hi," and
// "you", then "Hi", "," and "you".
class BertPreTokenizer final : public PreTokenizer {
 public:
  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    auto r = s.split([](NormalizedString n) -> Result<std::vector<Split>> {
      return as_splits(n.split(find_char_matches(n.get(), is_whitespace), SplitBehavior::kRemoved));
    });
    if (!r) return r;
    return s.split([](NormalizedString n) -> Result<std::vector<Split>> {
      return as_splits(n.split(find_char_matches(n.get(), is_punctuation), SplitBehavior::kIsolated));
    });
  }
};

// The byte-to-character table of byte-level tokenizers: printable bytes stand
// for themselves, the others are moved above U+0100.
std::array<char32_t, 256> make_byte_chars() {
  std::array<char32_t, 256> table{};
  std::array<bool, 256> direct{};
  for (int b = '!'; b <= '~'; ++b) direct[b] = true;
  for (int b = 0xA1; b <= 0xAC; ++b) direct[b] = true;
  for (int b = 0xAE; b <= 0xFF; ++b) direct[b] = true;
  // The 68 bytes not marked direct take code points from U+0100 up in byte order, so no two bytes
  // share a character and the mapping can be undone. Space is the last of the first 33 (0x00 to
  // 0x20) and becomes U+0120.
  char32_t n = 0;
  for (int b = 0; b < 256; ++b) table[b] = direct[b] ? static_cast<char32_t>(b) : 0x100 + n++;
  return table;
}

const std::array<char32_t, 256>& byte_chars() {
  static const auto table = make_byte_chars();
  return table;
}

// The order of the alternatives matters. `\s+(?!\S)` gives back the last space before a word so
// that the word can take it: "a  b" splits into "a", " " and " b". The final `\s+` catches what is
// left, such as a single newline before a word.
constexpr std::string_view kByteLevelPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

class ByteLevelPreTokenizer final : public PreTokenizer {
 public:
  ByteLevelPreTokenizer(bool add_prefix_space, bool use_regex, OnigRegex regex)
      : add_prefix_space_(add_prefix_space), use_regex_(use_regex), regex_(std::move(regex)) {}

  Result<void> pre_tokenize(PreTokenizedString& s) const override {
    auto r = s.split([this](NormalizedString n) -> Result<std::vector<Split>> {
      // The prefix must go in before the regex runs, because the pattern takes one leading space
      // into the word. An empty piece gets the space too.
      if (add_prefix_space_ && (n.get().empty() || n.get()[0] != ' ')) n.prepend(" ");
      if (!use_regex_) {
        std::vector<Split> one;
        one.push_back({std::move(n), std::nullopt});
        return one;
      }
      return as_splits(n.split(regex_.find_matches(n.get()), SplitBehavior::kIsolated));
    });
    if (!r) return r;
    const auto& table = byte_chars();
    for (auto& split : s.splits()) {
      // A piece that already has tokens is finished, so its text is not mapped to byte characters.
      if (split.tokens) continue;
      const std::string& text = split.normalized.get();
      std::vector<CharChange> dest;
      dest.reserve(text.size());
      size_t pos = 0;
      while (pos < text.size()) {
        size_t len = char_len_from_lead(static_cast<unsigned char>(text[pos]));
        for (size_t i = 0; i < len && pos + i < text.size(); ++i) {
          // The first byte of a character replaces it (0) and the following ones count as inserted
          // (1), which keeps them aligned to the same original character. "é" is C3 A9 and becomes
          // U+00C3 with 0 and U+00A9 with 1.
          dest.push_back({table[static_cast<unsigned char>(text[pos + i])], i > 0 ? 1 : 0});
        }
        pos += len;
      }
      // text refers to the piece's own string, so dest has to be complete before this call changes
      // it.
      split.normalized.transform(dest, 0);
    }
    return {};
  }

 private:
  bool add_prefix_space_;
  bool use_regex_;
  OnigRegex regex_;
};

// Counts decoded characters, not bytes: "▁" passes with its three bytes, while an empty string or
// two characters fail.
Result<char32_t> single_char(const std::string& s, std::string_view owner) {
  auto chars = decode_chars(s);
  if (chars.size() != 1) return fail("{}: \"replacement\" must be one character", owner);
  return chars[0];
}

}  // namespace

Result<std::unique_ptr<PreTokenizer>> parse_pre_tokenizer(const json& j, int depth) {
  // Only Sequence recurses, adding one to depth each time, so this check bounds the stack a nested
  // file can use.
  if (depth > kMaxNesting) return fail("pre_tokenizer sequences are nested too deeply");
  auto type = type_of(j, "pre_tokenizer");
  if (!type) return std::unexpected(type.error());
  const std::string& t = *type;
  if (t == "Sequence") {
    auto list = array_field(j, "pretokenizers", "Sequence pre_tokenizer");
    if (!list) return std::unexpected(list.error());
    std::vector<std::unique_ptr<PreTokenizer>> parts;
    for (const auto& item : **list) {
      auto part = parse_pre_tokenizer(item, depth + 1);
      if (!part) return std::unexpected(part.error());
      parts.push_back(std::move(*part));
    }
    return std::make_unique<SequencePreTokenizer>(std::move(parts));
  }
  if (t == "Metaspace") {
    auto rep = string_field(j, "replacement", "Metaspace pre_tokenizer");
    if (!rep) return std::unexpected(rep.error());
    auto c = single_char(*rep, "Metaspace pre_tokenizer");
    if (!c) return std::unexpected(c.error());
    PrependScheme scheme = PrependScheme::kAlways;
    if (auto it = j.find("prepend_scheme"); it != j.end() && !it->is_null()) {
      std::string s = it->is_string() ? it->get<std::string>() : "";
      if (s == "first") {
        scheme = PrependScheme::kFirst;
      } else if (s == "never") {
        scheme = PrependScheme::kNever;
      } else if (s == "always") {
        scheme = PrependScheme::kAlways;
      } else {
        return fail("Metaspace pre_tokenizer: unsupported prepend_scheme {}", it->dump());
      }
    }
    auto add_prefix = j.find("add_prefix_space");
    // Only an explicit false has an effect, and it must agree with the scheme. An absent
    // prepend_scheme stands at kAlways here, so a file with false must also say "never".
    if (add_prefix != j.end() && add_prefix->is_boolean() && !add_prefix->get<bool>()) {
      if (scheme != PrependScheme::kNever) {
        return fail("Metaspace pre_tokenizer: add_prefix_space does not match declared prepend_scheme");
      }
      scheme = PrependScheme::kNever;
    }
    auto split = bool_field(j, "split", true);
    if (!split) return std::unexpected(split.error());
    return std::make_unique<MetaspacePreTokenizer>(*c, scheme, *split);
  }
  if (t == "Whitespace") {
    // The alternatives match runs of word characters and runs of other visible characters, leaving
    // white space as the gaps. The inverted split then removes those gaps.
    auto regex = OnigRegex::compile(
        R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}]+|[^\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}\p{White_Space}]+)");
    if (!regex) return std::unexpected(regex.error());
    return std::make_unique<SplitPreTokenizer>(std::move(*regex), SplitBehavior::kRemoved, true);
  }
  if (t == "WhitespaceSplit") return std::make_unique<CharSplitPreTokenizer>(is_whitespace, SplitBehavior::kRemoved);
  if (t == "BertPreTokenizer") return std::make_unique<BertPreTokenizer>();
  if (t == "Punctuation") {
    SplitBehavior behavior = SplitBehavior::kIsolated;
    if (j.contains("behavior")) {
      auto b = parse_behavior(j, "Punctuation pre_tokenizer");
      if (!b) return std::unexpected(b.error());
      behavior = *b;
    }
    return std::make_unique<CharSplitPreTokenizer>(is_punctuation, behavior);
  }
  if (t == "Digits") {
    auto individual = bool_field(j, "individual_digits", false);
    if (!individual) return std::unexpected(individual.error());
    // With individual digits "a12" gives "a", "1" and "2"; otherwise the run stays whole, as "a"
    // and "12".
    return std::make_unique<CharSplitPreTokenizer>(
        is_numeric, *individual ? SplitBehavior::kIsolated : SplitBehavior::kContiguous);
  }
  if (t == "Split") {
    auto regex = parse_pattern(j, "Split pre_tokenizer");
    if (!regex) return std::unexpected(regex.error());
    auto behavior = parse_behavior(j, "Split pre_tokenizer");
    if (!behavior) return std::unexpected(behavior.error());
    auto inv = bool_field(j, "invert", false);
    if (!inv) return std::unexpected(inv.error());
    return std::make_unique<SplitPreTokenizer>(std::move(*regex), *behavior, *inv);
  }
  if (t == "ByteLevel") {
    auto prefix = bool_field(j, "add_prefix_space", true);
    auto use_regex = bool_field(j, "use_regex", true);
    if (!prefix) return std::unexpected(prefix.error());
    if (!use_regex) return std::unexpected(use_regex.error());
    // Compiled even when use_regex is false, because the constructor takes a regex in either case.
    auto regex = OnigRegex::compile(kByteLevelPattern);
    if (!regex) return std::unexpected(regex.error());
    return std::make_unique<ByteLevelPreTokenizer>(*prefix, *use_regex, std::move(*regex));
  }
  return fail("unsupported pre_tokenizer type \"{}\"", t);
}

}  // namespace nuvrel::tok
