/*
 * Masks the redacted texts in one package entry at a time, choosing the method by what the bytes
 * turn out to be. mask_entry brings UTF-16 to UTF-8, lets may_hold rule out entries that need no
 * work, then either walks the entry as XML with XmlPartMasker or masks it as one encoded string.
 * XML that stops parsing partway gives no result, so its partial output is dropped and the whole
 * entry takes the plain-text path. Two searches come from the same texts, one for decoded text and
 * one for raw bytes. No state passes from one entry to the next.
 */
#include "core/copy/docx_kept_carriers.h"

#include <optional>

#include "core/base/utf16.h"
#include "core/base/utf8.h"
#include "core/docx/docx_names.h"
#include "core/docx/xml_pull_reader.h"

namespace nuvrel {
namespace {

constexpr std::string_view kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Text nodes and attribute values can hold references; CDATA sections and comments cannot, so
// there "&amp;" is five literal characters and only percent escapes are undone.
constexpr TextEncodings kXmlValue{.entities = true, .percent = true};
constexpr TextEncodings kLiteral{.percent = true};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

bool is_embedded_object(std::string_view name) {
  return name.starts_with("word/embeddings/") || name.starts_with("word/objects/");
}

// Whether the text, past a byte-order mark and white space, opens with
// markup.
bool looks_like_xml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

// The two flags are independent: a part can have one text masked and another left. When `changed`
// is false the caller ignores `xml` and keeps the original bytes.
struct XmlMasking {
  std::string xml;
  bool changed = false;
  bool left = false;
};

// Keeps references to the search and the style, so both must outlive the call to mask(). A
// temporary style is enough only when construction and mask() share one full expression, as in
// mask_entry.
class XmlPartMasker {
 public:
  XmlPartMasker(const KeptTextSearch& search, const MaskStyle& style, std::string_view name, bool text_part)
      : search_(search), style_(style), text_part_(text_part), content_types_(name == "[Content_Types].xml") {}

  // std::nullopt when the part is not well-formed XML.
  std::optional<XmlMasking> mask(std::string_view xml) {
    XmlPullReader reader(xml);
    XmlMasking out;
    out.xml.reserve(xml.size());
    bool in_run = false;
    for (;;) {
      Result<std::optional<XmlEvent>> next = reader.next();
      if (!next) return std::nullopt;
      if (!*next) break;
      const XmlEvent& event = **next;
      const bool run = text_part_ && is_word_element(event, "t");
      switch (event.kind) {
        case XmlEventKind::kStart:
        case XmlEventKind::kEmpty:
          // An empty w:t brings no end event, so it must not set the flag; otherwise the text
          // after it would be copied unmasked as if it were in a run.
          in_run = in_run || (run && event.kind == XmlEventKind::kStart);
          tag(reader, event, out);
          break;
        case XmlEventKind::kEnd:
          in_run = in_run && !run;
          out.xml += event.raw;
          break;
        case XmlEventKind::kText:
          if (in_run) {
            out.xml += event.raw;
          } else {
            masked(event.raw, kXmlValue, out);
          }
          break;
        case XmlEventKind::kCData:
          if (in_run) {
            out.xml += event.raw;
          } else {
            out.xml += "<![CDATA[";
            masked(xml_cdata_text(event.raw), kLiteral, out);
            out.xml += "]]>";
          }
          break;
        case XmlEventKind::kComment:
          out.xml += "<!--";
          // Drops the four characters of "<!--" and the three of "-->": for "<!--abc-->", ten
          // long, this is substr(4, 3), "abc".
          masked(event.raw.substr(4, event.raw.size() - 7), kLiteral, out);
          out.xml += "-->";
          break;
        default:
          // Declarations, processing instructions and document types name
          // the part's own machinery.
          out.left = out.left || search_.found_in(event.raw);
          out.xml += event.raw;
          break;
      }
    }
    return out;
  }

 private:
  void masked(std::string_view raw, const TextEncodings& encodings, XmlMasking& out) const {
    if (std::optional<std::string> masked = mask_encoded_text(raw, encodings, search_, style_)) {
      out.xml += *masked;
      out.changed = true;
    } else {
      out.xml += raw;
    }
  }

  // The tag again, each attribute value that may be masked masked.
  void tag(const XmlPullReader& reader, const XmlEvent& event, XmlMasking& out) const {
    // A name cannot be masked without breaking the markup, so a hit is only reported. The end tag
    // repeats the name and needs no search of its own.
    out.left = out.left || search_.found_in(event.name);
    const bool relationship = is_relationship(event);
    const bool external =
        relationship && xml_attribute(event.raw, "TargetMode").value_or("") == std::string_view("External");
    // How far the tag has been copied. In <a b="x" c="y"/> a hit on "x" at offset 6 copies the
    // first 6 characters, adds the mask and sets this to 7; the rest follows after the last
    // attribute. This needs values that point into event.raw and come in tag order.
    size_t copied = 0;
    for_each_xml_attribute(event.raw, [&](std::string_view name, std::string_view value) {
      // Without TargetMode="External" a Target names a part inside the package, so masking it
      // would break the link.
      const bool structural = content_types_ || name == "xmlns" || name.starts_with("xmlns:") ||
                              name.starts_with("xml:") || (relationship && (name != "Target" || !external)) ||
                              in_namespace_of(reader, name);
      // Runs before the structural check, so that a text hidden behind escapes in a structural
      // attribute still sets `left`; the masked value is then discarded.
      std::optional<std::string> masked = mask_encoded_text(value, kXmlValue, search_, style_);
      if (!masked) return;
      if (structural) {
        out.left = true;
        return;
      }
      const size_t at = static_cast<size_t>(value.data() - event.raw.data());
      out.xml.append(event.raw.substr(copied, at - copied));
      out.xml += *masked;
      copied = at + value.size();
      out.changed = true;
    });
    out.xml.append(event.raw.substr(copied));
  }

