/*
 * Checks XML parts for content that could give away redacted text, and rewrites them without it.
 * The two rewriting functions walk a part with XmlPullReader and append each event's raw bytes, so
 * whatever they neither drop nor mask comes out byte for byte. The checking functions only answer
 * yes or no and change nothing. Attribute values are taken straight from a tag's raw bytes and
 * stay escaped.
 */
#include "core/docx_hidden_content.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/redacted_copy.h"
#include "core/xml_pull_reader.h"

namespace nuvrel {
namespace {

// Compares with '0' to '9' directly, so the answer does not depend on the locale or on the sign of
// char.
bool reveals(std::string_view text) {
  return text.find('@') != std::string_view::npos ||
         std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of attribute `name` in a tag as written, still escaped; nullopt
// when the tag has none.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  // A hit counts only after white space and before "=" and a quote. Looking for Target in
  // `TargetMode="External" Target="a"`, the first hit is followed by "M" and passed over; the
  // second gives a.
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    size_t p = at + name.size();
    while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
    if (p >= tag.size() || tag[p] != '=') continue;
    ++p;
    while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
    const size_t close = tag.find(tag[p], p + 1);
    // The tag is cut off inside the value, so there is nothing whole to return.
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(p + 1, close - p - 1);
  }
  return std::nullopt;
}

bool is_deleted_text(std::string_view name) { return name == "w:delText" || name == "w:delInstrText"; }

}  // namespace

// Expects a name without a leading slash; the dot is part of the match, so
// "docProps/thumbnails.xml" is not one.
bool is_thumbnail_part(std::string_view name) { return name.starts_with("docProps/thumbnail."); }

Result<std::string> drop_thumbnail_references(std::string_view xml) {
  XmlPullReader reader(xml);
  std::string out;
  out.reserve(xml.size());
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    if (event.kind == XmlEventKind::kEmpty || event.kind == XmlEventKind::kStart) {
      std::optional<std::string_view> target;
      // Relationships name the part in Target, content types in PartName. Other elements leave
      // `target` empty and are copied.
      if (event.name == "Relationship") target = attribute(event.raw, "Target");
      if (event.name == "Override") target = attribute(event.raw, "PartName");
      if (target) {
        std::string_view part = *target;
        // Part names in content types start with a slash: "/docProps/thumbnail.jpeg" must lose it
        // to match.
        if (part.starts_with("/")) part.remove_prefix(1);
        if (is_thumbnail_part(part)) {
          if (event.kind == XmlEventKind::kStart) {
            // Skip the element's content with it.
            for (int depth = 1; depth > 0;) {
              Result<std::optional<XmlEvent>> inner = reader.next();
              if (!inner) return fail("xml: {}", inner.error().text());
              if (!*inner) return out;
              // Empty elements do not change the depth. For
              // `<Relationship><a><b/></a></Relationship>` it goes 1, 2, 2, 1, 0, and the loop
              // ends having consumed the matching end tag.
              if ((*inner)->kind == XmlEventKind::kStart) ++depth;
              if ((*inner)->kind == XmlEventKind::kEnd) --depth;
            }
          }
          continue;
        }
      }
    }
    out += event.raw;
  }
}

// A plain byte search that parses nothing, so it is cheap but also answers yes for a hit inside a
// comment.
bool holds_deleted_text(std::string_view xml) {
  return xml.find("<w:delText") != std::string_view::npos || xml.find("<w:delInstrText") != std::string_view::npos;
}

Result<std::string> mask_deleted_text(std::string_view xml, char32_t mask) {
  XmlPullReader reader(xml);
  std::string out;
  // Leaves a quarter of spare room, as a mask character can take more bytes than the one it
  // replaces; the string still grows if that is too little.
  out.reserve(xml.size() + xml.size() / 4);
  bool inside = false;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next) return fail("xml: {}", next.error().text());
    if (!*next) return out;
    const XmlEvent& event = **next;
    // Only a start tag turns masking on. An empty element has no end tag to turn it off again, so
    // counting it would mask the text that follows.
    if (event.kind == XmlEventKind::kStart && is_deleted_text(event.name)) inside = true;
    if (event.kind == XmlEventKind::kEnd && is_deleted_text(event.name)) inside = false;
    if (inside && (event.kind == XmlEventKind::kText || event.kind == XmlEventKind::kCData)) {
      std::string text;
      if (event.kind == XmlEventKind::kCData) {
        // Cuts off 9 opening and 3 closing bytes: `<![CDATA[ab]]>` has 14, which leaves the 2 of
        // "ab".
        text = event.raw.substr(9, event.raw.size() - 12);  // <![CDATA[ ... ]]>
      } else if (auto unescaped = xml_unescape_append(text, event.raw); !unescaped) {
        return fail("xml text: {}", unescaped.error().text());
      }
      // Masking works on unescaped characters, so `a&amp;b` goes in as the three characters a&b
      // and not as seven. The result is escaped again, which turns a CDATA section into ordinary
      // text.
      xml_escape_append(out, mask_text(text, mask));
      continue;
    }
    out += event.raw;
  }
}

bool holds_revealing_field(std::string_view xml) {
  // Without either word no event below could match, so most of the cost, the parsing, is saved.
  if (xml.find("instrText") == std::string_view::npos && xml.find("fldSimple") == std::string_view::npos) {
    return false;
  }
  XmlPullReader reader(xml);
  bool inside = false;
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    // Malformed XML ends the search with false, just as the end of the input does.
    if (!next || !*next) return false;
    const XmlEvent& event = **next;
    if (event.kind == XmlEventKind::kStart && event.name == "w:instrText") inside = true;
    if (event.kind == XmlEventKind::kEnd && event.name == "w:instrText") inside = false;
    // Tests the text while still escaped, so a numeric reference such as `&#64;` counts through
    // its digits.
    if (inside && event.kind == XmlEventKind::kText && reveals(event.raw)) return true;
    if ((event.kind == XmlEventKind::kStart || event.kind == XmlEventKind::kEmpty) && event.name == "w:fldSimple") {
      if (auto instr = attribute(event.raw, "w:instr"); instr && reveals(*instr)) return true;
    }
  }
}

bool holds_revealing_hyperlink(std::string_view xml) {
  XmlPullReader reader(xml);
  for (;;) {
    Result<std::optional<XmlEvent>> next = reader.next();
    if (!next || !*next) return false;
    const XmlEvent& event = **next;
    if ((event.kind != XmlEventKind::kEmpty && event.kind != XmlEventKind::kStart) || event.name != "Relationship") {
      continue;
    }
    const auto type = attribute(event.raw, "Type");
    const auto target = attribute(event.raw, "Target");
    // Only the end of the type is compared, because the URI before it differs between the
    // transitional and strict forms of the format.
    if (type && type->ends_with("/hyperlink") && target && reveals(*target)) return true;
  }
}

}  // namespace nuvrel
