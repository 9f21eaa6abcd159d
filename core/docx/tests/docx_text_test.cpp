/*
 * Writes Word packages to a temporary directory, runs the extraction on them and compares the
 * joined text, the byte range of each w:t element and the names of the parts in the order read.
 * Expected offsets count into the whole joined text, so a change to paragraph ends or to the
 * separator between parts shifts the ranges of later runs too. Failures are checked on two levels:
 * the outer message through error_text and the cause through root_text. Some tests enter through
 * load_document instead, to cover the choice by extension.
 */
#include "core/docx/docx_text.h"

#include <gtest/gtest.h>

#include "core/document.h"
#include "core/tests/docx_packages.h"
#include "core/tests/ocr_fixtures.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

using testing::body_xml;
using testing::Entries;
using testing::TempDir;
using Runs = std::vector<std::pair<size_t, size_t>>;

// These helpers paste their arguments in as markup without escaping, so a case can pass elements,
// entities or malformed XML, and must write "&amp;" itself where it wants an ampersand.
std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string run(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
// The root only makes the part look natural: a part's kind comes from its name, relationships and
// content type, and the extraction never looks at the root element.
std::string part_xml(const char* root, const std::string& paragraphs) {
  return std::string("<w:") + root + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         paragraphs + "</w:" + root + ">";
}

class DocxTextTest : public ::testing::Test {
 protected:
  // Each call writes to the same path, so a test that extracts twice works on the later package
  // the second time. The content returned owns its text and does not depend on the file any more.
  Result<DocxContent> extract(const Entries& entries) {
    const auto path = dir_.path() / "doc.docx";
    testing::write_package(path, entries);
    return extract_docx_text(path);
  }

  TempDir dir_;
};

// "Hello" fills bytes 0 to 5, its paragraph's line feed is byte 5, and "World" starts at 6. Ranges
// are half open and leave the line feed out.
TEST_F(DocxTextTest, ParagraphsEndInLineFeedsAndRunsPointIntoTheText) {
  auto content = extract({{"word/document.xml", body_xml(para(run("Hello")) + para(run("World")))}});
  ASSERT_TRUE(content) << content.error().text();
  EXPECT_EQ(content->text, "Hello\nWorld\n");
  ASSERT_EQ(content->parts.size(), 1u);
  EXPECT_EQ(content->parts[0].name, "word/document.xml");
  EXPECT_EQ(content->parts[0].runs, (Runs{{0, 5}, {6, 11}}));
}

// Each case is the body of a one-part package. Ranges count bytes, not characters: in "A & B é"
// the last letter takes two bytes, so the run ends at 8 rather than 7. A w:br or w:tab adds its
// character only while no w:t is open, which is why "a", a break, a tab and "b" give runs 0 to 1
// and 3 to 4, yet the same elements inside one w:t leave the run "ab" whole. The unknown entity
// outside a run passes because only text inside runs is unescaped.
TEST_F(DocxTextTest, ElementRulesOfOnePart) {
  struct Case {
    const char* name;
    std::string paragraphs;
    std::string text;
    Runs runs;
  } cases[] = {
      {"a run split over two w:t gives adjacent runs", para(run("Ja") + run("ne")), "Jane\n", {{0, 2}, {2, 4}}},
      {"an empty w:t is a run of no characters", para(run("a") + "<w:r><w:t/></w:r>" + run("b")), "ab\n",
       {{0, 1}, {1, 1}, {1, 2}}},
      {"an empty paragraph adds nothing", "<w:p/>" + para(run("x")), "x\n", {{0, 1}}},
      {"breaks and tabs between runs", para(run("a") + "<w:r><w:br/><w:tab/></w:r>" + run("b")), "a\n\tb\n",
       {{0, 1}, {3, 4}}},
      {"a tab stop in paragraph properties is a tab too",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + run("x") + "</w:p>", "\tx\n",
       {{1, 2}}},
      {"breaks and tabs inside a run add nothing", para("<w:r><w:t>a<w:br/><w:tab/>b</w:t></w:r>"), "ab\n",
       {{0, 2}}},
      {"deleted text and field instructions are not text",
       para("<w:r><w:delText>old</w:delText></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>" + run("new")),
       "new\n", {{0, 3}}},
      {"text outside runs is ignored, even with unknown entities", para("loose &nbsp; text" + run("in")), "in\n",
       {{0, 2}}},
      {"entities and character references are unescaped", para(run("A &amp; B &#233;")), "A & B \xC3\xA9\n",
       {{0, 8}}},
      {"a CDATA section in a run is its text, taken literally",
       para("<w:r><w:t>a<![CDATA[ & <b>]]>b</w:t></w:r>"), "a & <b>b\n", {{0, 8}}},
      {"a CDATA section outside runs is not text", para("<w:r><![CDATA[hidden]]></w:r>" + run("x")), "x\n",
       {{0, 1}}},
      {"other prefixes do not count", para("<x:t xmlns:x=\"urn:x\">no</x:t>" + run("yes")), "yes\n", {{0, 3}}},
      {"white space in a run is kept", para("<w:r><w:t xml:space=\"preserve\">  two  </w:t></w:r>"), "  two  \n",
       {{0, 7}}},
  };
  for (const Case& c : cases) {
    auto content = extract({{"word/document.xml", body_xml(c.paragraphs)}});
    // A failed extraction ends the whole test here, since the checks below would read a content
    // that does not exist. A mismatch in those checks lets the remaining cases run.
    ASSERT_TRUE(content) << c.name << ": " << content.error().text();
    EXPECT_EQ(content->text, c.text) << c.name;
    EXPECT_EQ(content->parts[0].runs, c.runs) << c.name;
  }
}

// Each part's text ends in its paragraph's line feed and the separator adds two more, hence three
// between texts. "body" and its line feed take bytes 0 to 5, the separator 5 to 7, so "h1" lies at
// 7 to 9. Kinds come from the names here, and those are compared with case: "word/Header3.xml" is
// left out, as is "word/header4.xml.rels", which does not end in ".xml".
TEST_F(DocxTextTest, PartsInOrderJoinedByBlankLines) {
  // Archive order is deliberately scrambled; the extraction order is fixed.
  auto content = extract({
      {"word/glossary/document.xml", part_xml("glossaryDocument", para(run("glossary")))},
      {"word/comments.xml", part_xml("comments", para(run("comment")))},
      {"word/footer1.xml", part_xml("ftr", para(run("footer")))},
      {"word/header2.xml", part_xml("hdr", para(run("h2")))},
      {"word/endnotes.xml", part_xml("endnotes", para(run("endnote")))},
      {"word/header10.xml", part_xml("hdr", para(run("h10")))},
      {"word/footnotes.xml", part_xml("footnotes", para(run("footnote")))},
      {"word/header1.xml", part_xml("hdr", para(run("h1")))},
      {"word/Header3.xml", part_xml("hdr", para(run("case differs")))},
      {"word/header4.xml.rels", part_xml("hdr", para(run("not xml")))},
      {"word/styles.xml", part_xml("styles", para(run("not a text part")))},
      {"word/document.xml", body_xml(para(run("body")))},
  });
  ASSERT_TRUE(content) << content.error().text();
  EXPECT_EQ(content->text,
            "body\n\n\nh1\n\n\nh10\n\n\nh2\n\n\nfooter\n\n\nfootnote\n\n\nendnote\n\n\ncomment\n\n\nglossary\n");
  std::vector<std::string> names;
  for (const DocxPart& part : content->parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"word/document.xml", "word/header1.xml", "word/header10.xml",
                                             "word/header2.xml", "word/footer1.xml", "word/footnotes.xml",
                                             "word/endnotes.xml", "word/comments.xml",
                                             "word/glossary/document.xml"}));
  // Runs keep increasing across parts.
  EXPECT_EQ(content->parts[1].runs, (Runs{{7, 9}}));
}

