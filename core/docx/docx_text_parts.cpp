#include "core/docx/docx_text_parts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/docx/docx_names.h"
#include "core/docx/package_part_names.h"
#include "core/docx/xml_pull_reader.h"

namespace nuvrel {
namespace {

// In reading order.
enum class Kind { kBody, kHeader, kFooter, kFootnotes, kEndnotes, kComments, kGlossary, kNone };

// Each kind's relationship type (its last segment, the same in the
// transitional and the strict namespaces) and the end of its content type.
struct KindNames {
  std::string_view relationship;
  std::string_view content_type;
  Kind kind;
};
constexpr std::array<KindNames, 7> kKindNames = {{
    {"officeDocument", ".main+xml", Kind::kBody},
    {"header", ".header+xml", Kind::kHeader},
    {"footer", ".footer+xml", Kind::kFooter},
    {"footnotes", ".footnotes+xml", Kind::kFootnotes},
    {"endnotes", ".endnotes+xml", Kind::kEndnotes},
    {"comments", ".comments+xml", Kind::kComments},
    {"glossaryDocument", ".glossary+xml", Kind::kGlossary},
}};

Kind kind_of_relationship(std::string_view type) {
  const std::string_view last = type.substr(type.rfind('/') + 1);
  for (const KindNames& names : kKindNames) {
    if (last == names.relationship) return names.kind;
  }
  return Kind::kNone;
}

// Word's content types, documents, templates and their macro-enabled kin
// alike.
Kind kind_of_content_type(std::string_view type) {
  if (type.find("wordprocessingml") == std::string_view::npos && type.find("ms-word") == std::string_view::npos) {
    return Kind::kNone;
  }
  for (const KindNames& names : kKindNames) {
    if (type.ends_with(names.content_type)) return names.kind;
  }
  return Kind::kNone;
}

// The names Word itself gives these parts.
Kind kind_of_name(std::string_view name) {
  if (name == "word/document.xml") return Kind::kBody;
  if (name.starts_with("word/header") && name.ends_with(".xml")) return Kind::kHeader;
  if (name.starts_with("word/footer") && name.ends_with(".xml")) return Kind::kFooter;
  if (name == "word/footnotes.xml") return Kind::kFootnotes;
  if (name == "word/endnotes.xml") return Kind::kEndnotes;
  if (name == "word/comments.xml") return Kind::kComments;
  if (name == "word/glossary/document.xml") return Kind::kGlossary;
  return Kind::kNone;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

class PartKinds {
 public:
  explicit PartKinds(const ZipReader& package) : package_(package), kinds_(package.names().size(), Kind::kNone) {
    const std::vector<std::string>& names = package.names();
    for (size_t i = 0; i < names.size(); ++i) {
      exact_.emplace(names[i], i);
      // Part names compare without case; an exact match wins.
      folded_.emplace(lower_ascii(names[i]), i);
      mark(i, kind_of_name(names[i]));
    }
  }

  void read_content_types() {
    for_each_tag("[Content_Types].xml", [this](const XmlEvent& event) {
      if (event.local != "Override") return;
      const std::optional<std::string_view> part = xml_attribute(event.raw, "PartName");
      const std::optional<std::string_view> type = xml_attribute(event.raw, "ContentType");
      if (part && type) mark(find(package_part_name("", *part)), kind_of_content_type(*type));
    });
  }

  // Gives the parts that the relationships of `part` (the package's own
  // for "") name their kinds.
  void follow(std::string_view part) {
    const std::string folder(part_folder(part));
    const std::string file(part.substr(folder.size()));
    for_each_tag(folder + "_rels/" + file + ".rels", [&](const XmlEvent& event) {
      if (!is_relationship(event)) return;
      if (xml_attribute(event.raw, "TargetMode").value_or("") == "External") return;
      const Kind kind = kind_of_relationship(xml_attribute(event.raw, "Type").value_or(""));
      const std::optional<std::string_view> target = xml_attribute(event.raw, "Target");
      // The package's own relationships name the main document only.
      if (kind == Kind::kNone || !target || (part.empty() != (kind == Kind::kBody))) return;
      mark(find(package_part_name(folder, *target)), kind);
    });
  }

  std::vector<size_t> of_kind(Kind kind) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i] == kind) out.push_back(i);
    }
    return out;
  }

  std::vector<size_t> in_reading_order() const {
    std::vector<size_t> order;
    for (size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i] != Kind::kNone) order.push_back(i);
    }
    const std::vector<std::string>& names = package_.names();
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (kinds_[a] != kinds_[b]) return kinds_[a] < kinds_[b];
      return names[a] < names[b];
    });
    return order;
  }

 private:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  size_t find(const std::string& name) const {
    if (const auto it = exact_.find(name); it != exact_.end()) return it->second;
    if (const auto it = folded_.find(lower_ascii(name)); it != folded_.end()) return it->second;
    return kNotFound;
  }

  // Calls `visit` with each start or empty tag of the entry `name`, up to
  // where it stops being readable; an entry that is missing or cannot be
  // inflated has none.
  template <typename Visit>
  void for_each_tag(const std::string& name, Visit visit) const {
    const size_t index = find(name);
    if (index == kNotFound) return;
    const Result<std::string> content = package_.read(index);
    if (!content) return;
    XmlPullReader reader(*content);
    for (;;) {
      Result<std::optional<XmlEvent>> next = reader.next();
      if (!next || !*next) return;
      if ((*next)->kind == XmlEventKind::kStart || (*next)->kind == XmlEventKind::kEmpty) visit(**next);
    }
  }

  // A part claimed as two kinds is read once, as the earlier.
  void mark(size_t index, Kind kind) {
    if (index != kNotFound && kind < kinds_[index]) kinds_[index] = kind;
  }

  const ZipReader& package_;
  std::vector<Kind> kinds_;
  std::unordered_map<std::string, size_t> exact_;
  std::unordered_map<std::string, size_t> folded_;
};

}  // namespace

std::vector<size_t> docx_text_parts(const ZipReader& package) {
  PartKinds kinds(package);
  kinds.read_content_types();
  kinds.follow("");
  // The main documents first, then the glossaries they name: a glossary's
  // own headers and notes are text of the document too.
  for (const Kind from : {Kind::kBody, Kind::kGlossary}) {
    for (const size_t part : kinds.of_kind(from)) kinds.follow(package.names()[part]);
  }
  return kinds.in_reading_order();
}

}  // namespace nuvrel
