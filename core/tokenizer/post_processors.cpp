// Post-processors of tokenizer.json: TemplateProcessing, BertProcessing,
// RobertaProcessing, ByteLevel and Sequence.
#include <map>

#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/pipeline.h"

namespace nuvrel::tok {

namespace {

using nlohmann::json;

// Several tokens may stand under one special name. `ids` and `tokens` run in parallel.
struct SpecialTokenRun {
  std::vector<uint32_t> ids;
  std::vector<std::string> tokens;
};

// Adds special tokens at the end of `out`.
void append_special(Encoding& out, const SpecialTokenRun& run, uint32_t type_id) {
  for (size_t i = 0; i < run.ids.size(); ++i) {
    out.ids.push_back(run.ids[i]);
    out.tokens.push_back(i < run.tokens.size() ? run.tokens[i] : std::string());
    // A special token comes from no input text, so its span is empty and, below, it has no word.
    // Each vector gets one entry per id, because the vectors of an Encoding are read by a common
    // index.
    out.offsets.push_back({0, 0});
    out.type_ids.push_back(type_id);
    out.special_tokens_mask.push_back(1);
    out.attention_mask.push_back(1);
    out.word_ids.push_back(std::nullopt);
  }
}

// Appends `e` to every vector of `out`. A given type_id replaces the types of all its tokens,
// while nullopt keeps those it has. The two must be different objects, since a vector cannot
// insert a range of itself.
void append_encoding(Encoding& out, const Encoding& e, std::optional<uint32_t> type_id) {
  out.ids.insert(out.ids.end(), e.ids.begin(), e.ids.end());
  out.tokens.insert(out.tokens.end(), e.tokens.begin(), e.tokens.end());
  out.offsets.insert(out.offsets.end(), e.offsets.begin(), e.offsets.end());
  if (type_id) {
    out.type_ids.insert(out.type_ids.end(), e.ids.size(), *type_id);
  } else {
    out.type_ids.insert(out.type_ids.end(), e.type_ids.begin(), e.type_ids.end());
  }
  out.special_tokens_mask.insert(out.special_tokens_mask.end(), e.special_tokens_mask.begin(),
                                 e.special_tokens_mask.end());
  out.attention_mask.insert(out.attention_mask.end(), e.attention_mask.begin(), e.attention_mask.end());
  out.word_ids.insert(out.word_ids.end(), e.word_ids.begin(), e.word_ids.end());
}

struct Piece {
  bool is_sequence;
  std::string id;  // the special token's name, or "A" / "B"
  uint32_t type_id;
};

// Rebuilds the encoding by walking the template. With [CLS] $A [SEP] and the tokens 5 and 7, the
// result is the [CLS] ids, 5, 7, then the [SEP] ids. Without special tokens the sequence pieces
// are still copied, so the type ids of the template apply in either case.
class TemplateProcessor final : public PostProcessor {
 public:
  TemplateProcessor(std::vector<Piece> single, std::map<std::string, SpecialTokenRun> specials)
      : single_(std::move(single)), specials_(std::move(specials)) {}

  void process(Encoding& encoding, bool add_special_tokens, const OffsetSource&) const override {
    Encoding out;
    for (const auto& piece : single_) {
      if (piece.is_sequence) {
        append_encoding(out, encoding, piece.type_id);
      } else if (add_special_tokens) {
        // at() would throw for an unknown name; parse_post_processor checks each name against the
        // map before it builds this object.
        append_special(out, specials_.at(piece.id), piece.type_id);
      }
    }
    // Assigned only after the loop, because every sequence piece reads the encoding as it came in.
    encoding = std::move(out);
  }

 private:
  std::vector<Piece> single_;
  std::map<std::string, SpecialTokenRun> specials_;
};

// [CLS] text [SEP] style wrapping, optionally trimming byte-level offsets
// first.
class WrapProcessor final : public PostProcessor {
 public:
  WrapProcessor(SpecialTokenRun cls, SpecialTokenRun sep, bool trim_offsets, bool add_prefix_space, bool zero_types)
      : cls_(std::move(cls)),
        sep_(std::move(sep)),
        trim_offsets_(trim_offsets),
        add_prefix_space_(add_prefix_space),
        zero_types_(zero_types) {}

