// The stages of the tokenizer pipeline: normalizer, pre-tokenizer, model and
// post-processor, each read from its part of tokenizer.json.
#ifndef NUVREL_CORE_TOKENIZER_PIPELINE_H_
#define NUVREL_CORE_TOKENIZER_PIPELINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/core_error.h"
#include "core/tokenizer/normalized_string.h"
#include "core/tokenizer/tokenizer.h"

namespace nuvrel::tok {

struct Token {
  uint32_t id;
  std::string value;
  Offsets offsets;  // byte offsets into the piece the model was given
};

struct Split {
  NormalizedString normalized;
  std::optional<std::vector<Token>> tokens;
};

// The input cut into pieces, each normalized and later tokenized on its own.
class PreTokenizedString {
 public:
  explicit PreTokenizedString(std::string text) : original_size_(text.size()) {
    splits_.push_back({NormalizedString(std::move(text)), std::nullopt});
  }

  // Replaces every piece without tokens by the pieces `fn` makes of it;
  // empty pieces are dropped.
  template <typename F>
  Result<void> split(F&& fn) {
    std::vector<Split> next;
    next.reserve(splits_.size());
    for (size_t i = 0; i < splits_.size(); ++i) {
      if (splits_[i].tokens) {
        next.push_back(std::move(splits_[i]));
        continue;
      }
      Result<std::vector<Split>> pieces = fn(std::move(splits_[i].normalized));
      if (!pieces) return std::unexpected(std::move(pieces.error()));
      for (auto& piece : *pieces) {
        if (!piece.normalized.empty()) next.push_back(std::move(piece));
      }
    }
    splits_ = std::move(next);
    return {};
  }

  std::vector<Split>& splits() { return splits_; }
  const std::vector<Split>& splits() const { return splits_; }

 private:
  size_t original_size_;
  std::vector<Split> splits_;
};

// Wraps plain pieces as splits without tokens.
std::vector<Split> as_splits(std::vector<NormalizedString> pieces);

class Normalizer {
 public:
  virtual ~Normalizer() = default;
  virtual void normalize(NormalizedString& s) const = 0;
};

class PreTokenizer {
 public:
  virtual ~PreTokenizer() = default;
  virtual Result<void> pre_tokenize(PreTokenizedString& s) const = 0;
};

class Model {
 public:
  virtual ~Model() = default;
  virtual Result<std::vector<Token>> tokenize(std::string_view piece) const = 0;
  virtual std::optional<uint32_t> token_to_id(std::string_view token) const = 0;
  virtual std::optional<std::string> id_to_token(uint32_t id) const = 0;
  virtual size_t vocab_size() const = 0;
};

// The input an encoding's offsets point into: one text, or the pre-split
// words (a token's offsets then point into its word).
struct OffsetSource {
  std::string_view text;
  const std::vector<std::string>* words = nullptr;

  std::string_view for_token(const Encoding& e, size_t i) const {
    if (words == nullptr) return text;
    if (i < e.word_ids.size() && e.word_ids[i] && *e.word_ids[i] < words->size()) return (*words)[*e.word_ids[i]];
    return {};
  }
};

class PostProcessor {
 public:
  virtual ~PostProcessor() = default;
  virtual void process(Encoding& encoding, bool add_special_tokens, const OffsetSource& source) const = 0;
};

// Sequences deeper than this are refused rather than read recursively.
constexpr int kMaxNesting = 64;

Result<std::unique_ptr<Normalizer>> parse_normalizer(const nlohmann::json& j, int depth = 0);
Result<std::unique_ptr<PreTokenizer>> parse_pre_tokenizer(const nlohmann::json& j, int depth = 0);
Result<std::unique_ptr<Model>> parse_model(const nlohmann::json& j);
Result<std::unique_ptr<PostProcessor>> parse_post_processor(const nlohmann::json& j, int depth = 0);

// Trims whitespace (and the byte-level space) from token offsets the way
// the byte-level and RoBERTa post-processors do.
void trim_byte_level_offsets(Encoding& encoding, bool add_prefix_space, const OffsetSource& source);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_PIPELINE_H_
