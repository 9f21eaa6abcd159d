#include "core/copy/pdf_kept_carriers.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/copy/pdf_content_strings.h"
#include "core/copy/pdf_stream_bytes.h"
#include "core/pdf/pdf_annotation_flags.h"
#include "core/pdf/pdf_stream_limit.h"

namespace nuvrel {
namespace {

// Objects one walk visits, direct ones included; a walk that would visit
// more stops and counts as a find. Far more than a page of an ordinary
// document reaches (a few hundred objects), and few enough that a page
// whose annotations hang in a huge shared structure stays quick.
constexpr size_t kMaxWalkObjects = size_t{1} << 20;

bool has_high_bytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Looks for kept texts in what objects reach. What one walk found clean
// (an object and everything it reaches) is remembered for the next, and a
// stream's data is read once: pages share fonts, forms and field trees.
class CarrierSearch {
 public:
  explicit CarrierSearch(const KeptTexts& kept) : kept_(kept) {}

  // Whether `root` or anything it reaches holds a kept text, without
  // entering other pages or the page tree; without recursion, so that no
  // depth of nesting can exhaust the stack.
  bool holds(QPDFObjectHandle root) {
    std::vector<QPDFObjectHandle> todo{std::move(root)};
    std::set<QPDFObjGen> seen;
    size_t visited = 0;
    while (!todo.empty()) {
      QPDFObjectHandle object = std::move(todo.back());
      todo.pop_back();
      if (++visited > kMaxWalkObjects) return true;
      if (object.isIndirect()) {
        // Not marked seen: another page is clean only once its own walk says so.
        if ((visited > 1 && object.isPageObject()) || object.isPagesObject()) continue;
        const QPDFObjGen id = object.getObjGen();
        if (clean_.contains(id) || !seen.insert(id).second) continue;
      }
      if (object.isString()) {
        if (string_holds(object.getStringValue())) return true;
      } else if (object.isName()) {
        if (kept_.found_in_bytes(object.getName())) return true;
      } else if (object.isArray()) {
        for (QPDFObjectHandle item : object.aitems()) todo.push_back(std::move(item));
      } else if (object.isDictionary() || object.isStream()) {
        for (auto& [key, value] : (object.isStream() ? object.getDict() : object).ditems()) {
          if (kept_.found_in_bytes(key)) return true;
          todo.push_back(value);
        }
        if (object.isStream() && stream_holds(object)) return true;
      }
    }
    clean_.insert(seen.begin(), seen.end());
    return false;
  }

 private:
  // A string's bytes as they stand (ASCII, UTF-16 without a mark) and, when
  // it has bytes past ASCII, as text (PDFDocEncoding, or UTF-16 with its
  // byte order mark).
  bool string_holds(const std::string& bytes) const {
    if (kept_.found_in_bytes(bytes)) return true;
    return has_high_bytes(bytes) && kept_.found_in_bytes(QPDFObjectHandle::newString(bytes).getUTF8Value());
  }

  // A picture's samples are left out: they are pixels, which a text is not
  // looked for in, and bytes that spell a short text by chance would turn
  // pages with photographs into pictures.
  bool stream_holds(QPDFObjectHandle stream) {
    const auto [entry, first] = streams_.try_emplace(stream.getObjGen(), false);
    if (!first) return entry->second;
    if (stream.getDict().getKey("/Subtype").isNameAndEquals("/Image")) return false;
    const auto data = pdf_stream_bytes(stream, kMaxPdfStreamBytes);
    entry->second = !data || kept_.found_in_bytes(*data) ||
                    any_pdf_string(*data, [this](std::string_view s) { return string_holds(std::string(s)); });
    return entry->second;
  }

