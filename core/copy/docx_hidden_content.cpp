/*
 * Finds, removes or masks content of a word-processing package that lies outside its visible text:
 * thumbnails, deleted text, field instructions, link targets and drawing descriptions. The
 * functions that rewrite a part stream it through a pull reader and copy each event's raw bytes
 * unless it is to change, so the rest stays byte for byte as read. Thumbnail removal takes several
 * steps that share one set of part names: it is collected first, then used to drop the
 * relationships and content types that refer to those parts. The remaining checks feed flags that
 * become warnings for manual review.
 */
#include "core/copy/docx_hidden_content.h"

#include <algorithm>
#include <optional>

#include "core/copy/kept_text.h"
#include "core/copy/redacted_copy.h"
#include "core/docx/docx_names.h"
#include "core/docx/package_part_names.h"
#include "core/docx/xml_pull_reader.h"

namespace nuvrel {
namespace {

constexpr std::string_view kThumbnailType = "/metadata/thumbnail";

// Callers may pass text that is still escaped: "@" written as &#64; contains digits and so counts
// too.
bool reveals(std::string_view text) {
  return text.find('@') != std::string_view::npos ||
         std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_deleted_text(const XmlEvent& event) {
  return is_word_element(event, "delText") || is_word_element(event, "delInstrText");
}

// The extension of an entry's name, lower-cased (content types compare
// extensions without case); empty when the last segment has none.
std::string extension_of(std::string_view name) {
  // Looking only after the last slash keeps a dot in a folder name from being taken for an
  // extension.
  const size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string out(last.substr(dot + 1));
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// The document written back as read without the elements that `drop`
// chooses (given an element's start or empty tag), content included.
template <typename Drop>
Result<std::string> without_elements(std::string_view xml, Drop drop) {
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size());
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    const bool tag = event.kind == XmlEventKind::kEmpty || event.kind == XmlEventKind::kStart;
    if (!tag || !drop(event)) {
      out += event.raw;
      continue;
    }
    // Skips to the matching end tag by counting starts and ends of whatever name, so nested
    // elements go too. An empty tag starts at depth 0 and skips nothing more.
    for (int depth = event.kind == XmlEventKind::kStart ? 1 : 0; depth > 0;) {
      Result<std::optional<XmlEvent>> inner = reader.next();
      if (!inner) return fail("xml: {}", inner.error().text());
      if (!*inner) return out;
      if ((*inner)->kind == XmlEventKind::kStart) ++depth;
      if ((*inner)->kind == XmlEventKind::kEnd) --depth;
    }
  }
}

// Relationships as (Type, Target), still escaped.
using Relationships = std::vector<std::pair<std::string_view, std::string_view>>;

// Every relationship of a relationships part; std::nullopt when the part
// cannot be read.
std::optional<Relationships> relationships(std::string_view xml) {
  Relationships out;
  XmlPullReader reader(xml);
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    // A fault discards the relationships already read, so callers get a full list or none.
    if (!next) return std::nullopt;
    if (!*next) return out;
    const XmlEvent& event = **next;
    if (!is_relationship(event)) continue;
    out.emplace_back(xml_attribute(event.raw, "Type").value_or(""), xml_attribute(event.raw, "Target").value_or(""));
  }
}

}  // namespace

// Thumbnails are found in two ways, by their usual name and by relationship type, so one stored
// under another name is caught as well.
std::set<std::string> thumbnail_parts(const std::vector<std::string>& names, std::string_view package_relationships) {
  std::set<std::string> parts;
  for (const std::string& name : names) {
    if (name.starts_with("docProps/thumbnail.")) parts.insert(name);
  }
  // Unreadable relationships count as an empty list here, which leaves the parts found by name.
  for (const auto& [type, target] : relationships(package_relationships).value_or(Relationships{})) {
    if (!type.ends_with(kThumbnailType) || target.empty()) continue;
    parts.insert(package_part_name("", target));
    // A package that stores the name still escaped loses that entry too.
    if (std::string escaped = package_part_name("", target, false);
        std::find(names.begin(), names.end(), escaped) != names.end()) {
      parts.insert(std::move(escaped));
    }
  }
  return parts;
}

