/*
 * Cuts XML text into consecutive slices, one event each, so that the raw parts joined together
 * give back the input. next() first drops the namespaces of an element that has ended, then takes
 * a run of text or lets markup() choose a scanner by the opening characters; each successful scan
 * ends in take(), which resolves the name and moves pos_ on. open_ holds the names of the open
 * elements, and its size decides how long an entry of bindings_ lives. An error leaves pos_ where
 * it was. The free functions at the end unescape, escape and walk attributes without a reader.
 */
#include "core/docx/xml_pull_reader.h"

#include <cctype>
#include <functional>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

using Event = std::optional<XmlEvent>;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

CoreError xml_error(std::string description) { return error_from_cause("xml", std::move(description)); }

// A name or reference quoted in a message, shortened so that a hostile
// document cannot make the message arbitrarily long.
std::string quoted(std::string_view bytes) {
  // The limit counts bytes, so the cut can split a multi-byte character; the lossy conversion
  // therefore comes after it.
  constexpr size_t kMax = 40;
  if (bytes.size() <= kMax) return utf8_lossy(bytes);
  return utf8_lossy(bytes.substr(0, kMax)) + "...";
}

// The value of a character reference without its "&#" and ";": decimal
// digits, or "x" and hexadecimal digits. Only values that are characters
// (not NUL, not a surrogate, at most U+10FFFF) are accepted.
std::optional<char32_t> character_reference(std::string_view digits) {
  unsigned base = 10;
  // Only a lowercase "x" selects hexadecimal. "X41" is read as decimal and fails at its first
  // character.
  if (!digits.empty() && digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Checking the limit after each digit keeps the arithmetic within 32 bits: the largest value
    // carried on is 0x10FFFF, and times 16 plus 15 that is 0x10FFFFF. Leading zeros do no harm,
    // however many.
    value = value * base + d;
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::string_view local_part(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A name without a colon gives the empty prefix, which is also the key under which a default
// namespace is bound.
std::string_view prefix_part(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

}  // namespace

// The level is the number of elements open before this one. A root binds at level 0 and is then
// pushed, so its bindings stay while open_ holds at least one name; an empty element is not
// pushed, so its bindings go at the following next().
void XmlPullReader::bind_namespaces(std::string_view tag, size_t level) {
  // Most tags declare nothing; only those that mention xmlns are walked.
  if (tag.find("xmlns") == std::string_view::npos) return;
  for_each_xml_attribute(tag, [&](std::string_view name, std::string_view value) {
    std::string_view prefix;
    if (name.starts_with("xmlns:")) {
      prefix = name.substr(6);
    } else if (name != "xmlns") {
      return;
    }
    std::string uri;
    // A value that cannot be unescaped is kept as written instead of stopping the reading.
    // assign() also discards what the failed call may already have appended.
    if (!xml_unescape_append(uri, value)) uri.assign(value);
    bindings_.push_back(Binding{std::string(prefix), std::move(uri), level, kNone});
    // Keyed by the outermost binding's prefix, which goes last.
    const auto [bound, first] = in_scope_.try_emplace(bindings_.back().prefix, bindings_.size() - 1);
    if (!first) {
      // Bindings of one prefix form a chain through their indexes. With "a" bound at index 0 and
      // again at index 1, entry 1 hides 0 and the map points to 1; undoing entry 1 points the map
      // back to 0.
      bindings_.back().hidden = bound->second;
      bound->second = bindings_.size() - 1;
    }
  });
}

// An unbound prefix is no error: it gives an empty namespace, as xmlns="" does. "xml" is answered
// before the lookup, so a declaration cannot change it. Other results point into bindings_ and are
// valid only until the binding is dropped.
std::string_view XmlPullReader::namespace_of(std::string_view name) const {
  const std::string_view prefix = prefix_part(name);
  if (prefix == "xml") return kXmlNamespace;
  const auto bound = in_scope_.find(prefix);
  return bound == in_scope_.end() ? std::string_view() : std::string_view(bindings_[bound->second].uri);
}

// A default namespace applies to elements only, so an attribute without a prefix has none.
std::string_view XmlPullReader::attribute_namespace(std::string_view name) const {
  if (prefix_part(name).empty()) return {};
  return namespace_of(name);
}

// Gives an event, an empty optional at the end of the input, or an error. Elements still open at
// the end are not an error here. Calling again after an error reports the same error, since
// nothing has moved.
Result<Event> XmlPullReader::next() {
  // The namespaces of an element that has ended (or was empty) go out of
  // scope now, once its event has been used.
  while (!bindings_.empty() && bindings_.back().level >= open_.size()) {
    // The newest binding is undone first, so the index it hid is still valid when the map is set
    // back. The entry is popped last because its prefix is needed for the lookup.
    const Binding& inner = bindings_.back();
    if (inner.hidden == kNone) {
      in_scope_.erase(inner.prefix);
    } else {
      in_scope_.find(inner.prefix)->second = inner.hidden;
    }
    bindings_.pop_back();
  }
  if (pos_ >= input_.size()) return Event{};
  if (input_[pos_] != '<') {
    const size_t lt = input_.find('<', pos_);
    return take(XmlEventKind::kText, lt == std::string_view::npos ? input_.size() : lt);
  }
  return markup();
}

Result<Event> XmlPullReader::markup() {
  const std::string_view rest = input_.substr(pos_);
  if (rest.starts_with("<?")) {
    // The search starts after "<?", so the question mark of "<?>" cannot also serve as the closing
    // one.
    const size_t close = input_.find("?>", pos_ + 2);
    if (close == std::string_view::npos) {
      return std::unexpected(xml_error(fmt::format("unterminated processing instruction at byte {}", pos_)));
    }
    size_t target_end = pos_ + 2;
    while (target_end < close && !is_xml_space(input_[target_end])) ++target_end;
    // The whole target is compared, so "<?xml-stylesheet ...?>" remains a processing instruction.
    const bool declaration = input_.substr(pos_ + 2, target_end - pos_ - 2) == "xml";
    return take(declaration ? XmlEventKind::kDeclaration : XmlEventKind::kProcessingInstruction, close + 2);
  }
  if (rest.starts_with("<!--")) return bounded(XmlEventKind::kComment, "<!--", "-->", "comment");
  if (rest.starts_with("<![CDATA[")) return bounded(XmlEventKind::kCData, "<![CDATA[", "]]>", "CDATA section");
  if (rest.starts_with("<!DOCTYPE")) return doctype();
  // This has to follow the three longer openings, which also begin with "<!".
  if (rest.starts_with("<!")) return std::unexpected(xml_error(fmt::format("unknown markup at byte {}", pos_)));
  if (rest.starts_with("</")) return end_tag();
  return start_tag();
}

Result<Event> XmlPullReader::bounded(XmlEventKind kind, std::string_view opening, std::string_view terminator,
                                     const char* what) {
  // The terminator is looked for after the opening, so "<!-->" is not a
  // whole comment.
  const size_t close = input_.find(terminator, pos_ + opening.size());
  if (close == std::string_view::npos) {
    return std::unexpected(xml_error(fmt::format("unterminated {} at byte {}", what, pos_)));
  }
  return take(kind, close + terminator.size());
}

Result<Event> XmlPullReader::doctype() {
  // An internal subset in brackets may hold '>' of its own declarations,
  // and quoted literals may hold anything.
  int depth = 0;
  // Scanning starts after the 9 characters of "<!DOCTYPE". In <!DOCTYPE a [ <!ENTITY e "<x>"> ]>
  // the first '>' is skipped with its literal, the second is at depth 1, and the third ends the
  // declaration.
  for (size_t i = pos_ + 9; i < input_.size(); ++i) {
    const char c = input_[i];
    if (c == '"' || c == '\'') {
      const size_t close = input_.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // A stray ']' must not take the depth below zero, or no later '>' would be found at depth 0.
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      return take(XmlEventKind::kDocType, i + 1);
    }
  }
  return std::unexpected(xml_error(fmt::format("unterminated document type declaration at byte {}", pos_)));
}

Result<Event> XmlPullReader::end_tag() {
  const size_t gt = input_.find('>', pos_ + 2);
  if (gt == std::string_view::npos) {
    return std::unexpected(xml_error(fmt::format("unterminated end tag at byte {}", pos_)));
  }
  // Only white space may follow the name: "</a >" is accepted, "</a b>" is malformed.
  const std::string_view inside = input_.substr(pos_ + 2, gt - pos_ - 2);
  size_t name_end = 0;
  while (name_end < inside.size() && !is_xml_space(inside[name_end])) ++name_end;
  const std::string_view name = inside.substr(0, name_end);
  for (size_t i = name_end; i < inside.size(); ++i) {
    if (!is_xml_space(inside[i])) {
      return std::unexpected(xml_error(fmt::format("malformed end tag at byte {}", pos_)));
    }
  }
  if (name.empty()) return std::unexpected(xml_error(fmt::format("end tag without a name at byte {}", pos_)));
  if (open_.empty()) {
    return std::unexpected(
        xml_error(fmt::format("end tag </{}> without an open element at byte {}", quoted(name), pos_)));
  }
  // Names are compared as written, prefix included, not by the namespace they resolve to.
  if (open_.back() != name) {
    return std::unexpected(xml_error(fmt::format("end tag </{}> does not match <{}> at byte {}", quoted(name),
                                                 quoted(open_.back()), pos_)));
  }
  // Popping leaves the element's bindings in place until the following next(), so its end tag
  // still resolves through its own declarations.
  open_.pop_back();
  return take(XmlEventKind::kEnd, gt + 1, name);
}

Result<Event> XmlPullReader::start_tag() {
  size_t name_end = pos_ + 1;
  while (name_end < input_.size() && !is_xml_space(input_[name_end]) && input_[name_end] != '/' &&
         input_[name_end] != '>') {
    ++name_end;
  }
  const std::string_view name = input_.substr(pos_ + 1, name_end - pos_ - 1);
  if (name.empty()) return std::unexpected(xml_error(fmt::format("tag without a name at byte {}", pos_)));
  // Attribute values may hold '>' and '/', so quoted values are skipped whole.
  size_t i = name_end;
  for (;;) {
    i = input_.find_first_of("\"'>", i);
    if (i == std::string_view::npos) break;
    if (input_[i] == '>') {
      // The name is not empty, so the character before '>' is still within the tag. After a quoted
      // value that character is the quote, so a value ending in '/' does not make the element
      // empty.
      const bool empty = input_[i - 1] == '/';
      // Binding comes before both the push, which would raise the level by one, and take(), which
      // resolves this element's name through its own declarations.
      bind_namespaces(input_.substr(pos_, i + 1 - pos_), open_.size());
      if (!empty) open_.push_back(name);
      return take(empty ? XmlEventKind::kEmpty : XmlEventKind::kStart, i + 1, name);
    }
    const size_t close = input_.find(input_[i], i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return std::unexpected(xml_error(fmt::format("unterminated tag <{}> at byte {}", quoted(name), pos_)));
}

// Expects the tag's namespaces to be bound already. Events without a name, such as text and
// comments, keep an empty local name and namespace. pos_ moves last because the raw slice starts
// at it.
std::optional<XmlEvent> XmlPullReader::take(XmlEventKind kind, size_t end, std::string_view name) {
  XmlEvent event{kind, input_.substr(pos_, end - pos_), name, {}, {}};
  if (!name.empty()) {
    event.ns = namespace_of(name);
    event.local = local_part(name);
  }
  pos_ = end;
  return event;
}

// Appends to what out already holds. Invalid UTF-8 is refused before anything is appended, but
// after a bad reference out keeps the text decoded up to it.
Result<void> xml_unescape_append(std::string& out, std::string_view raw) {
  if (!is_valid_utf8(raw)) return std::unexpected(xml_error("text is not valid UTF-8"));
  size_t i = 0;
  for (;;) {
    const size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      return {};
    }
    out.append(raw.substr(i, amp - i));
    // The reference runs to the next ';' however far away, so "a & b; c" fails as an unknown
    // entity, while "a & b" is unterminated.
    const size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      return std::unexpected(xml_error(fmt::format("unterminated reference &{}", quoted(raw.substr(amp + 1)))));
    }
    const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref.starts_with('#')) {
      const std::optional<char32_t> c = character_reference(ref.substr(1));
      if (!c) return std::unexpected(xml_error(fmt::format("invalid character reference &{};", quoted(ref))));
      platform::append_utf8(out, *c);
    } else {
      return std::unexpected(xml_error(fmt::format("unknown entity &{};", quoted(ref))));
    }
    // Decoded text is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    i = semi + 1;
  }
}

// One pass over the source, so the '&' of an inserted entity is not escaped again. Both quotes are
// escaped, which makes the result usable in an attribute value of either quoting.
void xml_escape_append(std::string& out, std::string_view text) {
  size_t i = 0;
  for (;;) {
    const size_t special = text.find_first_of("&<>\"'", i);
    if (special == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, special - i));
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&apos;"; break;
    }
    i = special + 1;
  }
}