  void process(Encoding& encoding, bool add_special_tokens, const OffsetSource& source) const override {
    // Trimming must come before wrapping: it treats index 0 as the first token of the text, and a
    // leading special token would take that place.
    if (trim_offsets_) trim_byte_level_offsets(encoding, add_prefix_space_, source);
    // Stands before the early return so that types are reset even when no special tokens are asked
    // for.
    if (zero_types_) encoding.type_ids.assign(encoding.ids.size(), 0);
    if (!add_special_tokens) return;
    Encoding out;
    append_special(out, cls_, 0);
    append_encoding(out, encoding, 0);
    append_special(out, sep_, 0);
    encoding = std::move(out);
  }

 private:
  SpecialTokenRun cls_, sep_;
  bool trim_offsets_, add_prefix_space_, zero_types_;
};

// Adjusts offsets only. It adds no tokens, so the special token flag has no effect here.
class ByteLevelProcessor final : public PostProcessor {
 public:
  ByteLevelProcessor(bool trim_offsets, bool add_prefix_space)
      : trim_offsets_(trim_offsets), add_prefix_space_(add_prefix_space) {}
  void process(Encoding& encoding, bool, const OffsetSource& source) const override {
    if (trim_offsets_) trim_byte_level_offsets(encoding, add_prefix_space_, source);
  }

 private:
  bool trim_offsets_, add_prefix_space_;
};

// Each part gets the encoding its predecessor left, including special tokens already added, so the
// order of the list matters.
class SequenceProcessor final : public PostProcessor {
 public:
  explicit SequenceProcessor(std::vector<std::unique_ptr<PostProcessor>> parts) : parts_(std::move(parts)) {}
  void process(Encoding& encoding, bool add_special_tokens, const OffsetSource& source) const override {
    for (const auto& p : parts_) p->process(encoding, add_special_tokens, source);
  }

 private:
  std::vector<std::unique_ptr<PostProcessor>> parts_;
};

// A piece is an object such as {"Sequence": {"id": "A", "type_id": 0}}, where the key tells text
// from special token. "Sequence" is tried first, and a missing type_id counts as 0.
Result<Piece> parse_piece(const json& j) {
  if (j.is_object()) {
    auto read = [](const json& body, bool seq) -> Result<Piece> {
      auto id = string_field(body, "id", "TemplateProcessing piece");
      if (!id) return std::unexpected(id.error());
      auto type_id = uint_field(body, "type_id", 0, "TemplateProcessing piece");
      if (!type_id) return std::unexpected(type_id.error());
      return Piece{seq, *id, static_cast<uint32_t>(*type_id)};
    };
    if (auto it = j.find("Sequence"); it != j.end()) return read(*it, true);
    if (auto it = j.find("SpecialToken"); it != j.end()) return read(*it, false);
  }
  return fail("TemplateProcessing: cannot read the template piece {}", j.dump());
}

Result<std::vector<Piece>> parse_template(const json& j) {
  std::vector<Piece> pieces;
  if (!j.is_array()) return fail("TemplateProcessing: a template must be a list of pieces");
  for (const auto& item : j) {
    auto p = parse_piece(item);
    if (!p) return std::unexpected(p.error());
    pieces.push_back(*p);
  }
  return pieces;
}

// The JSON pair holds the token first and the run holds the ids first, so the two are swapped:
// ["[CLS]", 101] gives ids {101} and tokens {"[CLS]"}. Negative and fractional ids are refused.
Result<SpecialTokenRun> parse_pair_token(const json& j, std::string_view key, std::string_view owner) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_string() ||
      !(*it)[1].is_number_unsigned()) {
    return fail("{} needs \"{}\" as [token, id]", owner, key);
  }
  return SpecialTokenRun{{(*it)[1].get<uint32_t>()}, {(*it)[0].get<std::string>()}};
}

