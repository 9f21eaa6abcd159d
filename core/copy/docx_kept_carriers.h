// The last pass of a Word copy: every entry of the package searched for the
// texts the copy redacted, wherever the text extraction does not look. A
// chart's values, a SmartArt label, a document variable, a bookmark's name,
// a comment's author, an external picture's path, an HTML chunk: none is
// part of the document's text, so nothing found personal data there, yet
// each may repeat what the body showed.
#ifndef NUVREL_CORE_COPY_DOCX_KEPT_CARRIERS_H_
#define NUVREL_CORE_COPY_DOCX_KEPT_CARRIERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/copy/encoded_text_masking.h"
#include "core/copy/kept_text_search.h"

namespace nuvrel {

class DocxKeptCarriers {
 public:
  // Looks for `texts` (the redacted texts, their ASCII letters lower-cased).
  DocxKeptCarriers(const std::vector<std::string>& texts, char32_t mask);

  bool empty() const { return text_.empty(); }

  struct Masked {
    std::string content;
    // A redacted text stays where it cannot be masked without breaking the
    // package: an element's name, a namespace, an internal part name, a
    // picture's bytes. The copy names the entry in a warning.
    bool left = false;
  };

  // The entry `name`'s content with every redacted text masked:
  // - XML (in UTF-8 or UTF-16): every text node, CDATA section, comment and
  //   attribute value, with their character references and percent escapes
  //   undone for the search; but not the attributes the package's structure
  //   rests on (namespace declarations, relationship ids, types and internal
  //   targets, the content types) and, in a `text_part`, not the text of its
  //   runs, which the redaction spans decide;
  // - other text (HTML, a MIME archive, plain text): in place, through its
  //   references, percent escapes and quoted-printable encoding;
  // - anything else (a picture) is kept as it is, and searched as bytes in
  //   UTF-8 and UTF-16.
  // Embedded objects are kept as they are and not searched: the copy names
  // each of them anyway.
  Masked mask_entry(std::string_view name, std::string content, bool text_part) const;

 private:
  bool may_hold(std::string_view text, bool mime) const;

  KeptTextSearch text_;
  KeptTextSearch bytes_;
  char32_t mask_;
  // Whether a text holds a character that XML writes as a predefined
  // entity; then no text can be ruled out by its bytes alone.
  bool markup_in_texts_ = false;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_DOCX_KEPT_CARRIERS_H_
