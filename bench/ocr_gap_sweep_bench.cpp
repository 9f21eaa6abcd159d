// Reads page pictures as ocr_image does (detection, the first read and the
// second of unsure lines) and prints, one JSON object a line per page, what
// the word-gap rule decides on, so that rules can be tried without reading
// again: for every line in reading order its box height, the letter
// spacing of its ink (InkColumns), the characters of its greedy path
// (spaces it read included) and the places
// where a space may be missing, each with the index of the character it
// would go before, the space's best score there and the ink gap.
// bench/ocr_gap_sweep.py applies rules to these and scores the texts.
//
//   ocr_gap_sweep_bench MODEL_DIR PAGE...
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ocr_pages.h"
#include "core/ocr/ocr_stages.h"
#include "platform/cpu_count.h"

namespace {

using namespace nuvrel;

nlohmann::json read_page(const OcrEngine& engine, const RgbRaster& raster, const std::vector<ocr::TextBox>& boxes) {
  std::vector<nlohmann::json> lines(boxes.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    ocr::RecognitionScratch scratch;
    for (size_t i; (i = next.fetch_add(1)) < boxes.size();) {
      auto reading = ocr::read_line(engine, raster, boxes[i], scratch);
      if (!reading) {
        failed = true;
        continue;
      }
      if (!reading->line) continue;
      nlohmann::json chars = nlohmann::json::array(), gaps = nlohmann::json::array();
      for (const ocr::PathChar& c : reading->path.chars) chars.push_back(std::string(c.text));
      for (const ocr::GapCandidate& g : reading->path.gaps) gaps.push_back({g.before, g.space_score, g.ink_gap});
      lines[i] = {{"h", boxes[i].y1 - boxes[i].y0},
                  {"letter_gap", reading->path.letter_gap},
                  {"chars", chars},
                  {"gaps", gaps}};
    }
  };
  std::vector<std::jthread> threads;
  for (size_t t = 1; t < platform::available_cpu_count(); ++t) threads.emplace_back(work);
  work();
  threads.clear();
  if (failed) {
    std::fprintf(stderr, "recognition failed\n");
    std::exit(1);
  }
  // Reading order as ocr_image gives it: the lines sorted with their
  // indices for text.
  std::vector<OcrLine> order;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (!lines[i].is_null()) order.push_back(OcrLine{std::to_string(i), {}, boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1});
  }
  ocr::sort_reading_order(order);
  nlohmann::json out = nlohmann::json::array();
  for (const OcrLine& l : order) out.push_back(std::move(lines[std::stoul(l.text)]));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODEL_DIR PAGE...\n", argv[0]);
    return 2;
  }
  return bench::for_each_page(argv[1], 2, argc, argv,
                              [](const OcrEngine& engine, const char* page, const RgbRaster& raster,
                                 const std::vector<ocr::TextBox>& boxes) {
                                std::cout << nlohmann::json{{"page", page}, {"lines", read_page(engine, raster, boxes)}}.dump()
                                          << std::endl;
                              });
}