// A thumbnail relationship goes by its type even if its target is not in `dropped`. Other targets
// are resolved exactly as in thumbnail_parts, so that the names compare equal.
Result<std::string> drop_relationships_to(std::string_view xml, const std::set<std::string>& dropped) {
  return without_elements(xml, [&dropped](const XmlEvent& event) {
    if (!is_relationship(event)) return false;
    const std::optional<std::string_view> target = xml_attribute(event.raw, "Target");
    return xml_attribute(event.raw, "Type").value_or("").ends_with(kThumbnailType) ||
           (target && dropped.contains(package_part_name("", *target)));
  });
}

Result<std::string> drop_relationships_with_ids(std::string_view xml, const std::set<std::string>& ids) {
  return without_elements(xml, [&ids](const XmlEvent& event) {
    // The id is compared as written in the part, without unescaping.
    const std::optional<std::string_view> id = xml_attribute(event.raw, "Id");
    return is_relationship(event) && id && ids.contains(std::string(*id));
  });
}

Result<std::string> drop_content_types_of(std::string_view xml, const std::set<std::string>& dropped,
                                          const std::vector<std::string>& names) {
  // A Default entry covers every part with its extension, so it may go only when no kept part
  // needs it. If docProps/thumbnail.jpeg is dropped but word/media/image1.jpeg stays, the jpeg
  // entry stays too.
  std::set<std::string> kept_extensions;
  for (const std::string& name : names) {
    if (!dropped.contains(name)) kept_extensions.insert(extension_of(name));
  }
  std::set<std::string> dropped_extensions;
  for (const std::string& name : dropped) {
    if (std::string extension = extension_of(name); !kept_extensions.contains(extension)) {
      dropped_extensions.insert(std::move(extension));
    }
  }
  // By local name, as relationships are, whatever namespace the part binds.
  return without_elements(xml, [&](const XmlEvent& event) {
    if (event.local == "Override") {
      const std::optional<std::string_view> part = xml_attribute(event.raw, "PartName");
      return part && dropped.contains(package_part_name("", *part));
    }
    if (event.local == "Default") {
      const std::optional<std::string_view> extension = xml_attribute(event.raw, "Extension");
      // The added dot turns the bare extension into a name that extension_of can lower-case, so
      // "JPEG" matches "jpeg".
      return extension && dropped_extensions.contains(extension_of("." + std::string(*extension)));
    }
    return false;
  });
}

// A cheap test that may also hit on ordinary text; mask_deleted_text then finds no such element
// and copies the part as it is.
bool holds_deleted_text(std::string_view xml) {
  // Whatever prefix the part binds, the local name is in its bytes.
  return xml.find("delText") != std::string_view::npos || xml.find("delInstrText") != std::string_view::npos;
}

Result<std::string> mask_deleted_text(std::string_view xml, char32_t mask) {
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size() + xml.size() / 4);
  // Kept across events, because one element can hold several runs of text and CDATA.
  bool inside = false;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    if (event.kind == XmlEventKind::kStart && is_deleted_text(event)) inside = true;
    if (event.kind == XmlEventKind::kEnd && is_deleted_text(event)) inside = false;
    if (inside && (event.kind == XmlEventKind::kText || event.kind == XmlEventKind::kCData)) {
      std::string text;
      if (event.kind == XmlEventKind::kCData) {
        // CDATA has no escapes, so its content is taken literally: 9 bytes of opening and 3 of
        // closing come off. It is written back as escaped text, not as CDATA.
        text = event.raw.substr(9, event.raw.size() - 12);  // <![CDATA[ ... ]]>
      } else if (auto unescaped = xml_unescape_append(text, event.raw); !unescaped) {
        return fail("deleted text: {}", unescaped.error().text());
      }
      // Masking works on unescaped text, so that an entity such as &amp; is masked as the one
      // character it stands for.
      xml_escape_append(out, mask_text(text, mask));
      continue;
    }
    out += event.raw;
  }
}

bool holds_revealing_field(std::string_view xml) {
  // Spares parts without fields the cost of parsing.
  if (xml.find("instrText") == std::string_view::npos && xml.find("fldSimple") == std::string_view::npos) {
    return false;
  }
  XmlPullReader reader(xml);
  bool inside = false;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    // The end of the part and a read error both give false; a revealing field met earlier has
    // already returned true.
    if (!next || !*next) return false;
    const XmlEvent& event = **next;
    if (event.kind == XmlEventKind::kStart && is_word_element(event, "instrText")) inside = true;
    if (event.kind == XmlEventKind::kEnd && is_word_element(event, "instrText")) inside = false;
    const bool text = event.kind == XmlEventKind::kText || event.kind == XmlEventKind::kCData;
    // A single character decides, so an instruction split over several events is still found.
    if (inside && text && reveals(event.raw)) return true;
    // This element carries its instruction in an attribute rather than in text.
    if (opens_element(event, kWordNames, "fldSimple") &&
        reveals(office_attribute(reader, event, kWordNames, "instr").value_or(""))) {
      return true;
    }
  }
}

