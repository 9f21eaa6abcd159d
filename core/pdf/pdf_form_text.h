// The values of a PDF page's form fields, read as text of the page.
//
// PDFium's text layer holds only the page's own content, while a field draws
// its value over the page through its widget: a value the user typed (an
// address, a number) would otherwise be shown and printed but never searched.
#ifndef NUVREL_CORE_PDF_PDF_FORM_TEXT_H_
#define NUVREL_CORE_PDF_PDF_FORM_TEXT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/base/core_error.h"
#include "core/ocr/char_box.h"
#include "core/pdf/pdf_content.h"
#include "core/pdf/pdfium_binding.h"

namespace nuvrel {

// The most UTF-16 code units of one field value that are read; a larger
// value is left out (the copy's form-field warning still stands for it).
inline constexpr unsigned long kMaxFieldValueUnits = 1 << 20;

// The most characters the fields of one page may add to its text: each
// character also gets a box, and a page of a few kilobytes could otherwise
// show a million-character value through thousands of fields.
inline constexpr size_t kMaxFieldCharsPerPage = size_t{1} << 22;

// Appends the value of every text and choice field shown on `page`, in
// annotation order, to `text`, each on a line of its own, with its
// characters' boxes spread evenly over its first widget's rectangle (placed
// by `place` into the displayed page), and records each widget that shows
// it in `fields`, every one with the value's range. A field shown by many
// widgets is read once. Empty values add nothing. Without a form (`form`
// null) nothing is read. Fails when the values pass
// kMaxFieldCharsPerPage.
Result<void> append_field_values(const Pdfium& pdfium, pdfium::Page page, pdfium::FormHandle form,
                                 const std::function<CharBox(const CharBox&)>& place, std::string& text,
                                 std::vector<CharBox>& boxes, std::vector<PdfFieldText>& fields);

}  // namespace nuvrel

#endif  // NUVREL_CORE_PDF_PDF_FORM_TEXT_H_