// The package names its parts through its relationships and content types;
// the names are its own choice. Whatever the names, the text parts are read
// by kind in the usual order.
TEST_F(DocxTextTest, TextPartsAreFoundByRelationshipsAndContentTypes) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Builds a relationships part from (type, target) pairs. A type without a slash gets the usual
  // prefix, and a target starting with "http" is marked External, which the lookup must skip.
  const auto relationships = [&rel](const std::vector<std::pair<std::string, std::string>>& targets) {
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 0;
    for (const auto& [type, target] : targets) {
      xml += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" +
             (type.find('/') == std::string::npos ? rel + type : type) + "\" Target=\"" + target + "\"" +
             (target.starts_with("http") ? " TargetMode=\"External\"" : "") + "/>";
    }
    return xml + "</Relationships>";
  };
  // The fixed prefix supplies the "wordprocessingml" that a content type must contain, and its
  // final dot completes endings such as ".header+xml".
  const auto types = [](const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string xml = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [part, type] : overrides) {
      xml += "<Override PartName=\"" + part + "\" ContentType=\"application/vnd.openxmlformats-officedocument."
             "wordprocessingml." + type + "\"/>";
    }
    return xml + "</Types>";
  };
  // The targets exercise path resolution: from "word/", "./parts/../bottom.xml" is
  // "word/bottom.xml", and from "doc/glossary/", "../f.xml" is "doc/f.xml". "REMARKS.XML" finds
  // "word/remarks.xml" through the lookup that ignores case. In the glossary case the footer is
  // found last, through the glossary's own relationships, yet is read before the glossary, because
  // the order goes by kind and not by discovery. In the last case the tag breaks off, so reading
  // stops without an error and "word/x.xml" gets no kind.
  struct Case {
    const char* name;
    Entries entries;
    std::vector<std::string> parts;
    std::string text;
  } cases[] = {
      {"a header, a footer and notes named by the body's relationships",
       {{"word/document.xml", body_xml(para(run("body")))},
        {"word/_rels/document.xml.rels",
         relationships({{"footnotes", "notes.xml"}, {"header", "Header1.xml"}, {"footer", "./parts/../bottom.xml"},
                        {"header", "http://example.com/header9.xml"}, {"styles", "styles.xml"}})},
        {"word/notes.xml", part_xml("footnotes", para(run("note")))},
        {"word/bottom.xml", part_xml("ftr", para(run("foot")))},
        {"word/Header1.xml", part_xml("hdr", para(run("head")))},
        {"word/styles.xml", part_xml("styles", para(run("style")))}},
       {"word/document.xml", "word/Header1.xml", "word/bottom.xml", "word/notes.xml"},
       "body\n\n\nhead\n\n\nfoot\n\n\nnote\n"},
      {"a header known by its content type, a target spelt in other case",
       {{"[Content_Types].xml", types({{"/word/hdr_first.xml", "header+xml"}})},
        {"word/hdr_first.xml", part_xml("hdr", para(run("first")))},
        {"word/_rels/document.xml.rels", relationships({{"comments", "REMARKS.XML"}})},
        {"word/remarks.xml", part_xml("comments", para(run("remark")))},
        {"word/document.xml", body_xml(para(run("body")))}},
       {"word/document.xml", "word/hdr_first.xml", "word/remarks.xml"}, "body\n\n\nfirst\n\n\nremark\n"},
      {"a main document of another name, its glossary and the glossary's footer",
       {{"_rels/.rels", relationships({{"officeDocument", "/doc/main.xml"}})},
        {"doc/main.xml", body_xml(para(run("main")))},
        {"doc/_rels/main.xml.rels", relationships({{"glossaryDocument", "glossary/doc2.xml"}})},
        {"doc/glossary/doc2.xml", part_xml("glossaryDocument", para(run("entry")))},
        {"doc/glossary/_rels/doc2.xml.rels", relationships({{"footer", "../f.xml"}})},
        {"doc/f.xml", part_xml("ftr", para(run("foot")))}},
       {"doc/main.xml", "doc/f.xml", "doc/glossary/doc2.xml"}, "main\n\n\nfoot\n\n\nentry\n"},
      {"relationships that cannot be read name nothing",
       {{"word/document.xml", body_xml(para(run("body")))},
        {"word/_rels/document.xml.rels", "<Relationships><Relationship Target=\"x.xml\""},
        {"word/x.xml", part_xml("hdr", para(run("x")))}},
       {"word/document.xml"}, "body\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = extract(c.entries);
    ASSERT_TRUE(content) << content.error().text();
    std::vector<std::string> names;
    for (const DocxPart& part : content->parts) names.push_back(part.name);
    EXPECT_EQ(names, c.parts);
    EXPECT_EQ(content->text, c.text);
  }
}

