#include "core/copy/docx_kept_links.h"

#include <optional>
#include <vector>

#include "core/copy/redacted_copy.h"
#include "core/docx/docx_names.h"
#include "core/docx/xml_pull_reader.h"

namespace nuvrel {
namespace {

// An attribute's value unescaped; empty when it is missing or its escapes
// cannot be read.
std::string unescaped(std::optional<std::string_view> raw) {
  std::string out;
  if (!raw || !xml_unescape_append(out, *raw)) return {};
  return out;
}

// The relationship a hyperlink (w:hyperlink, a:hlinkClick, a:hlinkHover)
// refers to by its r:id.
std::string link_id(const XmlPullReader& reader, const XmlEvent& event) {
  return std::string(office_attribute(reader, event, kRelationshipNames, "id").value_or(""));
}

// Marks, for each w:instrText element of the part in order, whether the
// instruction of the complex field it belongs to holds a kept text. Fields
// nest: an instruction runs from its field's "begin" to its "separate" (or
// "end"), and a field begun inside it is an instruction of its own, after
// which the outer instruction goes on; a field's "end" closes that field
// whether or not a "separate" came first.
Result<std::vector<bool>> kept_instructions(std::string_view xml, const KeptTexts& kept) {
  struct Field {
    std::string instruction;
    std::vector<size_t> elements;  // indices of its w:instrText elements
    bool judged = false;           // its instruction has ended
  };
  std::vector<Field> open;
  std::vector<bool> marked;
  auto judge = [&](Field& field) {
    if (field.judged) return;
    field.judged = true;
    if (!kept.found_in(field.instruction)) return;
    for (const size_t i : field.elements) marked[i] = true;
  };
  XmlPullReader reader(xml);
  bool inside = false;
  bool alone = false;  // the instruction being read belongs to no open instruction
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) break;
    const XmlEvent& event = **next;
    if (opens_element(event, kWordNames, "fldChar")) {
      const std::string type = unescaped(office_attribute(reader, event, kWordNames, "fldCharType"));
      if (type == "begin") open.emplace_back();
      if (type == "separate" && !open.empty()) judge(open.back());
      if (type == "end" && !open.empty()) {
        judge(open.back());
        open.pop_back();
      }
    } else if (event.kind == XmlEventKind::kStart && is_word_element(event, "instrText")) {
      inside = true;
      // An instruction outside any field's instruction is judged on its own.
      alone = open.empty() || open.back().judged;
      if (alone) open.emplace_back();
      open.back().elements.push_back(marked.size());
      marked.push_back(false);
    } else if (event.kind == XmlEventKind::kEnd && is_word_element(event, "instrText")) {
      inside = false;
      if (alone && !open.empty()) {
        judge(open.back());
        open.pop_back();
      }
      alone = false;
    } else if (inside && !open.empty() && event.kind == XmlEventKind::kText) {
      if (!xml_unescape_append(open.back().instruction, event.raw)) return fail("xml: bad character reference");
    } else if (inside && !open.empty() && event.kind == XmlEventKind::kCData) {
      std::string_view data = event.raw;
      data.remove_prefix(9);  // <![CDATA[
      data.remove_suffix(3);  // ]]>
      open.back().instruction += data;
    }
  }
  for (Field& field : open) judge(field);
  return marked;
}

// The text of a w:instrText element, read up to its end tag (which is
// consumed), unescaped.
Result<std::string> element_text(XmlPullReader& reader) {
  std::string text;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return fail("unterminated <w:instrText>");
    const XmlEvent& event = **next;
    if (event.kind == XmlEventKind::kEnd && is_word_element(event, "instrText")) return text;
    if (event.kind == XmlEventKind::kText && !xml_unescape_append(text, event.raw)) {
      return fail("xml: bad character reference");
    }
    if (event.kind == XmlEventKind::kCData) text += event.raw.substr(9, event.raw.size() - 12);
  }
}

// Whether `event` is a drawing's hyperlink (a:hlinkClick, a:hlinkHover)
// whose relationship is one of `ids`: it goes with the relationship, which
// it would otherwise name without a target.
bool drops_drawing_link(const XmlPullReader& reader, const XmlEvent& event, const std::set<std::string>& ids) {
  return (opens_element(event, kDrawingNames, "hlinkClick") || opens_element(event, kDrawingNames, "hlinkHover")) &&
         ids.contains(link_id(reader, event));
}

