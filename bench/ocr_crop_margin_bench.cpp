// Reads page pictures with the recognition crops grown by several margins,
// detecting each page once, and prints one JSON object a line per page and
// margin: {"page", "fraction", "less", "box_height", "text"}, the box height
// being the median of the page's detection boxes and the text laid out as
// an image document's (each line followed by a line feed).
// bench/ocr_crop_margin.py scores the texts against the pictures' truth.
//
//   ocr_crop_margin_bench MODEL_DIR F[-P][,F[-P]...] PAGE...
//
// Each crop grows above and below by F times its detection box's height
// less P pixels, e.g. "0,0.1,0.25-3".
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ocr_pages.h"
#include "core/base/raster_resize.h"
#include "core/model/ocr_engine.h"
#include "core/ocr/ocr_stages.h"
#include "platform/cpu_count.h"

namespace {

using namespace nuvrel;

std::vector<ocr::CropMargin> parse_margins(const std::string& list) {
  std::vector<ocr::CropMargin> margins;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t minus = item.find('-');
    ocr::CropMargin m;
    m.fraction = std::stof(item.substr(0, minus));
    if (minus != std::string::npos) m.less = std::stof(item.substr(minus + 1));
    margins.push_back(m);
  }
  return margins;
}

std::string read_with_margin(const OcrEngine& engine, const RgbRaster& raster,
                             const std::vector<ocr::TextBox>& boxes, ocr::CropMargin margin) {
  std::vector<std::optional<OcrLine>> lines(boxes.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < boxes.size();) {
      const ocr::TextBox area = ocr::crop_area(boxes[i], raster.height, margin);
      const auto crop = ocr::crop_box(raster, area);
      if (!crop) continue;
      std::vector<Tensor> input;
      input.push_back(ocr::recognizer_input(
          resize_triangle(*crop, ocr::recognition_width(crop->width, crop->height), ocr::kRecognitionHeight)));
      auto scores = engine.rec.run(input);
      if (!scores || scores->empty()) {
        std::fprintf(stderr, "recognition failed\n");
        std::exit(1);
      }
      auto line = ocr::decode_line(scores->front(), engine.charset, boxes[i]);
      if (line && *line) lines[i] = std::move(**line);
    }
  };
  std::vector<std::jthread> threads;
  for (size_t t = 1; t < platform::available_cpu_count(); ++t) threads.emplace_back(work);
  work();
  threads.clear();
  std::vector<OcrLine> kept;
  for (auto& line : lines) {
    if (line) kept.push_back(std::move(*line));
  }
  ocr::sort_reading_order(kept);
  std::string text;
  for (const OcrLine& line : kept) text += line.text + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MODEL_DIR F[-P][,...] PAGE...\n", argv[0]);
    return 2;
  }
  const std::vector<ocr::CropMargin> margins = parse_margins(argv[2]);
  return bench::for_each_page(argv[1], 3, argc, argv,
                              [&margins](const OcrEngine& engine, const char* page, const RgbRaster& raster,
                                         const std::vector<ocr::TextBox>& boxes) {
                                std::vector<float> heights;
                                for (const ocr::TextBox& b : boxes) heights.push_back(b.y1 - b.y0);
                                std::sort(heights.begin(), heights.end());
                                const float median_height = heights.empty() ? 0 : heights[heights.size() / 2];
                                for (const ocr::CropMargin& m : margins) {
                                  std::cout << nlohmann::json{{"page", page},
                                                              {"fraction", m.fraction},
                                                              {"less", m.less},
                                                              {"box_height", median_height},
                                                              {"text", read_with_margin(engine, raster, boxes, m)}}
                                                   .dump()
                                            << std::endl;
                                }
                              });
}
