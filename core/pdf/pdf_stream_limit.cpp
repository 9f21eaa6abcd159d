#include "core/pdf/pdf_stream_limit.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/pdf/pdf_inline_images.h"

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
    count_ += len;
    if (count_ > limit_) {
      over_ = true;
      throw Full();
    }
    if (scanner_ != nullptr) scanner_->feed(std::string_view(reinterpret_cast<const char*>(data), len));
  }
  void finish() override {}

  size_t count() const { return count_; }
  bool over() const { return over_; }

 private:
  size_t limit_;
  InlineImageScanner* scanner_;
  size_t count_ = 0;
  bool over_ = false;
};

std::string reference(const QPDFObjectHandle& object) { return object.getObjGen().unparse(' ') + " R"; }

// The size a picture's dictionary declares once decoded, for pictures whose
// data is in an image format (a JPEG) and so not inflated here.
size_t declared_picture_bytes(QPDFObjectHandle dict) {
  auto number = [&dict](const char* key) -> double {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isNumber() ? std::max(0.0, value.getNumericValue()) : 0.0;
  };
  const bool mask = dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue();
  double components = 3;
  if (QPDFObjectHandle space = dict.getKey("/ColorSpace"); space.isName()) {
    const std::string name = space.getName();
    components = name == "/DeviceGray" ? 1 : name == "/DeviceCMYK" ? 4 : 3;
  } else if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName() &&
             space.getArrayItem(0).getName() == "/Indexed") {
    components = 1;
  }
  const double bits = mask ? 1 : std::max(1.0, number("/BitsPerComponent"));
  const double bytes = number("/Width") * number("/Height") * (mask ? 1 : components) * bits / 8;
  return bytes >= 1e18 ? size_t{1} << 60 : static_cast<size_t>(bytes);
}

bool is_content(QPDFObjectHandle stream) {
  QPDFObjectHandle dict = stream.getDict();
  return dict.getKey("/Subtype").isNameAndEquals("/Form") || dict.getKey("/PatternType").isInteger();
}

// What one stream decodes to: its inflated bytes (a picture at least at its
// declared size) and, for content, the decoded size of its inline pictures.
struct StreamCost {
  size_t bytes = 0;
  size_t inline_pictures = 0;
  bool over = false;  // inflates past the stream limit
};

StreamCost measure(QPDFObjectHandle stream, size_t limit, bool content) {
  InlineImageScanner scanner;
  CountingSink sink(limit, content ? &scanner : nullptr);
  try {
    // Only the general filters (Flate, LZW, run length, ASCII): they are
    // what a bomb is made of, while pictures in image formats are sized
    // by their own headers.
    stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_generalized, true, false);
  } catch (const std::exception&) {
    // A stream that cannot be decoded is the renderer's to report.
  }
  StreamCost cost{sink.count(), scanner.decoded_bytes(), sink.over()};
  if (stream.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
    cost.bytes = std::max(cost.bytes, declared_picture_bytes(stream.getDict()));
  }
  return cost;
}

// Every stream a page draws from: its contents, and whatever its
// dictionary and resources (inherited ones included) lead to, other pages
// and the page tree excepted.
std::vector<QPDFObjectHandle> streams_of_page(QPDFPageObjectHelper page) {
  std::vector<QPDFObjectHandle> found;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending = {page.getObjectHandle(), page.getAttribute("/Resources", false)};
  while (!pending.empty()) {
    QPDFObjectHandle object = pending.back();
    pending.pop_back();
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
    if (object.isStream()) {
      found.push_back(object);
      object = object.getDict();
    }
    if (object.isArray()) {
      for (int i = 0; i < object.getArrayNItems(); ++i) pending.push_back(object.getArrayItem(i));
    } else if (object.isDictionary()) {
      const bool start = object.getObjGen() == page.getObjectHandle().getObjGen();
      QPDFObjectHandle type = object.getKey("/Type");
      if (!start && (type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages"))) continue;
      for (const std::string& key : object.getKeys()) {
        if (key != "/Parent") pending.push_back(object.getKey(key));
      }
    }
  }
  return found;
}

std::string mib(size_t bytes) { return fmt::format("{} bytes ({} MiB)", bytes, bytes >> 20); }

}  // namespace

std::optional<std::string> find_pdf_inflation_excess(const std::filesystem::path& path,
                                                     const PdfInflateLimits& limits) {
  QPDF pdf;
  std::vector<QPDFObjectHandle> objects;
  std::vector<QPDFPageObjectHelper> pages;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    objects = pdf.getAllObjects();
    pages = QPDFPageDocumentHelper(pdf).getAllPages();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  try {
    // Page contents are content whatever their dictionaries say.
    std::set<QPDFObjGen> contents;
    for (QPDFPageObjectHelper& page : pages) {
      for (QPDFObjectHandle& stream : page.getPageContents()) contents.insert(stream.getObjGen());
    }
    std::map<QPDFObjGen, StreamCost> costs;
    size_t total = 0;
    for (QPDFObjectHandle& object : objects) {
      if (!object.isStream()) continue;
      const StreamCost cost =
          measure(object, limits.stream, contents.contains(object.getObjGen()) || is_content(object));
      if (cost.over) {
        return fmt::format("stream {} inflates to more than {}, the limit for one stream", reference(object),
                           mib(limits.stream));
      }
      total += cost.bytes + cost.inline_pictures;
      if (total > limits.document) {
        return fmt::format("its streams inflate to more than {} together, the limit for one document",
                           mib(limits.document));
      }
      costs.emplace(object.getObjGen(), cost);
    }
    for (size_t index = 0; index < pages.size(); ++index) {
      size_t drawn = 0;
      for (QPDFObjectHandle& stream : streams_of_page(pages[index])) {
        const auto cost = costs.find(stream.getObjGen());
        if (cost != costs.end()) drawn += cost->second.bytes + cost->second.inline_pictures;
      }
      if (drawn > limits.page) {
        return fmt::format(
            "page {} (of {}) inflates to more than {} across its streams and pictures, the limit for one page",
            index + 1, pages.size(), mib(limits.page));
      }
    }
  } catch (const std::exception&) {
    // A structure the object-model reader trips over is the renderer's to
    // report.
  }
  return std::nullopt;
}

}  // namespace nuvrel
