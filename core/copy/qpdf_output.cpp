#include "core/copy/qpdf_output.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <optional>
#include <string>

namespace nuvrel {
namespace {

// qpdf's output, gathered into blocks and appended to the file. The first
// failure is kept and the rest of the output dropped: qpdf may finish its
// pipelines from destructors, where an exception would end the program.
class AtomicFilePipeline final : public Pipeline {
 public:
  explicit AtomicFilePipeline(AtomicFile& file) : Pipeline("redacted copy", nullptr), file_(file) {}

  void write(unsigned char const* data, size_t len) override {
    buffer_.append(reinterpret_cast<const char*>(data), len);
    if (buffer_.size() >= kBlock) flush();
  }
  void finish() override { flush(); }

  const std::optional<CoreError>& failure() const { return failure_; }

 private:
  static constexpr size_t kBlock = size_t{1} << 16;

  void flush() {
    if (!buffer_.empty() && !failure_) {
      if (auto written = file_.write(buffer_); !written) failure_ = std::move(written.error());
    }
    buffer_.clear();
  }

  AtomicFile& file_;
  std::string buffer_;
  std::optional<CoreError> failure_;
};

}  // namespace

Result<void> write_qpdf(QPDF& pdf, AtomicFile& file, const std::function<void(QPDFWriter&)>& configure) {
  AtomicFilePipeline output(file);
  try {
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    configure(writer);
    writer.write();
    output.finish();  // in case qpdf left the last block unflushed
  } catch (const std::exception& e) {
    return std::unexpected(error_from_cause("qpdf", e.what()));
  }
  if (output.failure()) return std::unexpected(*output.failure());
  return {};
}

}  // namespace nuvrel
