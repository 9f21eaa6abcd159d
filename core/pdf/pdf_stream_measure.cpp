#include "core/pdf/pdf_stream_measure.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace nuvrel {
namespace {

// Counts the bytes piped into it, stops the decoding by throwing once they
// pass the limit, and hands them on to an optional scanner.
class CountingSink : public Pipeline {
 public:
  struct Full : std::exception {};

  CountingSink(size_t limit, InlineImageScanner* scanner)
      : Pipeline("inflate limit", nullptr), limit_(limit), scanner_(scanner) {}

  void write(unsigned char const* data, size_t len) override {
    tally(len);
    if (scanner_ != nullptr) scanner_->feed(std::string_view(reinterpret_cast<const char*>(data), len));
  }
  void finish() override {}

  // Counts bytes, read or known without reading them.
  void tally(size_t len) {
    count_ += len;
    if (count_ > limit_) {
      over_ = true;
      throw Full();
    }
  }

  size_t count() const { return count_; }
  bool over() const { return over_; }

 private:
  size_t limit_;
  InlineImageScanner* scanner_;
  size_t count_ = 0;
  bool over_ = false;
};

std::string mib(size_t bytes) { return fmt::format("{} bytes ({} MiB)", bytes, bytes >> 20); }

std::string too_large(const QPDFObjectHandle& stream, size_t limit) {
  return fmt::format("stream {} inflates to more than {}, the limit for one stream", pdf_reference(stream), mib(limit));
}

std::vector<std::string> filters_of(QPDFObjectHandle dict) {
  std::vector<std::string> names;
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isName()) names.push_back(filter.getName());
  if (filter.isArray()) {
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
      QPDFObjectHandle item = filter.getArrayItem(i);
      names.push_back(item.isName() ? item.getName() : "(not a name)");
    }
  }
  return names;
}

bool is_image_format(const std::string& filter) {
  return filter == "/DCTDecode" || filter == "/DCT" || filter == "/JPXDecode" || filter == "/JBIG2Decode" ||
         filter == "/CCITTFaxDecode" || filter == "/CCF";
}
bool is_flate(const std::string& filter) { return filter == "/FlateDecode" || filter == "/Fl"; }
// Text encodings of binary data: they shrink what they decode.
bool is_text_encoding(const std::string& filter) {
  return filter == "/ASCII85Decode" || filter == "/A85" || filter == "/ASCIIHexDecode" || filter == "/AHx";
}

std::string joined(const std::vector<std::string>& filters) {
  std::string out;
  for (const std::string& f : filters) out += (out.empty() ? "" : " ") + f;
  return out;
}

}  // namespace

std::vector<QPDFObjectHandle> pdf_streams_in(QPDFObjectHandle object) {
  std::vector<QPDFObjectHandle> out;
  if (object.isStream()) out.push_back(object);
  if (object.isArray()) {
    for (int i = 0; i < object.getArrayNItems(); ++i) {
      if (QPDFObjectHandle item = object.getArrayItem(i); item.isStream()) out.push_back(item);
    }
  }
  return out;
}

std::string pdf_reference(const QPDFObjectHandle& object) {
  return object.isIndirect() ? object.getObjGen().unparse(' ') + " R" : "a direct object";
}

std::expected<size_t, std::string> measure_pdf_content(QPDFObjectHandle stream, size_t limit,
                                                       InlineImageScanner& scanner) {
  CountingSink sink(limit, &scanner);
  bool attempted = false;
  bool decoded = false;
  try {
    // Run length is what qpdf calls specialized; it decodes every filter a
    // reader applies to content at that level.
    decoded = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
  } catch (const std::exception&) {
    decoded = false;
  }
  if (sink.over()) return std::unexpected(too_large(stream, limit));
  if (!attempted || !decoded) {
    const std::vector<std::string> filters = filters_of(stream.getDict());
    return std::unexpected(fmt::format("content stream {} cannot be decoded{}", pdf_reference(stream),
                                       filters.empty() ? "" : " (filters " + joined(filters) + ")"));
  }
  return sink.count();
}

std::expected<size_t, std::string> measure_pdf_picture(QPDFObjectHandle stream, size_t limit) {
  QPDFObjectHandle dict = stream.getDict();
  const std::vector<std::string> filters = filters_of(dict);
  CountingSink sink(limit, nullptr);
  try {
    if (filters.empty() || !is_image_format(filters.back())) {
      stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false);
    } else {
      const std::vector<std::string> before(filters.begin(), filters.end() - 1);
      if (std::all_of(before.begin(), before.end(), is_flate)) {
        // qpdf decodes no chain that ends in an image format short of
        // decoding the image too: the inflation before it is done here.
        std::vector<std::unique_ptr<Pl_Flate>> chain;
        Pipeline* next = &sink;
        for (size_t i = 0; i < before.size(); ++i) {
          chain.push_back(std::make_unique<Pl_Flate>("inflate", next, Pl_Flate::a_inflate));
          next = chain.back().get();
        }
        stream.pipeStreamData(next, nullptr, 0, qpdf_dl_none, true, false);
      } else if (std::all_of(before.begin(), before.end(), is_text_encoding)) {
        // What these decode to is smaller than the data itself, which is
        // not read: a scan's pictures are most of its file.
        QPDFObjectHandle length = dict.getKey("/Length");
        sink.tally(length.isInteger() ? static_cast<size_t>(std::max<long long>(length.getIntValue(), 0)) : 0);
      } else {
        return std::unexpected(fmt::format("picture {} has filters the check cannot follow ({})",
                                           pdf_reference(stream), joined(filters)));
      }
    }
  } catch (const std::exception&) {
    // Data that does not decode only loses the picture.
  }
  if (sink.over()) return std::unexpected(too_large(stream, limit));
  size_t bytes = sink.count();
  if (dict.getKey("/Subtype").isNameAndEquals("/Image")) bytes = std::max(bytes, declared_picture_bytes(dict));
  return bytes;
}

size_t declared_picture_bytes(QPDFObjectHandle dict) {
  auto number = [&dict](const char* key, double otherwise) -> double {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isNumber() ? std::max(0.0, value.getNumericValue()) : otherwise;
  };
  const bool mask = dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue();
  double components = 3;
  if (QPDFObjectHandle space = dict.getKey("/ColorSpace"); space.isName()) {
    const std::string name = space.getName();
    components = name == "/DeviceGray" ? 1 : name == "/DeviceCMYK" ? 4 : 3;
  } else if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName() &&
             space.getArrayItem(0).getName() == "/Indexed") {
    components = 1;
  } else if (!space.isArray()) {
    // JPEG 2000 pictures may leave the colour space to their data: up to
    // four components.
    components = 4;
  }
  // Pictures that leave it out (JPEG 2000) decode to 8 bits or more.
  const double bits = mask ? 1 : std::max(1.0, number("/BitsPerComponent", 8));
  const double bytes = number("/Width", 0) * number("/Height", 0) * (mask ? 1 : components) * bits / 8;
  return bytes >= 1e18 ? size_t{1} << 60 : static_cast<size_t>(bytes);
}

}  // namespace nuvrel
