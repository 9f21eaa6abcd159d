// Reads page pictures the way an image document is opened (decoding and OCR
// with the engine as the programs load it), and scanned PDF files the way a
// PDF is opened (each page without text drawn and read by OCR), and prints, one JSON object a
// line, each page's text, wall and CPU seconds, then the model load time, the peak
// resident memory of the process and its thread count. bench/ocr_vs_tesseract.py
// runs it beside tesseract on the same pages and prints the comparison.
//
//   ocr_bench MODEL_DIR FILE...   (pictures, or .pdf files)
//
// The engine sizes its threads by the processors the process may use, so
// `taskset` sets how many it gets.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/image/image_document.h"
#include "core/model/ocr_engine.h"
#include "core/pdf/pdf_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the whole process (all threads), which a busy machine
// stretches far less than wall time.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODEL_DIR PAGE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path models = argv[1];
  const auto load_start = Clock::now();
  auto engine = nuvrel::load_ocr_engine(models);
  if (!engine) {
    std::fprintf(stderr, "%s: %s\n", nuvrel::error_text(engine.error()).c_str(), engine.error().root_text().c_str());
    return 1;
  }
  const double load_seconds = seconds_since(load_start);
  for (int i = 2; i < argc; ++i) {
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    const std::filesystem::path path = argv[i];
    auto text = [&]() -> nuvrel::Result<std::string> {
      if (path.extension() == ".pdf") {
        auto pdf = nuvrel::open_pdf(path, &*engine);
        if (!pdf) return std::unexpected(std::move(pdf.error()));
        return std::move(pdf->text);
      }
      auto content = nuvrel::open_image_document(path, *engine);
      if (!content) return std::unexpected(std::move(content.error()));
      return std::move(content->text);
    }();
    const double seconds = seconds_since(start);
    const double cpu = cpu_seconds() - cpu_start;
    if (!text) {
      std::fprintf(stderr, "%s: %s\n", argv[i], text.error().root_text().c_str());
      return 1;
    }
    std::cout << nlohmann::json{{"page", argv[i]}, {"seconds", seconds}, {"cpu_seconds", cpu}, {"text", *text}}.dump() << "\n";
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cout << nlohmann::json{{"load_seconds", load_seconds},
                              {"peak_rss_kib", usage.ru_maxrss},
                              {"threads", thread_count()}}
                   .dump()
            << "\n";
  return 0;
}