bool holds_revealing_hyperlink(std::string_view xml) {
  // Relationships that cannot be read give false. Targets are tested still escaped.
  const auto all = relationships(xml);
  return all && std::any_of(all->begin(), all->end(), [](const auto& relationship) {
           return relationship.first.ends_with("/hyperlink") && reveals(relationship.second);
         });
}

bool holds_drawing_descriptions(std::string_view xml) {
  return xml.find("docPr") != std::string_view::npos || xml.find("cNvPr") != std::string_view::npos;
}

Result<MaskedDescriptions> mask_drawing_descriptions(std::string_view xml, const std::vector<std::string>& redacted,
                                                     char32_t mask) {
  // Longer texts first, so that a name is masked whole before a part of it.
  std::vector<std::string_view> texts(redacted.begin(), redacted.end());
  // An empty text is found at every position, which could keep the replacing loop below from ever
  // ending.
  std::erase_if(texts, [](std::string_view text) { return text.empty(); });
  std::sort(texts.begin(), texts.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  MaskedDescriptions out;
  out.xml.reserve(xml.size());
  XmlPullReader reader(xml);
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    const bool tag = event.kind == XmlEventKind::kStart || event.kind == XmlEventKind::kEmpty;
    if (!tag || (event.local != "docPr" && event.local != "cNvPr")) {
      out.xml += event.raw;
      continue;
    }
    // The tag again, each description or title replaced by its masked text.
    size_t copied = 0;
    Result<void> masked_all;
    for_each_xml_attribute(event.raw, [&](std::string_view name, std::string_view value) {
      // The walk cannot be stopped from in here, so after a failure the remaining attributes are
      // passed over and the error is returned below.
      if (!masked_all || (name != "descr" && name != "title")) return;
      std::string text;
      if (masked_all = xml_unescape_append(text, value); !masked_all) return;
      for (const std::string_view secret : texts) {
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
          const std::string masked = mask_text(secret, mask);
          text.replace(at, secret.size(), masked);
          // Going on after the mask keeps the search from matching inside what it has just
          // written.
          at += masked.size();
        }
      }
      // Judged after masking, so only what is left in the text counts; once set, it stays set for
      // the whole part.
      out.revealing = out.revealing || reveals(text);
      // `value` is a view into the raw tag, which is what makes this subtraction valid.
      const size_t value_at = static_cast<size_t>(value.data() - event.raw.data());
      out.xml.append(event.raw.substr(copied, value_at - copied));
      xml_escape_append(out.xml, text);
      copied = value_at + value.size();
    });
    if (!masked_all) return fail("drawing description: {}", masked_all.error().text());
    // Writes the rest of the tag, or all of it when no attribute was replaced.
    out.xml.append(event.raw.substr(copied));
  }
}

// Called with one entry name at a time; flags are only ever raised, so the order of names does not
// matter. The flags for hyperlinks, fields and descriptions are not touched here.
void DocxUnreadContent::note_name(std::string_view name) {
  custom_properties = custom_properties || name == "docProps/custom.xml";
  custom_xml = custom_xml || name.starts_with("customXml/");
  pictures = pictures || name.starts_with("word/media/");
}

// The order of warnings is fixed by the code, and the list is empty when no flag is set.
std::vector<std::string> DocxUnreadContent::warnings() const {
  std::vector<std::string> out;
  if (hyperlinks) out.emplace_back(kLinkTargetsWarning);
  if (fields) out.emplace_back("field instructions with \"@\" or digits copied unprocessed — review manually");
  if (custom_properties) {
    out.emplace_back("custom document properties (docProps/custom.xml) copied unprocessed — review manually");
  }
  if (custom_xml) out.emplace_back("customXml parts copied unprocessed — review manually");
  if (pictures) out.emplace_back("pictures (word/media) copied unprocessed — review manually");
  if (descriptions) {
    out.emplace_back("drawing descriptions with \"@\" or digits copied unprocessed — review manually");
  }
  return out;
}

}  // namespace nuvrel
