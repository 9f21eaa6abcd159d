#include "core/pdf/pdf_stream_limit.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/pdf/pdf_inline_images.h"
#include "core/pdf/pdf_page_tree.h"
#include "core/pdf/pdf_stream_measure.h"

namespace nuvrel {
namespace {

// Counts saturate here, far above any limit.
constexpr size_t kSaturated = size_t{1} << 60;
// Distinct resource names one content may use; no real content comes near.
// Only names that a resources dictionary holds cost anything, but they are
// counted before they are looked up, and a hostile stream could name
// millions.
constexpr size_t kMaxNamesPerContent = size_t{1} << 16;

// What a reader holds for what it parses, beyond the bytes themselves, as
// measured with the renderer: each object an operator makes (a path, a
// text run, a state), each character a string shows (with its place on the
// page, and its box and text once read), each use of a form (an object of
// its own with the form's content parsed again).
constexpr size_t kBytesPerOperator = 64;
constexpr size_t kBytesPerShownByte = 128;
constexpr size_t kBytesPerFormUse = 4096;

size_t add(size_t a, size_t b) { return std::min(a, kSaturated) + std::min(b, kSaturated) >= kSaturated ? kSaturated : a + b; }
size_t times(size_t a, size_t n) { return n != 0 && a > kSaturated / n ? kSaturated : std::min(a * n, kSaturated); }

template <typename T>
using Checked = std::expected<T, std::string>;

// What drawing something decodes: content parsed (at every use) and
// pictures decoded (once: the renderer keeps a decoded picture for the
// page).
struct Cost {
  size_t parsed = 0;
  size_t pictures = 0;
  void add_use(const Cost& other, size_t uses) {
    parsed = add(parsed, times(other.parsed, uses));
    pictures = add(pictures, other.pictures);
  }
  size_t total() const { return add(parsed, pictures); }
};

// Resources a content draws from, and what they are known by (the same
// form under other resources costs something else).
struct Context {
  QPDFObjectHandle resources;
  QPDFObjGen owner;
};

// A content decoded: its size, its inline pictures' declared size, and how
// often it uses each named resource, by resource category and name.
struct Decoded {
  size_t bytes = 0;
  size_t inline_pictures = 0;
  size_t operators = 0;
  size_t string_bytes = 0;
  std::map<std::pair<std::string, std::string>, size_t> uses;
};

class DrawingCost {
 public:
  explicit DrawingCost(const PdfInflateLimits& limits) : limits_(limits) {}

  Checked<Cost> page(const PdfTreePage& page) {
    const Context context{page.resources, page.resources_owner};
    // A reader joins the content streams into one: an inline picture may
    // start in one and end in the next.
    QPDFObjectHandle page_object = page.page;
    auto decoded = decode(pdf_streams_in(page_object.getKey("/Contents")));
    if (!decoded) return std::unexpected(decoded.error());
    auto cost = content(*decoded, context, 0);
    if (!cost) return cost;
    QPDFObjectHandle annotations = page_object.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
      QPDFObjectHandle appearance = annotations.getArrayItem(i);
      if (appearance.isDictionary()) appearance = appearance.getKey("/AP");
      if (appearance.isDictionary()) appearance = appearance.getKey("/N");
      // One appearance, or one for each state of the annotation.
      std::vector<QPDFObjectHandle> shown;
      if (appearance.isStream()) shown.push_back(appearance);
      if (appearance.isDictionary()) {
        for (const std::string& key : appearance.getKeys()) {
          if (QPDFObjectHandle state = appearance.getKey(key); state.isStream()) shown.push_back(state);
        }
      }
      for (QPDFObjectHandle& stream : shown) {
        auto drawn = form(stream, context, 1);
        if (!drawn) return drawn;
        cost->add_use(*drawn, 1);
      }
    }
    return cost;
  }

