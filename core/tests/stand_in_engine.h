// The development stand-in span model of the model folder made by the set-up
// (tools/make_span_model.py says how its logits follow from its input),
// loaded once per test program.
#ifndef NUVREL_CORE_TESTS_STAND_IN_ENGINE_H_
#define NUVREL_CORE_TESTS_STAND_IN_ENGINE_H_

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/model/gliner_engine.h"

namespace nuvrel::stand_in {

inline const std::filesystem::path kModelFolder = std::filesystem::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel";

// The probability the engine reports for a logit.
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

inline const GlinerEngine& engine() {
  static const GlinerEngine* engine = [] {
    auto loaded = load_gliner_engine(kModelFolder);
    if (!loaded) {
      ADD_FAILURE() << "the stand-in span model does not load: " << error_text(loaded.error());
      std::abort();
    }
    return new GlinerEngine(std::move(*loaded));  // kept for the whole test program
  }();
  return *engine;
}

}  // namespace nuvrel::stand_in

#endif  // NUVREL_CORE_TESTS_STAND_IN_ENGINE_H_
