// Opens documents as both programs do and prints, for each, how long
// opening it took, its pages and text, or why it was refused; with --check,
// how long the check of what a PDF's pages draw takes on its own instead.
// Run it under /usr/bin/time -v for the peak memory of one file.
//
//     build/bench/open_bench [--check] FILE...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <variant>

#include "core/document.h"
#include "core/pdf/pdf_stream_limit.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  std::printf("%-40s %9s %7s %10s  %s\n", "file", check ? "check s" : "open s", "pages", "text bytes", "refusal");
  for (int i = check ? 2 : 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    const auto started = Clock::now();
    if (check) {
      const auto checked = nuvrel::check_pdf_drawing_cost(path);
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      std::printf("%-40s %9.3f %7zu %10s  %s\n", path.filename().c_str(), seconds, checked ? *checked : 0, "-",
                  checked ? "" : checked.error().reason.c_str());
      continue;
    }
    auto document = nuvrel::load_document(path, nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const auto* pdf = document ? std::get_if<nuvrel::PdfContent>(&document->layout) : nullptr;
    std::printf("%-40s %9.3f %7zu %10zu  %s\n", path.filename().c_str(), seconds, pdf != nullptr ? pdf->pages.size() : 0,
                document ? document->text.size() : 0, document ? "" : nuvrel::error_text(document.error()).c_str());
  }
  return 0;
}
