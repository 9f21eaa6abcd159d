// Readers of the three model kinds of tokenizer.json.
#ifndef NUVREL_CORE_TOKENIZER_MODELS_H_
#define NUVREL_CORE_TOKENIZER_MODELS_H_

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "core/core_error.h"
#include "core/tokenizer/pipeline.h"

namespace nuvrel::tok {

Result<std::unique_ptr<Model>> parse_unigram(const nlohmann::json& j);
Result<std::unique_ptr<Model>> parse_bpe(const nlohmann::json& j);
Result<std::unique_ptr<Model>> parse_wordpiece(const nlohmann::json& j);

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_MODELS_H_
