// Tokens added on top of the model's vocabulary: found in the text before
// the model sees it, each becoming one token of its own.
#ifndef NUVREL_CORE_TOKENIZER_ADDED_VOCABULARY_H_
#define NUVREL_CORE_TOKENIZER_ADDED_VOCABULARY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/core_error.h"
#include "core/tokenizer/vocab_trie.h"
#include "core/tokenizer/pipeline.h"

namespace nuvrel::tok {

struct AddedToken {
  std::string content;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = true;
  bool special = false;
  bool operator==(const AddedToken&) const = default;
};

class AddedVocabulary {
 public:
  // Registers the "added_tokens" of a tokenizer.json in file order, with the
  // ids the reference assigns (the model's id when it has the token).
  Result<void> load(const nlohmann::json& list, const Model& model, const Normalizer* normalizer);

  std::optional<uint32_t> token_to_id(std::string_view token, const Model& model) const;
  std::optional<std::string> id_to_token(uint32_t id) const;

  // The input cut around added tokens: non-normalized ones are found in the
  // raw text, the pieces between them are normalized, then normalized ones
  // are found in those.
  PreTokenizedString extract_and_normalize(std::string text, const Normalizer* normalizer) const;

 private:
  struct MatchSet {
    PieceTrie trie;
    std::vector<std::string> patterns;
    std::vector<uint32_t> ids;
  };

  std::vector<std::pair<std::optional<uint32_t>, Offsets>> find_matches(std::string_view sentence,
                                                                         const MatchSet& set) const;
  std::vector<Split> split_with_indices(NormalizedString sentence, const MatchSet& set) const;
  void refresh(const Model& model, const Normalizer* normalizer);

  std::unordered_map<std::string, uint32_t> map_;
  uint32_t max_id_ = 0;  // the largest id in map_
  std::unordered_map<uint32_t, AddedToken> map_r_;
  std::vector<AddedToken> added_;
  std::vector<AddedToken> special_;
  std::unordered_set<std::string> special_set_;
  MatchSet plain_;
  MatchSet normalized_;
};

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_ADDED_VOCABULARY_H_
