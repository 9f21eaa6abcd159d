// A pull reader for the XML parts of Word packages that keeps every event's
// bytes exactly as they stand in the input.
//
// Rewriting a part means writing back everything we do not change byte for
// byte; a reader that normalises (attribute quotes, white space in tags,
// entity spellings, line ends) would alter parts the user never asked to
// change. Concatenating the `raw` bytes of all events gives back the input.
//
// Elements are reported by their qualified name as written (prefix
// included) and by their namespace and local name: a part may bind any
// prefix (or none, through a default namespace) to Word's namespace, so
// callers that look for Word's elements match the namespace, never the
// prefix.
#ifndef NUVREL_CORE_DOCX_XML_PULL_READER_H_
#define NUVREL_CORE_DOCX_XML_PULL_READER_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

enum class XmlEventKind {
  kStart,                  // <name ...>
  kEnd,                    // </name>
  kEmpty,                  // <name .../>
  kText,                   // character data between markup, still escaped
  kCData,                  // <![CDATA[...]]>
  kComment,                // <!--...-->
  kProcessingInstruction,  // <?target ...?>
  kDeclaration,            // <?xml ...?>
  kDocType,                // <!DOCTYPE ...>
};

struct XmlEvent {
  XmlEventKind kind;
  // The event's bytes exactly as in the input; points into the input.
  std::string_view raw;
  // The qualified name as written, for kStart, kEnd and kEmpty; empty
  // otherwise.
  std::string_view name;
  // The namespace the name's prefix (or the default namespace) is bound to
  // where the element stands, unescaped; empty when it is bound to none.
  // Valid until the next call of next().
  std::string_view ns;
  // The name without its prefix.
  std::string_view local;

  bool is(std::string_view namespace_name, std::string_view local_name) const {
    return local == local_name && ns == namespace_name;
  }
};

// Reads events one at a time from a whole document held in memory. Text is
// reported untrimmed and still escaped; unescaping is left to the caller
// (xml_unescape_append), so that text nobody looks at costs nothing and fails
// nothing. An end tag
// must match the open element's name. The end of the input ends the stream
// even when elements are still open: callers that care (an unterminated run)
// notice it themselves.
class XmlPullReader {
 public:
  explicit XmlPullReader(std::string_view input) : input_(input) {}
  // The prefixes in scope are looked up by views of the bindings' own text.
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  // The next event, or std::nullopt at the end of the input. A failure
  // (malformed markup, a mismatched end tag) is an "xml" cause whose text
  // names the problem and its byte offset; the reader must not be used after
  // it.
  Result<std::optional<XmlEvent>> next();

  // The namespace the prefix of the attribute `name` (as written in the tag
  // of the event last returned) is bound to there; empty for an unprefixed
  // attribute, which is in no namespace, and for a prefix bound to none.
  // Valid until the next call of next().
  std::string_view attribute_namespace(std::string_view name) const;

 private:
  Result<std::optional<XmlEvent>> markup();
  Result<std::optional<XmlEvent>> bounded(XmlEventKind kind, std::string_view opening, std::string_view terminator,
                                          const char* what);
  Result<std::optional<XmlEvent>> doctype();
  Result<std::optional<XmlEvent>> end_tag();
  Result<std::optional<XmlEvent>> start_tag();
  std::optional<XmlEvent> take(XmlEventKind kind, size_t end, std::string_view name = {});
  void bind_namespaces(std::string_view tag, size_t level);
  std::string_view namespace_of(std::string_view name) const;

  // A prefix ("" for the default namespace) bound by an element at nesting
  // `level`; in scope until that element ends, when the binding it hid (at
  // `hidden` in bindings_, or none) is back in scope.
  struct Binding {
    std::string prefix;
    std::string uri;
    size_t level;
    size_t hidden;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string_view input_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;
  // A deque, so that the namespaces handed out stay put while inner
  // elements bind more.
  std::deque<Binding> bindings_;
  // For each prefix in scope, the position in bindings_ of its innermost
  // binding (keyed by a view of its outermost binding's prefix, which stays
  // put and goes out of scope last): a lookup
  // costs the same however many prefixes a part declares (a root may
  // declare a hundred thousand).
  std::unordered_map<std::string_view, size_t> in_scope_;
};

// Appends the character data of a text event to `out`: the raw bytes must be
// valid UTF-8; the five predefined entities and decimal or hexadecimal
// character references are replaced. Any other reference fails with an
// "xml" cause; `out` may then hold a partial result.
Result<void> xml_unescape_append(std::string& out, std::string_view raw);

// The characters of a CDATA section, given its event's raw bytes: what
// stands between "<![CDATA[" and "]]>", taken literally.
inline std::string_view xml_cdata_text(std::string_view raw) {
  constexpr size_t kOpening = 9;  // <![CDATA[
  constexpr size_t kClosing = 3;  // ]]>
  if (raw.size() < kOpening + kClosing) return {};
  return raw.substr(kOpening, raw.size() - kOpening - kClosing);
}

// Appends `text` with & < > " ' written as &amp; &lt; &gt; &quot; &apos;.
void xml_escape_append(std::string& out, std::string_view text);

// Calls `visit` with the name (as written) and the still escaped value of
// each attribute of a start or empty-element tag's raw bytes, in order,
// stopping where the tag is cut short.
void for_each_xml_attribute(std::string_view tag,
                            const std::function<void(std::string_view, std::string_view)>& visit);

// The value of the attribute `name` (qualified, as written) in the raw bytes
// of a start or empty-element tag, still escaped; std::nullopt when the tag
// has no such attribute or is cut short before its value ends.
std::optional<std::string_view> xml_attribute(std::string_view tag, std::string_view name);

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_XML_PULL_READER_H_
