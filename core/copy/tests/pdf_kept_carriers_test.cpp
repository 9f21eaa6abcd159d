#include "core/copy/pdf_kept_carriers.h"

#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <string>
#include <vector>

namespace nuvrel {
namespace {

const std::string kText = "Write to alice.smith@example.com today.";
const KeptTexts kKept(kText, {Span{9, 32}});

QPDFObjectHandle parse(QPDF& pdf, const std::string& text) {
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(&pdf, text));
}

QPDFObjectHandle add_page(QPDF& pdf, const std::string& extra = "") {
  QPDFObjectHandle page = parse(pdf, "<< /Type /Page /MediaBox [0 0 200 100] " + extra + " >>");
  page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 10 50 Td (Nothing to hide) Tj ET"));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

std::string deflated(const std::string& data) {
  Pl_Buffer out("out");
  Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
  flate.writeString(data);
  flate.finish();
  auto buffer = out.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

constexpr auto kEverything = CarrierSearchScope::kEverything;
constexpr auto kAnnotations = CarrierSearchScope::kAnnotations;
constexpr auto kNothing = CarrierSearchScope::kNothing;

std::vector<KeptCarrierPage> search(QPDF& pdf, const std::vector<CarrierSearchScope>& scopes) {
  auto found = find_kept_carriers(pdf, scopes, kKept);
  EXPECT_TRUE(found) << found.error().text();
  return found ? *found : std::vector<KeptCarrierPage>(scopes.size());
}

// The address written the ways a PDF writes text: the search must read
// each of them, and none of the near misses.
TEST(PdfKeptCarriers, FindsTheTextHoweverItIsWritten) {
  using Make = std::function<void(QPDF&, QPDFObjectHandle)>;
  auto key = [](const std::string& value) {
    return Make([value](QPDF& pdf, QPDFObjectHandle page) {
      page.replaceKey("/PieceInfo", QPDFObjectHandle::parse(&pdf, "<< /App << /Private " + value + " >> >>"));
    });
  };
  auto stream = [](const std::string& data, const std::string& dict = "<< >>") {
    return Make([data, dict](QPDF& pdf, QPDFObjectHandle page) {
      QPDFObjectHandle s = pdf.newStream(data);
      for (const auto& [k, v] : QPDFObjectHandle::parse(dict).ditems()) s.getDict().replaceKey(k, v);
      QPDFObjectHandle form = QPDFObjectHandle::parse("<< /XObject << >> >>");
      form.getKey("/XObject").replaceKey("/Fx", s);
      page.replaceKey("/Resources", form);
    });
  };
  struct Case {
    const char* name;
    Make make;
    bool found;
  };
  const Case cases[] = {
      {"a literal string, another case", key("(ALICE.Smith@Example.COM)"), true},
      {"octal escapes", key("(alice.smith\\100example\\056com)"), true},
      {"a hexadecimal string", key("<616c6963652e736d697468406578616d706c652e636f6d>"), true},
      {"UTF-16 with its byte order mark", key("<FEFF0061006C006900630065002E0073006D0069007400680040006500780061006D0070006C0065002E0063006F006D>"), true},
      {"percent-encoded", key("(mailto:alice.smith%40example.com)"), true},
      {"HTML character references", key("(mailto:alice.smith&#64;example&period;com)"), true},
      {"a decimal character reference without its semicolon", key("(alice.smith&#64example.com)"), true},
      {"a name", key("/alice.smith#40example.com"), true},
      {"a dictionary key", key("<< /alice.smith@example.com true >>"), true},
      {"another address", key("(alice.smith@example.org)"), false},
      {"the address cut by an escape that is no character", key("(alice.smith@\\\nexample.com)"), true},
      {"a comment in a content stream", stream("% alice.smith@example.com\nq Q"), true},
      {"a hexadecimal string in a content stream", stream("BT <616c6963652e736d697468406578616d706c652e636f6d> Tj ET"), true},
      {"escapes in a content stream", stream("BT (alice\\056smith\\100example.com) Tj ET"), true},
      {"a compressed stream", stream(deflated("BT (alice.smith@example.com) Tj ET"), "<< /Filter /FlateDecode >>"), true},
      {"UTF-16LE in a stream", stream(std::string("a\0l\0i\0c\0e\0.\0s\0m\0i\0t\0h\0@\0e\0x\0a\0m\0p\0l\0e\0.\0c\0o\0m\0", 46)), true},
      {"a picture's samples are not read", stream("alice.smith@example.com", "<< /Subtype /Image >>"), false},
      {"a stream that cannot be decoded counts as holding it", stream("not deflated", "<< /Filter /FlateDecode >>"), true},
      {"a stream without the address", stream("BT (Nothing) Tj ET"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF pdf;
    pdf.emptyPDF();
    c.make(pdf, add_page(pdf));
    EXPECT_EQ(search(pdf, {kEverything}).at(0).holds, c.found);
  }
}

// The walk goes everywhere the copy of a page goes, without recursion and
// however deep, but not to other pages: an action that goes to page 1 names
// it, and page 1 is not copied along with page 2.
TEST(PdfKeptCarriers, WalksEverythingAPageTakesAlongButOtherPages) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle first = add_page(pdf, "/PieceInfo << /A (alice.smith@example.com) >>");
  QPDFObjectHandle second = add_page(pdf);
  QPDFObjectHandle link = parse(pdf, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  link.replaceKey("/Dest", QPDFObjectHandle::newArray({first, QPDFObjectHandle::newName("/Fit")}));
  second.replaceKey("/Annots", QPDFObjectHandle::newArray({link}));
  // Page 3's action chain is deeper than any recursion would go.
  QPDFObjectHandle third = add_page(pdf);
  QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /URI /URI (mailto:alice.smith@example.com) >>");
  for (int i = 0; i < 100000; ++i) {
    QPDFObjectHandle outer = parse(pdf, "<< /S /URI /URI (https://example.com/) >>");
    outer.replaceKey("/Next", action);
    action = outer;
  }
  third.replaceKey("/AA", QPDFObjectHandle::parse("<< >>"));
  third.getKey("/AA").replaceKey("/O", action);
  // Page 2, searched first and clean, also names page 3: that must not
  // make page 3 count as clean when its own turn comes.
  QPDFObjectHandle onward = parse(pdf, "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] >>");
  onward.replaceKey("/Dest", QPDFObjectHandle::newArray({third, QPDFObjectHandle::newName("/Fit")}));
  second.getKey("/Annots").appendItem(onward);
  // Page 4 shares page 2's link, which was found clean: still clean.
  QPDFObjectHandle fourth = add_page(pdf);
  fourth.replaceKey("/Annots", QPDFObjectHandle::newArray({link}));

  const auto pages = search(pdf, {kEverything, kEverything, kEverything, kEverything});
  EXPECT_TRUE(pages[0].holds);
  EXPECT_FALSE(pages[1].holds);
  EXPECT_TRUE(pages[2].holds);
  EXPECT_FALSE(pages[3].holds);
  // A page drawn as a picture has its annotations alone looked at; a page
  // the search is told to leave alone is not looked at at all.
  const auto scoped = search(pdf, {kAnnotations, kEverything, kNothing, kEverything});
  EXPECT_FALSE(scoped[0].holds);
  EXPECT_FALSE(scoped[2].holds);
}

// A field's value reaches a widget through the field hierarchy: a widget
// whose sibling's field holds the address holds it too.
TEST(PdfKeptCarriers, ReachesAFieldValueThroughTheFieldHierarchy) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = add_page(pdf);
  QPDFObjectHandle parent = parse(pdf, "<< /T (contact) >>");
  QPDFObjectHandle holder = parse(pdf, "<< /T (mail) /FT /Tx /V (alice.smith@example.com) >>");
  QPDFObjectHandle widget = parse(pdf, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (other) /V (none) /Rect [10 20 60 40] >>");
  holder.replaceKey("/Parent", parent);
  widget.replaceKey("/Parent", parent);
  widget.replaceKey("/P", page);
  parent.replaceKey("/Kids", QPDFObjectHandle::newArray({holder, widget}));
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
  const auto pages = search(pdf, {kEverything});
  EXPECT_TRUE(pages[0].holds);
  EXPECT_EQ(pages[0].drawn, (std::vector<Rect>{{9, 19, 61, 41}}));
}

// Annotations that hold the address and may be drawn give their rectangle
// in the displayed page (cropped and turned as the renderer shows it);
// links and hidden annotations hold it without drawing it.
TEST(PdfKeptCarriers, DrawnAnnotationsGiveTheirRectangleInTheDisplayedPage) {
  struct Case {
    const char* name;
    std::string page;
    std::string annotation;
    std::vector<Rect> drawn;
  };
  const std::string stamp = "/Subtype /Stamp /Rect [10 20 60 40] /Contents (alice.smith@example.com)";
  const Case cases[] = {
      {"upright", "", stamp, {{9, 19, 61, 41}}},
      {"cropped", "/CropBox [5 10 200 100]", stamp, {{4, 9, 56, 31}}},
      {"turned a quarter clockwise", "/Rotate 90", stamp, {{19, 139, 41, 191}}},
      {"turned half", "/Rotate 180", stamp, {{139, 59, 191, 81}}},
      {"turned a quarter back", "/Rotate -90", stamp, {{59, 9, 81, 61}}},
      {"a link", "", "/Subtype /Link /Rect [10 20 60 40] /Contents (alice.smith@example.com)", {}},
      {"hidden", "", stamp + " /F 2", {}},
      {"without a rectangle", "", "/Subtype /Stamp /Contents (alice.smith@example.com)", {}},
      {"without the address", "", "/Subtype /Stamp /Rect [10 20 60 40] /Contents (hello)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = add_page(pdf, c.page);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({parse(pdf, "<< /Type /Annot " + c.annotation + " >>")}));
    EXPECT_EQ(search(pdf, {kEverything}).at(0).drawn, c.drawn);
  }
}

TEST(PdfKeptCarriers, NothingIsFoundWithoutKeptTexts) {
  QPDF pdf;
  pdf.emptyPDF();
  add_page(pdf, "/PieceInfo << /A (alice.smith@example.com) >>");
  auto found = find_kept_carriers(pdf, {kEverything}, KeptTexts(kText, {}));
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->at(0).holds);
}

}  // namespace
}  // namespace nuvrel