// Reads past the rest of the element whose start tag `name` was just read,
// up to and including its end tag (the reader has checked that end tags
// match, so counting depth finds it).
Result<void> skip_element(XmlPullReader& reader, std::string_view name) {
  size_t depth = 1;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return fail("unterminated <{}>", name);
    if ((*next)->kind == XmlEventKind::kStart) ++depth;
    if ((*next)->kind == XmlEventKind::kEnd && --depth == 0) return {};
  }
}

}  // namespace

std::string relationships_part_of(std::string_view part) {
  const size_t slash = part.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::set<std::string> kept_hyperlink_ids(std::string_view relationships, const KeptTexts& kept) {
  std::set<std::string> ids;
  if (kept.empty()) return ids;
  XmlPullReader reader(relationships);
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next || !*next) return ids;
    const XmlEvent& event = **next;
    if (!is_relationship(event)) continue;
    if (!xml_attribute(event.raw, "Type").value_or("").ends_with("/hyperlink")) continue;
    if (kept.found_in(unescaped(xml_attribute(event.raw, "Target")))) {
      if (auto id = xml_attribute(event.raw, "Id")) ids.emplace(*id);
    }
  }
}

bool may_hold_kept_links(std::string_view xml, const std::set<std::string>& ids) {
  return (!ids.empty() && (xml.find("hyperlink") != std::string_view::npos ||
                            xml.find("hlink") != std::string_view::npos)) ||
         xml.find("instrText") != std::string_view::npos || xml.find("fldSimple") != std::string_view::npos;
}

Result<std::string> strip_kept_links(std::string_view xml, const std::set<std::string>& ids, const KeptTexts& kept,
                                     char32_t mask) {
  Result<std::vector<bool>> instructions = kept_instructions(xml, kept);
  if (!instructions) return std::unexpected(std::move(instructions.error()));
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size());
  // For each open w:hyperlink, whether it is unwrapped (its end tag goes too).
  std::vector<bool> hyperlinks;
  size_t instruction = 0;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    if (is_word_element(event, "hyperlink")) {
      const bool unwrapped = event.kind != XmlEventKind::kEnd && ids.contains(link_id(reader, event));
      if (event.kind == XmlEventKind::kStart) hyperlinks.push_back(unwrapped);
      if (event.kind == XmlEventKind::kEnd && !hyperlinks.empty()) {
        const bool dropped = hyperlinks.back();
        hyperlinks.pop_back();
        if (dropped) continue;
      }
      if (!unwrapped) out += event.raw;
      continue;
    }
    if (drops_drawing_link(reader, event, ids)) {
      if (event.kind == XmlEventKind::kStart) {
        if (Result<void> skipped = skip_element(reader, event.name); !skipped) {
          return std::unexpected(std::move(skipped.error()));
        }
      }
      continue;
    }
    if (event.kind == XmlEventKind::kStart && is_word_element(event, "instrText")) {
      const bool masked = instruction < instructions->size() && (*instructions)[instruction];
      ++instruction;
      out += event.raw;
      if (!masked) continue;
      Result<std::string> text = element_text(reader);
      if (!text) return std::unexpected(std::move(text.error()));
      xml_escape_append(out, mask_text(*text, mask));
      // The end tag as the part spells it.
      out += "</";
      out += event.name;
      out += '>';
      continue;
    }
    if (opens_element(event, kWordNames, "fldSimple")) {
      const std::optional<std::string_view> raw = office_attribute(reader, event, kWordNames, "instr");
      const std::string text = unescaped(raw);
      if (raw && kept.found_in(text)) {
        // The attribute's value points into the tag; only it is replaced.
        const size_t at = static_cast<size_t>(raw->data() - event.raw.data());
        out += event.raw.substr(0, at);
        xml_escape_append(out, mask_text(text, mask));
        out += event.raw.substr(at + raw->size());
        continue;
      }
    }
    out += event.raw;
  }
}

}  // namespace nuvrel
