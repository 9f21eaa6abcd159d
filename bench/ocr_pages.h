// The loop the OCR benchmarks share: the engine loaded from a model folder,
// then each page picture decoded and its text boxes detected, as ocr_image
// does, before the benchmark reads them its own way.
#ifndef NUVREL_BENCH_OCR_PAGES_H_
#define NUVREL_BENCH_OCR_PAGES_H_

#include <cstdio>
#include <vector>

#include "core/image/image_codec.h"
#include "core/model/ocr_engine.h"
#include "core/ocr/ocr_stages.h"

namespace nuvrel::bench {

// Calls read(engine, page path, raster, boxes) for argv[first..argc); 0, or
// 1 after printing why a page or the engine failed.
template <typename Read>
int for_each_page(const char* models, int first, int argc, char** argv, Read read) {
  auto engine = load_ocr_engine(models);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().root_text().c_str());
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    auto raster = decode_image_file(argv[i]);
    if (!raster) {
      std::fprintf(stderr, "%s: %s\n", argv[i], raster.error().root_text().c_str());
      return 1;
    }
    auto boxes = ocr::detect_boxes(*engine, *raster);
    if (!boxes) {
      std::fprintf(stderr, "%s: %s\n", argv[i], boxes.error().root_text().c_str());
      return 1;
    }
    read(*engine, argv[i], *raster, *boxes);
  }
  return 0;
}

}  // namespace nuvrel::bench

#endif  // NUVREL_BENCH_OCR_PAGES_H_