 private:
  Checked<Decoded> decode(const std::vector<QPDFObjectHandle>& streams) {
    Decoded out;
    bool too_many = false;
    InlineImageScanner scanner([&out, &too_many](std::string_view op, std::string_view name) {
      auto key = std::make_pair(std::string(pdf_resource_category(op)), std::string(name));
      if (auto found = out.uses.find(key); found != out.uses.end()) {
        found->second = add(found->second, 1);
      } else if (out.uses.size() < kMaxNamesPerContent) {
        out.uses.emplace(std::move(key), 1);
      } else {
        too_many = true;
      }
    });
    for (const QPDFObjectHandle& stream : streams) {
      auto bytes = measure_pdf_content(stream, limits_.stream, scanner);
      if (!bytes) return std::unexpected(bytes.error());
      if (too_many) {
        return std::unexpected(fmt::format("content stream {} names more than {} resources",
                                           pdf_reference(stream), kMaxNamesPerContent));
      }
      out.bytes = add(out.bytes, *bytes);
      scanner.feed("\n");
    }
    out.inline_pictures = scanner.decoded_bytes();
    out.operators = scanner.operators();
    out.string_bytes = scanner.string_bytes();
    return out;
  }

  Checked<Cost> content(const Decoded& decoded, const Context& context, int depth) {
    Cost cost{add(add(decoded.bytes, decoded.inline_pictures),
                  add(times(decoded.operators, kBytesPerOperator), times(decoded.string_bytes, kBytesPerShownByte))),
              0};
    QPDFObjectHandle resources = context.resources;
    if (!resources.isDictionary()) return cost;
    for (const auto& [use, count] : decoded.uses) {
      const auto& [category, name] = use;
      QPDFObjectHandle named = resources.getKey(category);
      if (!named.isDictionary()) continue;
      QPDFObjectHandle object = named.getKey(name);
      Checked<Cost> drawn = Cost{};
      size_t uses = count;
      if (category == "/XObject" && object.isStream()) {
        QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
          drawn = picture(object);
        } else if (subtype.isNameAndEquals("/Form")) {
          drawn = form(object, context, depth + 1);
        }
      } else if (category == "/ExtGState" && object.isDictionary()) {
        // A soft mask is a form drawn whenever the state is set.
        QPDFObjectHandle mask = object.getKey("/SMask");
        if (mask.isDictionary() && mask.getKey("/G").isStream()) drawn = form(mask.getKey("/G"), context, depth + 1);
      } else if (category == "/Font" && object.isDictionary() &&
                 object.getKey("/Subtype").isNameAndEquals("/Type3")) {
        // A reader parses each glyph procedure once for the font.
        drawn = type3(object, context, depth + 1);
        uses = 1;
      } else if (category == "/Pattern" && object.isStream()) {
        drawn = form(object, context, depth + 1);  // a tiling pattern's cell
      } else if (category == "/Pattern" && object.isDictionary()) {
        drawn = shading(object.getKey("/Shading"));
      } else if (category == "/Shading") {
        drawn = shading(object);
      }
      if (!drawn) return drawn;
      cost.add_use(*drawn, uses);
    }
    return cost;
  }

  // A form (or a pattern cell, a soft mask, a glyph procedure, an
  // appearance: all drawn as content of their own).
  Checked<Cost> form(QPDFObjectHandle stream, const Context& outer, int depth) {
    if (depth > kMaxPdfFormDepth) {
      return std::unexpected(
          fmt::format("forms nest more than {} deep (at {})", kMaxPdfFormDepth, pdf_reference(stream)));
    }
    const Context context = own_context(stream.getDict(), stream, outer);
    const auto key = std::make_pair(stream.getObjGen(), context.owner);
    if (auto found = costs_.find(key); found != costs_.end()) return found->second;
    if (!drawing_.insert(stream.getObjGen()).second) {
      return std::unexpected(fmt::format("form {} draws itself", pdf_reference(stream)));
    }
    auto decoded = decoded_.find(stream.getObjGen());
    if (decoded == decoded_.end()) {
      auto fresh = decode({stream});
      if (!fresh) return std::unexpected(fresh.error());
      decoded = decoded_.emplace(stream.getObjGen(), std::move(*fresh)).first;
    }
    auto cost = content(decoded->second, context, depth);
    if (cost) cost->parsed = add(cost->parsed, kBytesPerFormUse);
    drawing_.erase(stream.getObjGen());
    if (cost) costs_.emplace(key, *cost);
    return cost;
  }