// Readers disagree on which of two entries of one name counts, so such a
// package is refused by name.
TEST_F(DocxTextTest, TwoEntriesOfOneNameAreRefusedNamingThem) {
  const auto path = dir_.path() / "twice.docx";
  // Python's zipfile accepts a second entry of the same name with just a warning, which the script
  // silences.
  testing::run_program({testing::kSystemPython, "-c",
                        "import sys, warnings, zipfile\n"
                        "warnings.simplefilter('ignore')\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "  z.writestr('word/document.xml', sys.argv[2])\n"
                        "  z.writestr('word/document.xml', sys.argv[3])\n",
                        path.string(), body_xml(para(run("shown"))), body_xml(para(run("hidden")))});
  auto document = load_document(path, nullptr);
  ASSERT_FALSE(document);
  // This error is returned without the "reading docx zip" context, so the message that names the
  // entry is the outer one.
  EXPECT_EQ(error_text(document.error()), "two entries of the package are named word/document.xml");
}

// The separator depends on whether there is text so far, not on whether the new part has any.
// "body" and its line feed end at 5, the header's separator at 7 and the footer's at 9, where
// "foot" begins.
TEST_F(DocxTextTest, EmptyPartStillAddsItsSeparatorAfterText) {
  auto content = extract({
      {"word/document.xml", body_xml(para(run("body")))},
      {"word/header1.xml", part_xml("hdr", "<w:p/>")},
      {"word/footer1.xml", part_xml("ftr", para(run("foot")))},
  });
  ASSERT_TRUE(content) << content.error().text();
  EXPECT_EQ(content->text, "body\n\n\n\n\nfoot\n");
  // A part without runs keeps its place in the list, so the footer is still at index 2.
  EXPECT_TRUE(content->parts[1].runs.empty());
  EXPECT_EQ(content->parts[2].runs, (Runs{{9, 13}}));

  // Before any text there is nothing to separate.
  content = extract({
      {"word/document.xml", body_xml("")},
      {"word/header1.xml", part_xml("hdr", para(run("head")))},
  });
  ASSERT_TRUE(content);
  EXPECT_EQ(content->text, "head\n");
}

