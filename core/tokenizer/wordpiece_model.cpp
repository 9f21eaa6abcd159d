// The WordPiece model: greedy longest-match-first, continuation pieces marked
// with a prefix, the whole word unknown when any part of it is.
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/models.h"

namespace nuvrel::tok {

namespace {

// Together with std::equal_to<> this lets the map be searched with a string_view, without building
// a std::string for each lookup.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// parse_wordpiece fills the public fields; tokenizing only reads them.
class WordPieceModel final : public Model {
 public:
  std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>> vocab;
  std::unordered_map<uint32_t, std::string> vocab_r;
  std::string unk_token = "[UNK]";
  std::string prefix = "##";
  size_t max_chars = 100;

  // Tries the longest rest of the word first and shortens it until a piece fits. With "un" and
  // "##able" in the vocabulary, "unable" shrinks to "un" at {0, 2}, then "##able" matches at {2,
  // 6}. An empty word gives no tokens.
  Result<std::vector<Token>> tokenize(std::string_view word) const override {
    size_t char_count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, so the limit is in characters and
    // not in bytes.
    for (unsigned char b : word) char_count += (b & 0xC0) != 0x80;
    if (char_count > max_chars) return unknown(word);
    std::vector<Token> pieces;
    std::string candidate;
    size_t start = 0;
    while (start < word.size()) {
      size_t end = word.size();
      bool found = false;
      while (start < end) {
        candidate.clear();
        // The prefix belongs to the lookup and the token text; the offsets cover only the bytes of
        // the word.
        if (start > 0) candidate = prefix;
        candidate.append(word.substr(start, end - start));
        if (auto it = vocab.find(candidate); it != vocab.end()) {
          pieces.push_back({it->second, candidate, {start, end}});
          found = true;
          break;
        }
        // Step back one character.
        size_t back = end - 1;
        while (back > start && (static_cast<unsigned char>(word[back]) & 0xC0) == 0x80) --back;
        // When the first character does not match either, back equals start and the loop ends with
        // found still false.
        end = back;
      }
      // Drops the pieces already found, so a word is never partly unknown.
      if (!found) return unknown(word);
      start = end;
    }
    return pieces;
  }

  std::optional<uint32_t> token_to_id(std::string_view token) const override {
    auto it = vocab.find(token);
    if (it == vocab.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> id_to_token(uint32_t id) const override {
    auto it = vocab_r.find(id);
    if (it == vocab_r.end()) return std::nullopt;
    return it->second;
  }
  size_t vocab_size() const override { return vocab.size(); }

 private:
  // One token spans the whole word. The vocabulary is searched for unk_token only here, so a model
  // without it loads and fails at the first unknown word.
  Result<std::vector<Token>> unknown(std::string_view word) const {
    auto it = vocab.find(unk_token);
    if (it == vocab.end()) return fail("WordPiece model: the unk_token {:?} is not in the vocabulary", unk_token);
    return std::vector<Token>{{it->second, unk_token, {0, word.size()}}};
  }
};

}  // namespace

Result<std::unique_ptr<Model>> parse_wordpiece(const nlohmann::json& j, ModelTables& tables) {
  auto model = std::make_unique<WordPieceModel>();
  if (!tables.vocab_ids) return fail("WordPiece model needs a \"vocab\" object");
  model->vocab.reserve(tables.vocab_ids->size());
  for (auto& [token, id] : *tables.vocab_ids) {
    // The copy must come before the next line moves token away. If two tokens share an id, the
    // later one is kept for id_to_token.
    model->vocab_r[id] = token;
    model->vocab[std::move(token)] = id;
  }
  auto unk = optional_string_field(j, "unk_token", "WordPiece model");
  auto prefix = optional_string_field(j, "continuing_subword_prefix", "WordPiece model");
  auto max_chars = uint_field(j, "max_input_chars_per_word", 100, "WordPiece model");
  if (!unk) return std::unexpected(unk.error());
  if (!prefix) return std::unexpected(prefix.error());
  if (!max_chars) return std::unexpected(max_chars.error());
  // An absent field leaves the default set in the class.
  if (*unk) model->unk_token = **unk;
  if (*prefix) model->prefix = **prefix;
  model->max_chars = *max_chars;
  return std::unique_ptr<Model>(std::move(model));
}

}  // namespace nuvrel::tok
