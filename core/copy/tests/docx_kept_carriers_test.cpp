#include "core/copy/docx_kept_carriers.h"

#include <random>

#include <gtest/gtest.h>

#include "core/base/percent_decoding.h"
#include "core/base/utf16.h"
#include "core/docx/xml_pull_reader.h"
#include "core/tests/masks.h"

namespace nuvrel {
namespace {

using testing::masks;

const std::string kWord = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string kRels = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// What each kind of entry keeps of a redacted "jo@x.org" (M: its eight
// masks) and whether the copy must name it in a warning.
TEST(DocxKeptCarriersTest, EachKindOfEntryLosesTheTextWhereverItCan) {
  const std::string m = masks(8);
  struct Case {
    const char* name;
    std::string entry;
    std::string content;
    bool text_part;
    std::string expected;
    bool left;
  } cases[] = {
      {"text, CDATA and a comment of an XML part", "word/charts/chart1.xml",
       "<c><v>jo@x.org</v><t><![CDATA[to jo@x.org]]></t><!-- jo@x.org --></c>", false,
       "<c><v>" + m + "</v><t><![CDATA[to " + m + "]]></t><!-- " + m + " --></c>", false},
      {"attribute values, encoded or not", "word/settings.xml",
       "<w:s " + kWord + "><w:docVar w:name='a' w:val=\"jo&#64;x.org\"/><w:alias w:val='Mail JO@X.ORG'/></w:s>",
       false,
       "<w:s " + kWord + "><w:docVar w:name='a' w:val=\"" + m + "\"/><w:alias w:val='Mail " + m + "'/></w:s>", false},
      {"a text part keeps its runs to the spans, not its attributes", "word/header7.xml",
       "<w:hdr " + kWord + "><w:p><w:bookmarkStart w:name=\"jo@x.org\"/><w:r><w:t>jo@x.org</w:t></w:r>"
       "<m:t xmlns:m=\"urn:m\">jo@x.org</m:t></w:p></w:hdr>",
       true,
       "<w:hdr " + kWord + "><w:p><w:bookmarkStart w:name=\"" + m + "\"/><w:r><w:t>jo@x.org</w:t></w:r>"
       "<m:t xmlns:m=\"urn:m\">" + m + "</m:t></w:p></w:hdr>",
       false},
      {"runs of a part that is not a text part", "word/orphan.xml",
       "<w:hdr " + kWord + "><w:t>jo@x.org</w:t></w:hdr>", false, "<w:hdr " + kWord + "><w:t>" + m + "</w:t></w:hdr>",
       false},
      {"an external target is masked, an internal one and the ids stay", "word/_rels/settings.xml.rels",
       "<Relationships><Relationship Id=\"jo@x.org\" Type=\"t\" Target=\"file:///jo%40x.org/a.dotm\" "
       "TargetMode=\"External\"/><Relationship Id=\"r2\" Type=\"t\" Target=\"jo@x.org.xml\"/></Relationships>",
       false,
       "<Relationships><Relationship Id=\"jo@x.org\" Type=\"t\" Target=\"file:///" + m + "/a.dotm\" "
       "TargetMode=\"External\"/><Relationship Id=\"r2\" Type=\"t\" Target=\"jo@x.org.xml\"/></Relationships>",
       true},
      {"a relationship reference and a namespace stay", "word/document.xml",
       "<w:d " + kWord + " " + kRels + " xmlns:j=\"urn:jo@x.org\"><w:p r:id=\"jo@x.org\"/></w:d>", true,
       "<w:d " + kWord + " " + kRels + " xmlns:j=\"urn:jo@x.org\"><w:p r:id=\"jo@x.org\"/></w:d>", true},
      {"the content types stay", "[Content_Types].xml", "<Types><Override PartName=\"/jo@x.org.xml\"/></Types>", false,
       "<Types><Override PartName=\"/jo@x.org.xml\"/></Types>", true},
      {"an element's name stays", "customXml/item1.xml", "<jo@x.org/>", false, "<jo@x.org/>", true},
      {"HTML masks with references", "word/afchunk.htm", "<p>Mail jo&#64;x.org</p>", false,
       "<p>Mail &#9608;&#9608;&#9608;&#9608;&#9608;&#9608;&#9608;&#9608;</p>", false},
      {"a MIME archive through quoted-printable", "word/afchunk.mht", "Mail jo=\r\n=40x.org\r\n", false,
       "Mail &#9608;&#9608;&#9608;&#9608;&#9608;&#9608;&#9608;&#9608;\r\n", false},
      {"plain text in place", "word/notes.txt", "Contact: jo@x.org\n", false, "Contact: " + m + "\n", false},
      {"XML that is not well-formed is masked as text", "word/broken.xml", "<a><b>jo@x.org</a>", false,
       "<a><b>" + m + "</a>", false},
      {"a picture is kept and named", "word/media/image1.png", std::string("\x89PNG\0\0tEXtjo@x.org\xFF", 19), false,
       std::string("\x89PNG\0\0tEXtjo@x.org\xFF", 19), true},
      {"a picture holding it in UTF-16 too", "word/media/image2.emf", std::string("\x01\0j\0o\0@\0x\0.\0o\0r\0g\0\xFF", 19),
       false, std::string("\x01\0j\0o\0@\0x\0.\0o\0r\0g\0\xFF", 19), true},
      {"an embedded object is named by the copy anyway", "word/embeddings/oleObject1.bin", "jo@x.org", false,
       "jo@x.org", false},
      {"nothing to mask", "word/styles.xml", "<w:styles " + kWord + "/>", false, "<w:styles " + kWord + "/>", false},
  };
  const DocxKeptCarriers carriers({"jo@x.org"}, U'\u2588');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DocxKeptCarriers::Masked masked = carriers.mask_entry(c.entry, c.content, c.text_part);
    EXPECT_EQ(masked.content, c.expected);
    EXPECT_EQ(masked.left, c.left);
  }
}

// A redacted text with a character XML escapes is found behind its
// entity; one without is found behind any other escape only.
TEST(DocxKeptCarriersTest, TextsAreFoundBehindTheEscapesTheyNeed) {
  const DocxKeptCarriers ampersand({"smith & co"}, U'\u2588');
  EXPECT_EQ(ampersand.mask_entry("word/orphan.xml", "<a>Smith &amp; Co</a>", false).content,
            "<a>" + masks(5) + " " + masks(1) + " " + masks(2) + "</a>");
  const DocxKeptCarriers address({"jo@x.org"}, U'\u2588');
  EXPECT_EQ(address.mask_entry("word/orphan.xml", "<a>jo&commat;x.org &amp; jo%40x.org</a>", false).content,
            "<a>" + masks(8) + " &amp; " + masks(8) + "</a>");
  EXPECT_EQ(address.mask_entry("word/orphan.xml", "<a>jo &amp; x.org</a>", false).content, "<a>jo &amp; x.org</a>");
}

// Parts made at random of pieces that spell the text in every way the pass
// undoes, in text, attribute values, CDATA and comments, each piece a word
// of its own: the copy of each is still well-formed XML, and no text, value
// or section of it holds the text any more, however it is decoded.
TEST(DocxKeptCarriersTest, RandomPartsStayWellFormedAndLoseTheText) {
  const std::vector<std::string> pieces = {"jo@x.org", "Jo@X.Org", "jo&#64;x.org", "jo%40x.org", "jo&#x40;x&#46;org",
                                           "&amp;", "&lt;", "a", "jo", "@x.org", "\xC3\xA9"};
  const std::vector<std::string> between = {" ", "-", ",", "\n", "%"};
  std::mt19937 random(11);
  const auto words = [&](int most) {
    std::string out;
    for (int n = static_cast<int>(random() % most); n > 0; --n) {
      out += pieces[random() % pieces.size()] + between[random() % between.size()];
    }
    return out;
  };
  const DocxKeptCarriers carriers({"jo@x.org"}, U'\u2588');
  for (int round = 0; round < 300; ++round) {
    std::string xml = "<r>";
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      switch (random() % 4) {
        case 0: xml += "<e a=\"" + words(4) + "\" b='" + words(3) + "'>" + words(5) + "</e>"; break;
        case 1: xml += "<![CDATA[" + words(4) + "]]>"; break;
        case 2: xml += "<!--" + words(4) + "-->"; break;
        default: xml += words(5); break;
      }
    }
    xml += "</r>";
    SCOPED_TRACE(xml);
    const DocxKeptCarriers::Masked masked = carriers.mask_entry("word/part.xml", xml, false);
    EXPECT_FALSE(masked.left);
    XmlPullReader reader(masked.content);
    for (;;) {
      Result<std::optional<XmlEvent>> next = reader.next();
      ASSERT_TRUE(next) << next.error().text() << "\n" << masked.content;
      if (!*next) break;
      std::string text;
      for_each_xml_attribute((*next)->raw, [&text](std::string_view, std::string_view value) {
        ASSERT_TRUE(xml_unescape_append(text, value));
        text += ' ';
      });
      if ((*next)->kind == XmlEventKind::kText) ASSERT_TRUE(xml_unescape_append(text, (*next)->raw));
      if ((*next)->kind != XmlEventKind::kText && (*next)->kind != XmlEventKind::kStart) text += (*next)->raw;
      for (std::string form : {text, percent_decoded(text)}) {
        for (char& c : form) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(form.find("jo@x.org"), std::string::npos) << masked.content;
      }
    }
  }
}

// A part in UTF-16 is searched as text and written back in its own byte
// order, its byte-order mark included.
TEST(DocxKeptCarriersTest, PartsInUtf16StayInUtf16) {
  const DocxKeptCarriers carriers({"jo@x.org"}, U'\u2588');
  for (const Utf16Order order : {Utf16Order::kLittleEndian, Utf16Order::kBigEndian}) {
    const std::string source = utf8_to_utf16("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"jo@x.org\">"
                                             "Jo@x.org</a>",
                                             order);
    const DocxKeptCarriers::Masked masked = carriers.mask_entry("customXml/item1.xml", source, false);
    EXPECT_EQ(masked.content,
              utf8_to_utf16("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"" + masks(8) + "\">" +
                                masks(8) + "</a>",
                            order));
    EXPECT_FALSE(masked.left);
  }
}

}  // namespace
}  // namespace nuvrel