// Takes a raw tag and passes each value on still escaped, as a view into the tag. The walk ends
// silently at the first attribute that lacks '=', an opening quote or its closing quote; those
// before it have been visited.
void for_each_xml_attribute(std::string_view tag,
                            const std::function<void(std::string_view, std::string_view)>& visit) {
  // The bounds check lets the skipping loops stop at the end of the tag, and the cast is needed
  // because isspace() is undefined for negative values.
  const auto space = [&tag](size_t p) { return p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])); };
  size_t p = tag.starts_with('<') ? 1 : 0;
  // The element's name, then one attribute after another: a name found
  // inside some other attribute's value is never taken for an attribute.
  while (p < tag.size() && !space(p) && tag[p] != '/' && tag[p] != '>') ++p;
  for (;;) {
    while (space(p)) ++p;
    if (p >= tag.size() || tag[p] == '/' || tag[p] == '>') return;
    const size_t name_start = p;
    while (p < tag.size() && !space(p) && tag[p] != '=' && tag[p] != '/' && tag[p] != '>') ++p;
    const std::string_view attribute = tag.substr(name_start, p - name_start);
    while (space(p)) ++p;
    if (p >= tag.size() || tag[p] != '=') return;
    ++p;
    while (space(p)) ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) return;
    const size_t close = tag.find(tag[p], p + 1);
    if (close == std::string_view::npos) return;
    visit(attribute, tag.substr(p + 1, close - p - 1));
    p = close + 1;
  }
}

// The first attribute of that name wins. An empty value is found as an empty view, distinct from
// nullopt for an absent one, and references in it are left for the caller to unescape.
std::optional<std::string_view> xml_attribute(std::string_view tag, std::string_view name) {
  std::optional<std::string_view> found;
  for_each_xml_attribute(tag, [&](std::string_view attribute, std::string_view value) {
    if (!found && attribute == name) found = value;
  });
  return found;
}

}  // namespace nuvrel
