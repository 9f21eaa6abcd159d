// Reading tokenizer.json quickly: one pass over the text that keeps the
// model's vocabulary and merges as plain tables (they make up nearly all of a
// large file) and everything else as a JSON document.
#ifndef NUVREL_CORE_TOKENIZER_TOKENIZER_JSON_H_
#define NUVREL_CORE_TOKENIZER_TOKENIZER_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"

namespace nuvrel::tok {

struct ModelTables {
  // "vocab" as an object of token to id (BPE, WordPiece).
  std::optional<std::vector<std::pair<std::string, uint32_t>>> vocab_ids;
  // "vocab" as a list of [piece, score] (Unigram).
  std::optional<std::vector<std::pair<std::string, double>>> vocab_scores;
  // "merges", either "a b" lines (is_line, in `a`) or [a, b] pairs.
  struct Merge {
    std::string a;
    std::string b;
    bool is_line;
  };
  std::optional<std::vector<Merge>> merges;
};

struct TokenizerJson {
  // The whole file but the tables above, which are absent from "model".
  nlohmann::json document;
  ModelTables tables;
};

Result<TokenizerJson> parse_tokenizer_json(std::string_view text);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_TOKENIZER_JSON_H_
