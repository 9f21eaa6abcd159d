// What a PDF document holds once opened: its text and the pages' geometry.
#ifndef NUVREL_CORE_PDF_PDF_CONTENT_H_
#define NUVREL_CORE_PDF_PDF_CONTENT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/ocr/char_box.h"

namespace nuvrel {

// A form field's value read as text of the page its widget is drawn on: the
// value's byte range in the page's text and the widget's rectangle (points,
// origin at the bottom left of the displayed page). The value's characters
// have boxes spread over the rectangle, while the field draws its value in a
// font and place of its own: a redaction in the value covers the whole
// rectangle.
struct PdfFieldText {
  size_t start = 0;
  size_t end = 0;
  float l = 0, b = 0, r = 0, t = 0;
};

struct PdfPage {
  std::vector<CharBox> boxes;  // in the order of the page's text
  std::vector<PdfFieldText> fields;  // after the text layer's (or OCR's) text
  size_t start = 0;            // byte range of the page's text in PdfContent::text
  size_t end = 0;
  float width = 0;   // points
  float height = 0;  // points
  bool ocr = false;  // the page's text was read by OCR
  // What the page holds that its text layer does not say: pictures (which
  // may show text, unread unless the page was read by OCR) and annotations
  // with text of their own (notes, comments, free text), some of which
  // (free text with an appearance) also show their text on the page.
  bool has_pictures = false;
  // Read by OCR, the page draws a picture the renderer cannot decode (or too
  // many to try each): what it holds was not read.
  bool has_undecodable_pictures = false;
  // Read by OCR, the page draws a picture partly hidden, past the page as
  // shown or under a shape drawn over it: what is hidden was not read.
  bool has_partly_hidden_pictures = false;
  bool has_annotation_text = false;
  bool has_drawn_annotation_text = false;
};

struct PdfContent {
  std::string text;
  std::vector<PdfPage> pages;
  bool has_attachments = false;
  bool has_form_fields = false;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_CONTENT_H_
