#include "core/copy/pdf_kept_carriers.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <string>

namespace nuvrel {
namespace {

const std::string kText = "Write to alice.smith@example.com today.";
const KeptTexts kKept(kText, {Span{9, 32}});

using Action = std::function<QPDFObjectHandle(QPDF&)>;

QPDFObjectHandle uri(const std::string& target) {
  return QPDFObjectHandle::parse("<< /S /URI /URI (" + target + ") >>");
}

QPDFObjectHandle script(QPDF& pdf, const std::string& text) {
  QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /JavaScript >>");
  action.replaceKey("/JS", QPDFObjectHandle::newStream(&pdf, text));
  return action;
}

// A one-page document whose page has a link with the action `make` builds,
// run through strip_kept_carriers; whether the link kept its action.
bool link_keeps_action(const Action& make) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle link = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"));
  link.replaceKey("/A", make(pdf));
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({link}));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  strip_kept_carriers(pdf, kKept);
  return QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Annots").getArrayItem(0).hasKey(
      "/A");
}

TEST(PdfKeptCarriers, ALinkLosesEveryActionThatCouldHoldAKeptText) {
  struct Case {
    const char* name;
    Action make;
    bool kept;
  };
  const Case cases[] = {
      {"a link to another site stays", [](QPDF&) { return uri("https://example.com/"); }, true},
      {"a mailto to the kept address goes", [](QPDF&) { return uri("mailto:Alice.Smith%40example.com"); }, false},
      {"the address at the end of an action chain deeper than the walk goes",
       [](QPDF&) {
         QPDFObjectHandle action = uri("mailto:alice.smith@example.com");
         for (int i = 0; i < 40; ++i) {
           QPDFObjectHandle outer = uri("https://example.com/");
           outer.replaceKey("/Next", action);
           action = outer;
         }
         return action;
       },
       false},
      {"a script whose text is a stream goes",
       [](QPDF& pdf) { return script(pdf, "app.mailMsg({cTo: 'alice.smith@example.com'});"); }, false},
      {"a script stream without the address stays", [](QPDF& pdf) { return script(pdf, "app.alert('hello');"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link_keeps_action(c.make), c.kept);
  }
}

// A choice field whose chosen value is the kept text keeps neither the value
// nor that choice; another field loses the choice (and the appearance that
// may list it) but keeps its own value.
TEST(PdfKeptCarriers, AChoiceFieldLosesTheKeptChoice) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle chosen = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Rect [0 0 10 10] /V (alice.smith@example.com)"
      " /Opt [(bob@example.com) [(a) (Alice.Smith@example.com)] (carol@example.com)] /AP << >> >>"));
  QPDFObjectHandle other = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Rect [0 20 10 30] /V (bob@example.com)"
      " /Opt [(bob@example.com) (alice.smith@example.com)] /AP << >> >>"));
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({chosen, other}));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  strip_kept_carriers(pdf, kKept);
  EXPECT_FALSE(chosen.hasKey("/V"));
  EXPECT_FALSE(chosen.hasKey("/AP"));
  EXPECT_EQ(chosen.getKey("/Opt").unparse(), "[ (bob@example.com) (carol@example.com) ]");
  EXPECT_EQ(other.getKey("/V").getUTF8Value(), "bob@example.com");
  EXPECT_EQ(other.getKey("/Opt").unparse(), "[ (bob@example.com) ]");
  EXPECT_FALSE(other.hasKey("/AP")) << "a list would still draw the choice";
}

}  // namespace
}  // namespace nuvrel
