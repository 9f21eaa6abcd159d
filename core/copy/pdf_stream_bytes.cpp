#include "core/copy/pdf_stream_bytes.h"

#include <qpdf/Pipeline.hh>

#include <exception>

namespace nuvrel {
namespace {

// Keeps what it is given up to a limit, and drops the rest while noting
// that there was more: qpdf goes on writing after a pipeline's error.
class BoundedString : public Pipeline {
 public:
  BoundedString(std::string& out, size_t limit) : Pipeline("bounded string", nullptr), out_(out), limit_(limit) {}

  void write(unsigned char const* data, size_t length) override {
    if (over_ || length > limit_ - out_.size()) {
      over_ = true;
      return;
    }
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}
  bool over() const { return over_; }

 private:
  std::string& out_;
  size_t limit_;
  bool over_ = false;
};

}  // namespace

Result<std::string> pdf_stream_bytes(QPDFObjectHandle stream, size_t limit) {
  std::string data;
  BoundedString out(data, limit);
  bool attempted = false;
  bool read = false;
  try {
    read = stream.pipeStreamData(&out, &attempted, 0, qpdf_dl_specialized, true, false);
  } catch (const std::exception& e) {
    return fail("stream {}: {}", stream.getObjGen().unparse(' '), e.what());
  }
  if (out.over()) return fail("stream {} decodes to more than {} bytes", stream.getObjGen().unparse(' '), limit);
  if (!read) return fail("stream {} cannot be decoded", stream.getObjGen().unparse(' '));
  return data;
}

}  // namespace nuvrel
