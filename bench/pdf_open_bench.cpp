// Opens PDF files as both programs do and prints, for each, how long the
// check of what its pages draw took, how long opening it took in all (the
// check included), its pages and text, or why it was refused. Run it under
// /usr/bin/time -v for the peak memory of one file.
//
//     build/bench/pdf_open_bench FILE...
#include <chrono>
#include <cstdio>
#include <variant>

#include "core/document.h"
#include "core/pdf/pdf_stream_limit.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
  std::printf("%-40s %8s %8s %7s %10s  %s\n", "file", "check s", "open s", "pages", "text bytes", "refusal");
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    const auto started = Clock::now();
    const auto checked = nuvrel::check_pdf_drawing_cost(path);
    const double check = seconds(started);
    const auto opening = Clock::now();
    auto document = nuvrel::load_document(path, nullptr);
    const double open = seconds(opening);
    const auto* pdf = document ? std::get_if<nuvrel::PdfContent>(&document->layout) : nullptr;
    std::printf("%-40s %8.3f %8.3f %7zu %10zu  %s\n", path.filename().c_str(), check, open,
                pdf != nullptr ? pdf->pages.size() : 0, document ? document->text.size() : 0,
                document ? "" : nuvrel::error_text(document.error()).c_str());
    (void)checked;
  }
  return 0;
}
