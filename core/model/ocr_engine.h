// The optional OCR engine: PP-OCR text detection and recognition sessions and
// the recognition model's character list.
#ifndef NUVREL_CORE_MODEL_OCR_ENGINE_H_
#define NUVREL_CORE_MODEL_OCR_ENGINE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/core_error.h"
#include "core/model/onnx_runtime.h"

namespace nuvrel {

struct OcrEngine {
  OnnxSession det;
  OnnxSession rec;
  std::vector<std::string> charset;
};

// True when both OCR model files are regular files in `folder`.
bool ocr_models_present(const std::filesystem::path& folder);

Result<OcrEngine> load_ocr_engine(const std::filesystem::path& folder);

}  // namespace nuvrel

#endif  // NUVREL_CORE_MODEL_OCR_ENGINE_H_
