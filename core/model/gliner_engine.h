// The named-entity engine: a GLiNER span model with its tokenizer.
//
// Span inference cuts each input text into words, puts the prompt (each
// label after an "<<ENT>>" token, then "<<SEP>>") before them, and asks the
// model for a logit of every span of up to `max_span_words` words under every
// label. An input longer than `max_tokens` is not truncated: it is cut at word
// boundaries into several model inputs, so that every word is seen, and their
// spans are mapped back onto the input text.
#ifndef NUVREL_CORE_MODEL_GLINER_ENGINE_H_
#define NUVREL_CORE_MODEL_GLINER_ENGINE_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/core_error.h"
#include "core/model/onnx_runtime.h"

namespace nuvrel {

struct GlinerParams {
  float threshold = 0.3f;
  bool flat_entities = true;
  bool duplicate_labels = false;
  bool multiple_labels = false;
  size_t max_span_words = 12;
  std::optional<size_t> max_tokens = 512;
};

// One span found by the model in one input text.
struct SpanPrediction {
  size_t start = 0;  // byte offsets into that input text
  size_t end = 0;
  std::string label;  // one of the labels asked for
  float probability = 0;
};

using SpanPredictions = std::vector<std::vector<SpanPrediction>>;

// The model input built for a list of texts, with what decoding needs to map
// the model's answer back onto those texts.
struct SpanBatch {
  // One model input: a run of consecutive words of one text.
  struct Row {
    size_t text = 0;        // index of the input text
    size_t first_word = 0;  // index of the row's first word among that text's words
    size_t word_count = 0;
  };
  std::vector<std::string> labels;  // as given to the model, duplicates removed
  std::vector<std::vector<std::pair<size_t, size_t>>> words;  // per text: byte ranges of its words
  std::vector<Row> rows;
  size_t max_words = 0;         // W, the word axis of the span tensors
  std::vector<Tensor> tensors;  // the model's inputs; empty when no text has a word
};

class GlinerEngine {
 public:
  const GlinerParams& params() const;

  // For each input text, in order, the spans found at or above the
  // threshold, ordered by start. Fails when the input cannot be built or the
  // model run fails.
  Result<SpanPredictions> infer(const std::vector<std::string>& texts, const std::vector<std::string>& labels) const;

  // The three steps of `infer`, apart so that a caller can tell a bad input
  // from a failed run, and measure each.
  Result<SpanBatch> prepare(const std::vector<std::string>& texts, const std::vector<std::string>& labels) const;
  // The "logits" tensor for the batch (an empty tensor when it has no rows).
  Result<Tensor> run(const SpanBatch& batch) const;
  Result<SpanPredictions> decode(const SpanBatch& batch, const Tensor& logits) const;

  // The tokens a model input has left for text once the prompt of `labels`
  // and the tokenizer's own special tokens are in. Fails like `prepare` when
  // the prompt leaves none.
  Result<size_t> text_token_budget(const std::vector<std::string>& labels) const;
  // The tokens each word of `words` (byte ranges into `text`) takes in a
  // model input, each word tokenized on its own as `prepare` does it.
  Result<std::vector<size_t>> token_counts(std::string_view text,
                                           const std::vector<std::pair<size_t, size_t>>& words) const;
  // Byte ranges of the words of `text` that spans are made of.
  std::vector<std::pair<size_t, size_t>> split_words(std::string_view text) const;

  struct Impl;
  explicit GlinerEngine(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<const Impl> impl_;
};

// Cuts a text into the words that spans are made of: runs of word characters
// joined by single hyphens or underscores, and every other non-space
// character on its own ("\w+(?:[-_]\w+)*|\S", Unicode classes).
class WordSplitter {
 public:
  static Result<WordSplitter> create();
  // Byte ranges of the words, in order.
  std::vector<std::pair<size_t, size_t>> split(std::string_view text) const;

 private:
  struct Impl;
  explicit WordSplitter(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

Result<GlinerEngine> load_gliner_engine(const std::filesystem::path& folder);

}  // namespace nuvrel

#endif  // NUVREL_CORE_MODEL_GLINER_ENGINE_H_