  Checked<Cost> type3(QPDFObjectHandle font, const Context& outer, int depth) {
    const Context context = own_context(font, font, outer);
    const auto key = std::make_pair(font.getObjGen(), context.owner);
    if (font.isIndirect()) {
      if (auto found = costs_.find(key); found != costs_.end()) return found->second;
    }
    Cost cost;
    QPDFObjectHandle procedures = font.getKey("/CharProcs");
    if (procedures.isDictionary()) {
      for (const std::string& glyph : procedures.getKeys()) {
        QPDFObjectHandle procedure = procedures.getKey(glyph);
        if (!procedure.isStream()) continue;
        auto drawn = form(procedure, context, depth);
        if (!drawn) return drawn;
        cost.add_use(*drawn, 1);
      }
    }
    if (font.isIndirect()) costs_.emplace(key, cost);
    return cost;
  }

  // A picture with its masks, decoded once for the file.
  Checked<Cost> picture(QPDFObjectHandle image) {
    if (auto found = data_.find(image.getObjGen()); found != data_.end()) return Cost{0, found->second};
    size_t bytes = 0;
    for (QPDFObjectHandle part : {image, image.getDict().getKey("/SMask"), image.getDict().getKey("/Mask")}) {
      if (!part.isStream()) continue;
      auto measured = measure_pdf_picture(part, limits_.stream);
      if (!measured) return std::unexpected(measured.error());
      bytes = add(bytes, *measured);
    }
    data_.emplace(image.getObjGen(), bytes);
    return Cost{0, bytes};
  }

  // A shading's data and sampled functions, decoded once for the file.
  Checked<Cost> shading(QPDFObjectHandle shading) {
    if (!shading.isDictionary() && !shading.isStream()) return Cost{};
    if (shading.isIndirect()) {
      if (auto found = data_.find(shading.getObjGen()); found != data_.end()) return Cost{0, found->second};
    }
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    std::vector<QPDFObjectHandle> parts = pdf_streams_in(dict.getKey("/Function"));
    if (shading.isStream()) parts.push_back(shading);
    size_t bytes = 0;
    for (QPDFObjectHandle& part : parts) {
      auto measured = measure_pdf_picture(part, limits_.stream);
      if (!measured) return std::unexpected(measured.error());
      bytes = add(bytes, *measured);
    }
    if (shading.isIndirect()) data_.emplace(shading.getObjGen(), bytes);
    return Cost{0, bytes};
  }

  // The resources `dict` names for itself, or else those it is drawn with.
  static Context own_context(QPDFObjectHandle dict, const QPDFObjectHandle& holder, const Context& outer) {
    QPDFObjectHandle own = dict.getKey("/Resources");
    if (!own.isDictionary()) return outer;
    return {own, own.isIndirect() ? own.getObjGen() : holder.getObjGen()};
  }

  PdfInflateLimits limits_;
  std::map<QPDFObjGen, Decoded> decoded_;
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, Cost> costs_;
  std::map<QPDFObjGen, size_t> data_;
  std::set<QPDFObjGen> drawing_;  // the forms being counted, outermost first
};

std::string mib(size_t bytes) { return fmt::format("{} bytes ({} MiB)", bytes, bytes >> 20); }

}  // namespace

std::expected<size_t, PdfRefusal> check_pdf_drawing_cost(const std::filesystem::path& path,
                                                         const PdfInflateLimits& limits) {
  QPDF pdf;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
  } catch (const std::exception& e) {
    return std::unexpected(PdfRefusal{e.what(), true});
  }
  try {
    auto pages = walk_pdf_page_tree(pdf);
    if (!pages) return std::unexpected(PdfRefusal{pages.error()});
    DrawingCost cost(limits);
    for (size_t index = 0; index < pages->size(); ++index) {
      auto drawn = cost.page((*pages)[index]);
      if (!drawn) {
        return std::unexpected(PdfRefusal{fmt::format("page {} (of {}): {}", index + 1, pages->size(), drawn.error())});
      }
      if (drawn->total() > limits.page) {
        return std::unexpected(PdfRefusal{fmt::format(
            "page {} (of {}) inflates to more than {} across its streams and pictures, the limit for one page",
            index + 1, pages->size(), mib(limits.page))});
      }
    }
    return pages->size();
  } catch (const std::exception& e) {
    return std::unexpected(PdfRefusal{fmt::format("its structure cannot be checked: {}", e.what())});
  }
}

}  // namespace nuvrel
