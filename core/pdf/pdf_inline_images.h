// The inline pictures of PDF page content (BI ... ID data EI), found while
// the content streams pass by in pieces.
//
// An inline picture's data sits inside the content stream, so the stream's
// own size says nothing of the bitmap the renderer makes of it: a few
// kilobytes of deflated data can declare 40000 x 20000 pixels. The scanner
// reads just enough of the content's syntax (strings, comments and the
// pictures' own data skipped) to add up what the pictures declare.
#ifndef NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_
#define NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvrel {

class InlineImageScanner {
 public:
  // Reads the next bytes of the content; a stream may arrive in any pieces.
  void feed(std::string_view bytes);

  // What the pictures seen so far decode to: width x height x components x
  // bits per component / 8 each, saturating far above any limit.
  size_t decoded_bytes() const { return decoded_; }

 private:
  enum class State { kTokens, kString, kComment, kData };

  void step(char c);
  void end_token();

  State state_ = State::kTokens;
  int string_depth_ = 0;
  bool escaped_ = false;
  // The regular token being read, kept only as far as telling "BI" and "ID"
  // from anything else needs.
  std::string token_;
  bool in_dictionary_ = false;
  std::string dictionary_;  // between BI and ID, capped
  int end_match_ = 0;       // how much of white space, "E", "I" the data has just shown
  size_t decoded_ = 0;
};

// What an inline picture's dictionary (the text between BI and ID, short
// or full key names) declares its decoded size to be.
size_t inline_picture_bytes(std::string_view dictionary);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_INLINE_IMAGES_H_