  // Relationship ids (r:id, r:embed) and markup-compatibility lists name
  // other parts and namespaces.
  static bool in_namespace_of(const XmlPullReader& reader, std::string_view name) {
    // An attribute without a prefix is in no namespace. Prefixes are free to vary, so the URI
    // decides, not the spelling "r:".
    if (name.find(':') == std::string_view::npos) return false;
    const std::string_view uri = reader.attribute_namespace(name);
    return uri == kRelationshipNames.transitional || uri == kRelationshipNames.strict || uri == kMarkupCompatibility;
  }

  const KeptTextSearch& search_;
  const MaskStyle& style_;
  bool text_part_;
  bool content_types_;
};

}  // namespace

DocxKeptCarriers::DocxKeptCarriers(const std::vector<std::string>& texts, char32_t mask)
    : text_(texts), bytes_(texts, /*utf16=*/true), mask_(mask) {
  for (const std::string& text : texts) {
    // A text such as o'neil may stand in a part as o&apos;neil, which the raw search misses and
    // may_hold's scan of references passes over.
    markup_in_texts_ = markup_in_texts_ || text.find_first_of("&<>\"'") != std::string::npos;
  }
}

// Whether `text` may hold a redacted text at all: as its bytes stand, or
// behind an escape other than XML's five predefined entities (which stand
// for characters no text holds). Most parts hold none, and are then not
// parsed.
bool DocxKeptCarriers::may_hold(std::string_view text, bool mime) const {
  // A percent sign may begin an escape such as "%40" for "@", so the raw search alone cannot rule
  // the entry out.
  if (markup_in_texts_ || text_.found_in(text) || text.find('%') != std::string_view::npos) return true;
  if (mime && text.find('=') != std::string_view::npos) return true;
  for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    // "a&amp;b" passes this test and the scan goes on; "a&#64;b" does not, since the reference may
    // spell a character of a text.
    const std::string_view rest = text.substr(amp + 1);
    if (!rest.starts_with("amp;") && !rest.starts_with("lt;") && !rest.starts_with("gt;") &&
        !rest.starts_with("quot;") && !rest.starts_with("apos;")) {
      return true;
    }
  }
  return false;
}

DocxKeptCarriers::Masked DocxKeptCarriers::mask_entry(std::string_view name, std::string content,
                                                      bool text_part) const {
  Masked out;
  if (empty() || is_embedded_object(name)) {
    out.content = std::move(content);
    return out;
  }
  // The entry's text in UTF-8, when it is text at all.
  const std::optional<Utf16Order> utf16 = utf16_order(content);
  std::optional<std::string> transcoded;
  if (utf16) transcoded = utf16_to_utf8(content, *utf16);
  // A NUL byte is valid UTF-8 but marks the content as binary here. Content recognised as UTF-16
  // but not converted also fails both tests and is only searched as bytes.
  const bool text_in_utf8 = !utf16 && content.find('\0') == std::string::npos && is_valid_utf8(content);
  if (!transcoded && !text_in_utf8) {
    out.left = bytes_.found_in(content);
    out.content = std::move(content);
    return out;
  }
  // A view into `content` or `transcoded`: `content` may be moved only once nothing reads `text`
  // any more.
  const std::string_view text = transcoded ? std::string_view(*transcoded) : std::string_view(content);

  const size_t dot = name.rfind('.');
  const std::string extension = lower_ascii(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
  const bool html = extension == ".htm" || extension == ".html" || extension == ".xhtml";
  const bool mime = extension == ".mht" || extension == ".mhtml" || extension == ".eml";
  if (!may_hold(text, mime)) {
    out.content = std::move(content);
    return out;
  }
  std::optional<XmlMasking> xml;
  // HTML and MIME entries skip the XML walk even when they open with "<", since they need the
  // reference-style mask or quoted-printable decoding below.
  if (!html && !mime && looks_like_xml(text)) xml = XmlPartMasker(text_, MaskStyle{mask_}, name, text_part).mask(text);
  std::optional<std::string> masked;
  if (xml) {
    // Set even when nothing was masked, so an entry returned unchanged can still be reported.
    out.left = xml->left;
    if (xml->changed) masked = std::move(xml->xml);
  } else {
    // Text that is not XML (or not well-formed) is masked in place; a
    // character reference keeps a mask readable whatever character set an
    // HTML page declares.
    const TextEncodings encodings{.quoted_printable = mime, .entities = true, .percent = true};
    masked = mask_encoded_text(text, encodings, text_, MaskStyle{mask_, html || mime});
  }
  if (!masked) {
    out.content = std::move(content);
    return out;
  }
  // Goes back to the byte order it was read in, so that an encoding named in the entry's own
  // declaration still holds.
  out.content = utf16 ? utf8_to_utf16(*masked, *utf16) : std::move(*masked);
  return out;
}

}  // namespace nuvrel
