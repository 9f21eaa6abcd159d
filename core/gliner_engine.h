// The named-entity engine: a GLiNER span model with its tokenizer.
#ifndef NUVREL_CORE_GLINER_ENGINE_H_
#define NUVREL_CORE_GLINER_ENGINE_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/core_error.h"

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

class GlinerEngine {
 public:
  const GlinerParams& params() const;

  // For each input text, the spans found at or above the threshold.
  Result<std::vector<std::vector<SpanPrediction>>> infer(const std::vector<std::string>& texts,
                                                          const std::vector<std::string>& labels) const;

  struct Impl;
  explicit GlinerEngine(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<const Impl> impl_;
};

Result<GlinerEngine> load_gliner_engine(const std::filesystem::path& folder);

}  // namespace nuvrel

#endif  // NUVREL_CORE_GLINER_ENGINE_H_