// What counts is that at least one text part was found, not that the main document is among them.
TEST_F(DocxTextTest, HeaderWithoutBodyIsEnough) {
  auto content = extract({{"word/header1.xml", part_xml("hdr", para(run("only header")))}});
  ASSERT_TRUE(content) << content.error().text();
  EXPECT_EQ(content->text, "only header\n");

  // The capital in "word/Document.xml" keeps it from matching by name, and nothing else in the
  // package gives it a kind, so no part is left to read.
  content = extract({{"word/styles.xml", part_xml("styles", "")}, {"word/Document.xml", body_xml("")}});
  ASSERT_FALSE(content);
  EXPECT_EQ(error_text(content.error()), "not a DOCX (no word/document.xml)");
}

// The body is sound and read first, so the error must name the footer, the part that was being
// read when it arose. In the last case the inner start tag reopens the run, the first end tag
// closes it, and the second finds none open.
TEST_F(DocxTextTest, XmlFailuresNameThePart) {
  struct Case {
    const char* name;
    std::string xml;
    const char* inner;  // the start of the hidden cause
  } cases[] = {
      {"broken nesting", body_xml("<w:p><w:r></w:p>"), "xml: end tag </w:p> does not match <w:r>"},
      {"unknown entity in a run", body_xml(para(run("a &nbsp; b"))), "xml text: unknown entity &nbsp;"},
      {"invalid UTF-8 in a run", body_xml(para(run("\xFF"))), "xml text: text is not valid UTF-8"},
      {"a run closed twice", body_xml(para("<w:t>a<w:t>b</w:t></w:t>")), "</w:t> without <w:t>"},
  };
  for (const Case& c : cases) {
    auto content = extract({{"word/document.xml", body_xml(para(run("fine")))}, {"word/footer1.xml", c.xml}});
    ASSERT_FALSE(content) << c.name;
    EXPECT_EQ(error_text(content.error()), "extracting word/footer1.xml") << c.name;
    EXPECT_TRUE(content.error().root_text().starts_with(c.inner)) << c.name << ": " << content.error().root_text();
  }
}

// A package a few megabytes small whose body inflates past the limit (a
// decompression bomb) fails, naming the part, once the limit is reached:
// the rest is never inflated.
TEST_F(DocxTextTest, APartThatInflatesPastTheLimitFailsNamingIt) {
  const auto path = dir_.path() / "bomb.docx";
  // One byte over the limit is enough to cross it, which pins the exact boundary.
  ASSERT_TRUE(testing::make_fixtures("make_bombs.py", {"docx", path.string(), std::to_string(kMaxEntryBytes + 1)}));
  auto content = extract_docx_text(path);
  ASSERT_FALSE(content);
  // The error of reading an entry is passed on as it is, without "extracting", because it already
  // names the part.
  EXPECT_EQ(error_text(content.error()),
            "word/document.xml inflates to more than 268435456 bytes (256 MiB), the limit for one part of a package");
}

