// Readers of the three model kinds of tokenizer.json.
#ifndef NUVREL_CORE_TOKENIZER_MODELS_H_
#define NUVREL_CORE_TOKENIZER_MODELS_H_

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "core/base/core_error.h"
#include "core/tokenizer/pipeline.h"
#include "core/tokenizer/tokenizer_json.h"

namespace nuvrel::tok {

// `j` is the "model" object; its vocabulary and merges come in `tables`.
Result<std::unique_ptr<Model>> parse_unigram(const nlohmann::json& j, ModelTables& tables);
Result<std::unique_ptr<Model>> parse_bpe(const nlohmann::json& j, ModelTables& tables);
Result<std::unique_ptr<Model>> parse_wordpiece(const nlohmann::json& j, ModelTables& tables);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_MODELS_H_
