// The detection entry: model spans, validated rules and always-redact terms,
// merged into one ordered list.
#ifndef NUVREL_CORE_DETECT_DETECTION_H_
#define NUVREL_CORE_DETECT_DETECTION_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/core_error.h"
#include "core/detect/entity.h"
#include "core/model/gliner_engine.h"

namespace nuvrel {

// Told (done, total) windows after each batch of model runs; answers false to
// stop running the model.
using DetectProgress = std::function<bool(size_t done, size_t total)>;

struct DetectOptions {
  std::vector<CategoryKey> categories;
  std::vector<std::string> terms;
  DetectProgress progress;  // may be empty
};

// Windows over `text` by its words alone: byte ranges of runs of at most 300
// words (words being the runs of characters between Unicode white space),
// each starting 270 words after the one before, so that neighbours share 30
// words.
std::vector<std::pair<size_t, size_t>> detection_windows(std::string_view text);

// The windows detection gives the model: as above, and besides each one a
// single model input, its words' tokens within what the prompt of `labels`
// leaves of the model's tokens. A window that would take more ends earlier
// and overlaps its successor by a tenth of its words; a white-space word too
// long for one input is cut into the model's words, and a model word too
// long into pieces, so that every character still lies in some window.
Result<std::vector<std::pair<size_t, size_t>>> model_windows(const GlinerEngine& engine, std::string_view text,
                                                             const std::vector<std::string>& labels);

// Sorts `found` stably by start, and by falling end for equal starts, then
// folds each entity that overlaps the last kept entity of its category into
// that one (widening it, taking the higher confidence, and a rule's source and
// label over the model's). Entities of different categories are all kept.
std::vector<Entity> merge_entities(std::vector<Entity> found, std::string_view text);

// Finds entities by the rules of the wanted categories, by the always-redact
// terms and by the model over the windows of the text, and merges them into
// one list ordered by start: an entity that overlaps the last kept entity of
// its own category is folded into that one.
Result<std::vector<Entity>> detect_entities(const GlinerEngine& engine, std::string_view text,
                                            const DetectOptions& options);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DETECT_DETECTION_H_
