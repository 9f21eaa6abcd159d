// write_redacted_copy with any spans over a fixed small document of each kind.
// The first byte picks the document, the second the resolution; the rest are
// spans. Whatever the spans, the copy is either written whole or refused
// with nothing left at the destination.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/copy/redacted_copy.h"
#include "core/document.h"
#include "core/model/ocr_engine.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fuzz = nuvrel::fuzz;

constexpr const char* kDocuments[] = {"sample.txt", "sample.pdf", "sample.docx", "sample.png", "sample.jpg"};
constexpr float kResolutions[] = {72.0f, 100.0f, 150.0f};

const std::vector<nuvrel::Document>& documents() {
  static const std::vector<nuvrel::Document> loaded = [] {
    auto ocr = nuvrel::load_ocr_engine(fuzz::kDevModels);
    if (!ocr) fuzz::fail("loading the development OCR engine: " + ocr.error().text());
    std::vector<nuvrel::Document> out;
    for (const char* name : kDocuments) {
      auto document = nuvrel::load_document(fuzz::kFixtures / name, &*ocr);
      if (!document) fuzz::fail(fmt::format("opening {}: {}", name, document.error().text()));
      out.push_back(std::move(*document));
    }
    return out;
  }();
  return loaded;
}

// Mostly offsets in and just past the text; now and then one far outside.
uint64_t offset(fuzz::InputReader& input, size_t text_size) {
  const uint64_t raw = input.take(2);
  if (raw == 0xFFFF) return UINT64_MAX;
  if (raw >= 0xFFF0) return uint64_t{1} << (raw - 0xFFF0 + 32);
  return raw % (text_size + 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const size_t which = input.take(1) % std::size(kDocuments);
  const nuvrel::Document& document = documents()[which];
  nuvrel::CopyOptions options;
  options.dpi = kResolutions[input.take(1) % std::size(kResolutions)];
  std::vector<nuvrel::Span> spans;
  while (input.left() >= 4 && spans.size() < 64) {
    const uint64_t start = offset(input, document.text.size());
    const uint64_t end = offset(input, document.text.size());
    spans.push_back(nuvrel::Span{start, end});
  }
  const std::filesystem::path destination =
      fuzz::scratch() / ("copy" + document.path.extension().native());
  std::error_code ec;
  std::filesystem::remove(destination, ec);
  auto result = nuvrel::write_redacted_copy(document, spans, destination, options);
  const bool written = std::filesystem::exists(destination, ec);
  if (result && !written) fuzz::fail("the copy was reported written but is not there");
  if (!result && written) fuzz::fail("a refused copy left a file: " + result.error().text());
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratch())) {
    if (entry.path() != destination) fuzz::fail("a stray file was left: " + entry.path().native());
  }
  std::filesystem::remove(destination, ec);
  return 0;
}