// A missing or null "special_tokens" gives an empty map, which suits a template without special
// pieces. Entries are stored under their own "id" field, not under the key of the surrounding
// object, and a later entry with the same id replaces the earlier one.
Result<std::map<std::string, SpecialTokenRun>> parse_special_tokens(const json& j) {
  std::map<std::string, SpecialTokenRun> out;
  auto it = j.find("special_tokens");
  if (it == j.end() || it->is_null()) return out;
  auto read = [&](const json& entry) -> Result<void> {
    auto id = string_field(entry, "id", "TemplateProcessing special token");
    if (!id) return std::unexpected(id.error());
    SpecialTokenRun run;
    auto ids = entry.find("ids");
    auto tokens = entry.find("tokens");
    // Equal lengths are required because append_special pairs ids and tokens by index.
    if (ids == entry.end() || !ids->is_array() || tokens == entry.end() || !tokens->is_array() ||
        ids->size() != tokens->size()) {
      return fail("TemplateProcessing special token {:?} needs \"ids\" and \"tokens\" of the same length", *id);
    }
    for (const auto& v : *ids) {
      if (!v.is_number_unsigned()) return fail("TemplateProcessing special token {:?}: ids must be integers", *id);
      run.ids.push_back(v.get<uint32_t>());
    }
    for (const auto& v : *tokens) {
      if (!v.is_string()) return fail("TemplateProcessing special token {:?}: tokens must be strings", *id);
      run.tokens.push_back(v.get<std::string>());
    }
    out[*id] = std::move(run);
    return {};
  };
  if (it->is_object()) {
    for (const auto& entry : *it) {
      if (auto r = read(entry); !r) return std::unexpected(r.error());
    }
  } else if (it->is_array()) {
    for (const auto& entry : *it) {
      if (auto r = read(entry); !r) return std::unexpected(r.error());
    }
  } else {
    return fail("TemplateProcessing: \"special_tokens\" must be an object");
  }
  return out;
}

}  // namespace

// Counts the spaces at both ends of each token's text, then moves the token's offsets inward by as
// many input characters. In " hello world" the token "Ġworld" at (6, 12) becomes (7, 12). Only
// offsets change; the token strings keep their spaces.
void trim_byte_level_offsets(Encoding& encoding, bool add_prefix_space, const OffsetSource& source) {
  // The reference moves offsets by whole characters of the input (one per
  // whitespace character of the token); stepping over input characters does
  // the same with byte offsets and keeps them on character boundaries.
  constexpr char32_t kByteSpace = 0x120;
  // U+0120, "Ġ", is how byte-level tokens write a space; ordinary whitespace counts too.
  auto is_space = [](char32_t c) { return c == kByteSpace || is_whitespace(c); };
  for (size_t i = 0; i < encoding.tokens.size(); ++i) {
    auto chars = decode_chars(encoding.tokens[i]);
    size_t leading = 0;
    while (leading < chars.size() && is_space(chars[leading])) ++leading;
    // A token made only of spaces is counted in full from both ends. For "ĠĠ" at (3, 5) the start
    // moves to 5, and the limit below then holds the end at 5, leaving an empty span.
    size_t trailing = 0;
    while (trailing < chars.size() && is_space(chars[chars.size() - 1 - trailing])) ++trailing;
    if (leading == 0 && trailing == 0) continue;
    const std::string_view text = source.for_token(encoding, i);
    auto& o = encoding.offsets[i];
    // Offsets that do not fit the source stay untouched. This also covers tokens for which
    // for_token finds no word and returns an empty view, and it keeps the indexing below within
    // the text.
    if (o.second > text.size() || o.first > o.second) continue;
    if (leading > 0) {
      // A piece of pre-split input may start a word without being the first
      // token: its added prefix space is kept too.
      bool is_first = i == 0 || o.first == 0;
      // A single leading space on a first token is taken as the added prefix, so the start does
      // not move. Two or more are trimmed in full, even on a first token.
      if (is_first && add_prefix_space && leading == 1) leading = 0;
      size_t pos = o.first;
      for (size_t k = 0; k < leading && pos < o.second; ++k) {
        pos += 1;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
      }
      // Skipping continuation bytes can carry `pos` beyond the token's end, so the start is capped
      // there.
      o.first = std::min(pos, o.second);
    }
    if (trailing > 0) {
      // Only when the end lies at least that many characters into the input.
      size_t pos = o.second;
      size_t k = 0;
      while (k < trailing && pos > 0) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
        ++k;
      }
      // If the text begins before enough characters were stepped over, the end stays where it was:
      // with an end of 1 and two trailing spaces, k reaches only 1. The maximum keeps the end from
      // falling before the start, which may have moved above.
      if (k == trailing) o.second = std::max(pos, o.first);
    }
  }
}

