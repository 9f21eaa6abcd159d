// The engines each front end keeps once loaded; owned by one thread.
#ifndef NUVREL_CORE_MODEL_ENGINES_H_
#define NUVREL_CORE_MODEL_ENGINES_H_

#include <optional>

#include "core/model/gliner_engine.h"
#include "core/model/ocr_engine.h"

namespace nuvrel {

struct Engines {
  GlinerEngine gliner;
  std::optional<OcrEngine> ocr;  // present when both OCR files were found and loaded
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_MODEL_ENGINES_H_
