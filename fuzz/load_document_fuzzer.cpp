// load_document over an input written as a file of one kind (FUZZ_EXTENSION),
// with the development OCR engine for pictures. PDF pages are read without
// it: reading a whole page by OCR in this build takes seconds, which would
// leave the PDF reader itself all but unfuzzed; the pictures' target covers
// the OCR pipeline.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/document.h"
#include "core/model/ocr_engine.h"
#include "core/page_geometry.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fuzz = nuvrel::fuzz;

const nuvrel::OcrEngine* ocr_engine() {
  static const std::optional<nuvrel::OcrEngine> engine = [] {
    auto loaded = nuvrel::load_ocr_engine(fuzz::kDevModels);
    if (!loaded) fuzz::fail("loading the development OCR engine: " + loaded.error().text());
    return std::optional<nuvrel::OcrEngine>(std::move(*loaded));
  }();
  return &*engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::write_scratch_file(std::string("input.") + FUZZ_EXTENSION, fuzz::as_text(data, size));
  const std::string_view extension = FUZZ_EXTENSION;
  const bool picture = extension == "png" || extension == "jpg";
  auto document = nuvrel::load_document(path, picture ? ocr_engine() : nullptr);
  if (document) {
    // What was read must be usable: the boxes of its whole text, and of its
    // first and last bytes, can be drawn.
    const size_t length = document->text.size();
    (void)nuvrel::span_rects(*document, 0, length);
    if (length > 1) {
      (void)nuvrel::span_rects(*document, 0, 1);
      (void)nuvrel::span_rects(*document, length - 1, length);
    }
  }
  return 0;
}