// Settings are checked in full here, so that process, which returns no error, has nothing left to
// report. A failing part of a Sequence fails the whole.
Result<std::unique_ptr<PostProcessor>> parse_post_processor(const json& j, int depth) {
  if (depth > kMaxNesting) return fail("post_processor sequences are nested too deeply");
  auto type = type_of(j, "post_processor");
  if (!type) return std::unexpected(type.error());
  const std::string& t = *type;
  if (t == "TemplateProcessing") {
    auto single_it = j.find("single");
    if (single_it == j.end()) return fail("TemplateProcessing needs a \"single\" template");
    auto single = parse_template(*single_it);
    if (!single) return std::unexpected(single.error());
    auto specials = parse_special_tokens(j);
    if (!specials) return std::unexpected(specials.error());
    for (const auto& piece : *single) {
      // TemplateProcessor copies its one encoding for every sequence piece whatever the id, so
      // accepting "B" would insert the same text again.
      if (piece.is_sequence && piece.id != "A") return fail("TemplateProcessing: the single template uses $B");
      if (!piece.is_sequence && !specials->contains(piece.id)) {
        return fail("TemplateProcessing: missing special token {:?}", piece.id);
      }
    }
    return std::make_unique<TemplateProcessor>(std::move(*single), std::move(*specials));
  }
  if (t == "BertProcessing" || t == "RobertaProcessing") {
    auto cls = parse_pair_token(j, "cls", t);
    auto sep = parse_pair_token(j, "sep", t);
    if (!cls) return std::unexpected(cls.error());
    if (!sep) return std::unexpected(sep.error());
    bool roberta = t == "RobertaProcessing";
    auto trim = bool_field(j, "trim_offsets", true);
    auto prefix = bool_field(j, "add_prefix_space", true);
    if (!trim) return std::unexpected(trim.error());
    if (!prefix) return std::unexpected(prefix.error());
    // Trimming and the type reset belong to the RoBERTa form alone. BertProcessing still reads
    // "trim_offsets", so a malformed value is an error, but its offsets are left alone; its types
    // become 0 only when special tokens are added.
    return std::make_unique<WrapProcessor>(std::move(*cls), std::move(*sep), roberta && *trim, *prefix, roberta);
  }
  if (t == "ByteLevel") {
    auto trim = bool_field(j, "trim_offsets", true);
    auto prefix = bool_field(j, "add_prefix_space", true);
    if (!trim) return std::unexpected(trim.error());
    if (!prefix) return std::unexpected(prefix.error());
    return std::make_unique<ByteLevelProcessor>(*trim, *prefix);
  }
  if (t == "Sequence") {
    auto list = array_field(j, "processors", "Sequence post_processor");
    if (!list) return std::unexpected(list.error());
    std::vector<std::unique_ptr<PostProcessor>> parts;
    for (const auto& item : **list) {
      // Passing depth + 1 is what lets the limit at the top stop nested sequences.
      auto part = parse_post_processor(item, depth + 1);
      if (!part) return std::unexpected(part.error());
      parts.push_back(std::move(*part));
    }
    return std::make_unique<SequenceProcessor>(std::move(parts));
  }
  return fail("unsupported post_processor type \"{}\"", t);
}

}  // namespace nuvrel::tok