// Parts each within their limit that together inflate past the package's
// (forty headers of 256 MiB would make ten gigabytes) fail, naming the part
// that crossed it; nothing after it is inflated.
TEST_F(DocxTextTest, PartsThatTogetherInflatePastThePackageLimitFail) {
  const auto path = dir_.path() / "bomb.docx";
  // Just under the limit for one entry, so that only the package's total can fail.
  const size_t part = kMaxEntryBytes - 4096;
  // With the limits quoted in the messages this is 1073741824 / 268431360, rounded down to 4. The
  // body and three headers come to 1073725440 bytes, still 16384 below the limit, so the fourth
  // header crosses it. With single digits the byte order of the header names is also their numeric
  // order, which makes the last header the one named.
  const size_t headers = kMaxPackageBytes / part;  // with the body, one part more than the package holds
  ASSERT_TRUE(testing::make_fixtures("make_bombs.py",
                                     {"docx", path.string(), std::to_string(part), std::to_string(headers)}));
  auto content = extract_docx_text(path);
  ASSERT_FALSE(content);
  EXPECT_EQ(error_text(content.error()),
            "the package inflates to more than 1073741824 bytes (1 GiB) by word/header" + std::to_string(headers) +
                ".xml, the limit for a whole package");
}

// The outer message tells the two failures apart: a file that opens but is no archive reports the
// reading stage, while one that cannot be opened reports its path, with the system's error as the
// cause.
TEST_F(DocxTextTest, FilesThatAreNotPackages) {
  const auto not_zip = dir_.write("plain.docx", "just some text, not a ZIP archive");
  auto content = extract_docx_text(not_zip);
  ASSERT_FALSE(content);
  EXPECT_EQ(error_text(content.error()), "reading docx zip");

  const auto missing = dir_.path() / "missing.docx";
  content = extract_docx_text(missing);
  ASSERT_FALSE(content);
  EXPECT_EQ(error_text(content.error()), "opening " + missing.string());
  EXPECT_EQ(content.error().root_text(), os_error_text(ENOENT));
}

// The extension is matched whatever its case, while the path is kept as passed.
TEST_F(DocxTextTest, LoadDocumentOpensWordDocumentsByExtension) {
  const auto path = dir_.path() / "Letter.DOCX";
  testing::write_package(path, {{"word/document.xml", body_xml(para(run("Dear Jane")))}});
  auto document = load_document(path, nullptr);
  ASSERT_TRUE(document) << document.error().text();
  EXPECT_EQ(document->path, path);
  EXPECT_EQ(document->text, "Dear Jane\n");
  const auto* docx = std::get_if<DocxContent>(&document->layout);
  ASSERT_NE(docx, nullptr);
  // The runs in the layout are offsets into its own text, so they can be applied to the document's
  // text only as long as the two are equal.
  EXPECT_EQ(docx->text, document->text);
  EXPECT_EQ(docx->path, path.string());
}

// Joins the rules above in one document. A separator is two line feeds, so the third one before
// "Footnote" comes from the footnotes part itself.
TEST_F(DocxTextTest, RealisticDocumentFromPythonDocx) {
  const auto path = testing::make_sample_docx(dir_.path());
  auto content = extract_docx_text(path);
  ASSERT_TRUE(content) << content.error().text();
  // Body paragraphs, the table's cells (each cell's paragraph ends in a line
  // feed), then header, footer, footnotes and comments.
  EXPECT_EQ(content->text,
            "Contact Jane Doe at jane.doe@example.com today.\n"
            "Signed by John Smith.\n"
            "Tom's \"quoted\" note & <tag> for Jane Doe.\n"
            "Phone\t555-0100\nRoom 12\n"
            "Name\nEmail\nMaria Garcia\nmaria@example.com\n"
            "\n"  // the picture's paragraph
            "\n\nHeader for Jane Doe\n"
            "\n\nFooter by John Smith\n"
            "\n\n\nFootnote: ask Maria Garcia\n"
            "\n\nComment about Jane Doe\n");
  // Every run's range holds exactly that w:t element's text.
  for (const DocxPart& part : content->parts) {
    for (const auto& [start, end] : part.runs) {
      // Both bounds are asserted before the substring is taken: an end before its start would wrap
      // around as an unsigned length, and a start past the text would make substr throw.
      ASSERT_LE(start, end);
      ASSERT_LE(end, content->text.size());
      // Paragraph ends, breaks and separators are added outside runs, so a line feed within a
      // range would mean that its offsets have slipped.
      EXPECT_EQ(content->text.substr(start, end - start).find('\n'), std::string::npos) << part.name;
    }
  }
}

}  // namespace
}  // namespace nuvrel
