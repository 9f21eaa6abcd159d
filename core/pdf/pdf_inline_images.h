// The inline pictures of PDF page content (BI ... ID data EI), and the named
// resources it draws, found while the content streams pass by in pieces.
//
// An inline picture's data sits inside the content stream, so the stream's
// own size says nothing of the bitmap the renderer makes of it: a few
// kilobytes of deflated data can declare 40000 x 20000 pixels. Nor does it
// say what the forms, pictures and patterns it names cost, each time it
// draws them. The scanner reads just enough of the content's syntax
// (strings, comments and the pictures' own data skipped) to add up what
// the pictures declare and to report each use of a named resource.
#ifndef NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_
#define NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nuvrel {

class InlineImageScanner {
 public:
  // Called for each operator that draws a named resource (Do, gs, Tf, scn,
  // SCN, sh) with the operator and the last name among its operands (its
  // #xx escapes decoded), such as ("Do", "/Im1").
  using UseSink = std::function<void(std::string_view op, std::string_view name)>;

  InlineImageScanner() = default;
  explicit InlineImageScanner(UseSink on_use) : on_use_(std::move(on_use)) {}

  // Reads the next bytes of the content; a stream may arrive in any pieces.
  void feed(std::string_view bytes);

  // What the pictures seen so far decode to: width x height x components x
  // bits per component / 8 each, saturating far above any limit.
  size_t decoded_bytes() const { return decoded_; }
  // The operators seen so far: each makes at most one object of the page.
  size_t operators() const { return operators_; }
  // The bytes of the strings seen so far (a hex string's at two digits a
  // byte): at most the characters the content shows.
  size_t string_bytes() const { return string_bytes_ + hex_digits_ / 2; }

 private:
  enum class State { kTokens, kString, kHexString, kComment, kData };

  void step(char c);
  void end_token();

  State state_ = State::kTokens;
  int string_depth_ = 0;
  bool escaped_ = false;
  // The regular token being read: a name whole (up to the longest a name
  // may be), any other only as far as telling operators apart needs.
  std::string token_;
  std::string last_name_;  // among the operands since the last operator
  UseSink on_use_;
  bool in_dictionary_ = false;
  std::string dictionary_;  // between BI and ID, capped
  int end_match_ = 0;       // how much of white space, "E", "I" the data has just shown
  size_t decoded_ = 0;
  bool after_less_than_ = false;  // a "<" that may open a hex string or a dictionary
  size_t operators_ = 0;
  size_t string_bytes_ = 0;
  size_t hex_digits_ = 0;
};

// The category of resources the operator the scanner reports draws from:
// "/XObject" for Do, "/ExtGState" for gs, and so on.
const char* pdf_resource_category(std::string_view op);

// What an inline picture's dictionary (the text between BI and ID, short
// or full key names) declares its decoded size to be.
size_t inline_picture_bytes(std::string_view dictionary);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_
