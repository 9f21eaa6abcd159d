#include "core/pdf_stream_limit.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <exception>

namespace nuvrel {
namespace {

// Counts the bytes piped into it and stops the decoding by throwing once
// they pass the limit.
class CountingSink : public Pipeline {
 public:
  struct Full : std::exception {};

  explicit CountingSink(size_t limit) : Pipeline("inflate limit", nullptr), limit_(limit) {}

  void write(unsigned char const*, size_t len) override {
    count_ += len;
    if (count_ > limit_) {
      over_ = true;
      throw Full();
    }
  }
  void finish() override {}

  bool over() const { return over_; }

 private:
  size_t limit_;
  size_t count_ = 0;
  bool over_ = false;
};

}  // namespace

std::optional<std::string> find_oversized_pdf_stream(const std::filesystem::path& path, size_t limit) {
  QPDF pdf;
  std::vector<QPDFObjectHandle> objects;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    objects = pdf.getAllObjects();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (QPDFObjectHandle& object : objects) {
    if (!object.isStream()) continue;
    CountingSink sink(limit);
    try {
      // Only the general filters (Flate, LZW, run length, ASCII): they are
      // what a bomb is made of, while pictures in image formats are sized
      // by their own headers.
      object.pipeStreamData(&sink, nullptr, 0, qpdf_dl_generalized, true, false);
    } catch (const std::exception&) {
      // A stream that cannot be decoded is the renderer's to report.
    }
    if (sink.over()) return object.getObjGen().unparse(' ') + " R";
  }
  return std::nullopt;
}

}  // namespace nuvrel
