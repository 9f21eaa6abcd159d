// The detection entry: model spans, validated rules and always-redact terms,
// merged into one ordered list.
#ifndef NUVREL_CORE_DETECTION_H_
#define NUVREL_CORE_DETECTION_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/entity.h"
#include "core/gliner_engine.h"

namespace nuvrel {

// Told (done, total) windows after each batch of model runs; answers false to
// stop running the model.
using DetectProgress = std::function<bool(size_t done, size_t total)>;

struct DetectOptions {
  std::vector<CategoryKey> categories;
  std::vector<std::string> terms;
  DetectProgress progress;  // may be empty
};

Result<std::vector<Entity>> detect_entities(const GlinerEngine& engine, std::string_view text,
                                            const DetectOptions& options);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DETECTION_H_