  const KeptTexts& kept_;
  std::set<QPDFObjGen> clean_;
  std::map<QPDFObjGen, bool> streams_;
};

// Where a page's user space lies in the page as displayed: its crop box
// (within its media box) and its rotation in quarter turns clockwise,
// read as the renderer reads them.
struct PageFrame {
  double x0 = 0, y0 = 0, width = 0, height = 0;
  int quarter_turns = 0;
};

std::optional<QPDFObjectHandle::Rectangle> box(QPDFObjectHandle page, const char* key) {
  QPDFObjectHandle value = page.getKey(key);
  if (!value.isRectangle()) return std::nullopt;
  QPDFObjectHandle::Rectangle r = value.getArrayAsRectangle();
  if (r.llx > r.urx) std::swap(r.llx, r.urx);
  if (r.lly > r.ury) std::swap(r.lly, r.ury);
  return r;
}

PageFrame page_frame(QPDFObjectHandle page) {
  auto media = box(page, "/MediaBox").value_or(QPDFObjectHandle::Rectangle(0, 0, 612, 792));
  auto crop = box(page, "/CropBox").value_or(media);
  crop.llx = std::max(crop.llx, media.llx), crop.lly = std::max(crop.lly, media.lly);
  crop.urx = std::min(crop.urx, media.urx), crop.ury = std::min(crop.ury, media.ury);
  if (crop.llx >= crop.urx || crop.lly >= crop.ury) crop = media;
  PageFrame frame{crop.llx, crop.lly, crop.urx - crop.llx, crop.ury - crop.lly, 0};
  QPDFObjectHandle rotate = page.getKey("/Rotate");
  if (rotate.isInteger()) {
    frame.quarter_turns = static_cast<int>(rotate.getIntValue() / 90 % 4);
    if (frame.quarter_turns < 0) frame.quarter_turns += 4;
  }
  return frame;
}

// A point of the page's user space in the displayed page.
std::pair<double, double> displayed(const PageFrame& frame, double x, double y) {
  const double u = x - frame.x0, v = y - frame.y0;
  switch (frame.quarter_turns) {
    case 1: return {v, frame.width - u};
    case 2: return {frame.width - u, frame.height - v};
    case 3: return {frame.height - v, u};
    default: return {u, v};
  }
}

// The annotation's rectangle in the displayed page, widened by a point on
// every side; nullopt when it has none that is finite.
std::optional<Rect> displayed_rect(QPDFObjectHandle annotation, const PageFrame& frame) {
  QPDFObjectHandle value = annotation.getKey("/Rect");
  if (!value.isRectangle()) return std::nullopt;
  const QPDFObjectHandle::Rectangle r = value.getArrayAsRectangle();
  const auto [x0, y0] = displayed(frame, r.llx, r.lly);
  const auto [x1, y1] = displayed(frame, r.urx, r.ury);
  const Rect rect{static_cast<float>(std::min(x0, x1) - 1), static_cast<float>(std::min(y0, y1) - 1),
                  static_cast<float>(std::max(x0, x1) + 1), static_cast<float>(std::max(y0, y1) + 1)};
  if (!std::isfinite(rect.l) || !std::isfinite(rect.b) || !std::isfinite(rect.r) || !std::isfinite(rect.t)) {
    return std::nullopt;
  }
  return rect;
}

// Whether a picture of the page may show the annotation. A link draws at
// most a border around text of the page; hidden ones are not drawn.
bool may_be_drawn(QPDFObjectHandle annotation) {
  if (annotation.getKey("/Subtype").isNameAndEquals("/Link")) return false;
  QPDFObjectHandle flags = annotation.getKey("/F");
  return !flags.isInteger() || (flags.getIntValue() & (kPdfAnnotationHidden | kPdfAnnotationNoView)) == 0;
}

}  // namespace

Result<std::vector<KeptCarrierPage>> find_kept_carriers(QPDF& pdf, const std::vector<CarrierSearchScope>& scopes,
                                                        const KeptTexts& kept) try {
  std::vector<KeptCarrierPage> out(scopes.size());
  if (kept.empty()) return out;
  // A page's resources and boxes may be inherited from the page tree, which
  // the walk does not enter; the copy takes them along with the page.
  pdf.pushInheritedAttributesToPage();
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  CarrierSearch search(kept);
  for (size_t i = 0; i < scopes.size() && i < pages.size(); ++i) {
    if (scopes[i] == CarrierSearchScope::kNothing) continue;
    QPDFObjectHandle page = pages[i].getObjectHandle();
    KeptCarrierPage& result = out[i];
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (annotations.isArray()) {
      const PageFrame frame = page_frame(page);
      for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (!annotation.isDictionary() || !search.holds(annotation)) continue;
        result.holds = true;
        if (!may_be_drawn(annotation)) continue;
        if (auto rect = displayed_rect(annotation, frame)) result.drawn.push_back(*rect);
      }
    }
    if (scopes[i] == CarrierSearchScope::kEverything && !result.holds) result.holds = search.holds(page);
  }
  return out;
} catch (const std::exception& e) {
  return fail("searching the pages' objects: {}", e.what());
}

}  // namespace nuvrel
