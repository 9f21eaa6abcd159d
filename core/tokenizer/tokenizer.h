// A tokenizer for transformer models, read from a tokenizer.json file and
// producing the same ids, tokens and offsets as the reference tokenizers
// library for the same file.
#ifndef NUVREL_CORE_TOKENIZER_TOKENIZER_H_
#define NUVREL_CORE_TOKENIZER_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

// One encoded input. All vectors have one entry per token.
struct Encoding {
  std::vector<uint32_t> ids;
  std::vector<std::string> tokens;
  // Byte offsets into the input text (for pre-split words: into that word).
  std::vector<std::pair<size_t, size_t>> offsets;
  std::vector<uint32_t> type_ids;
  std::vector<uint8_t> special_tokens_mask;
  std::vector<uint8_t> attention_mask;
  // The word a token came from: for pre-split input the index of the word,
  // for a whole text the index of the piece the pre-tokenizer cut; nullopt
  // for tokens added by the post-processor.
  std::vector<std::optional<uint32_t>> word_ids;
};

class Tokenizer {
 public:
  // Fails with a clear error naming what is malformed or unsupported.
  static Result<Tokenizer> from_file(const std::filesystem::path& path);
  static Result<Tokenizer> from_json(std::string_view json);

  // Encodes a whole text.
  Result<Encoding> encode(std::string_view text, bool add_special_tokens) const;
  // Encodes pre-split words, each word on its own, as one sequence; offsets
  // are relative to each word.
  Result<Encoding> encode_words(const std::vector<std::string>& words, bool add_special_tokens) const;

  std::optional<uint32_t> token_to_id(std::string_view token) const;
  std::optional<std::string> id_to_token(uint32_t id) const;

 private:
  struct Impl;
  explicit Tokenizer(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_TOKENIZER_TOKENIZER_H_
