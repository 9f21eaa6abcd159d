// What a PDF document holds once opened: its text and the pages' geometry.
#ifndef NUVREL_CORE_PDF_CONTENT_H_
#define NUVREL_CORE_PDF_CONTENT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/char_box.h"

namespace nuvrel {

struct PdfPage {
  std::vector<CharBox> boxes;  // in the order of the page's text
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

#endif  // NUVREL_CORE_PDF_CONTENT_H_
