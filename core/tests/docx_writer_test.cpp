/*
 * Builds Word packages in a temporary folder, loads them as a Document, writes a redacted copy and
 * compares its entries with the expected bytes. Spans are byte ranges of the document text, and
 * the writer maps them back to w:t elements through the run ranges recorded when the package was
 * loaded. It reopens the source by path, so the source must still be there when the copy is made.
 * Within a test each copy replaces the one before at the same destination, so it has to be read
 * before the next is written.
 */
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "core/document.h"
#include "core/redacted_copy.h"
#include "core/redacted_writers.h"
#include "core/tests/docx_packages.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

using testing::body_xml;
using testing::Entries;
using testing::entry;
using testing::read_package;
using testing::TempDir;
using Runs = std::vector<std::pair<size_t, size_t>>;

const std::string kBlock = "\xE2\x96\x88";  // U+2588, the mask both callers use

// Counts characters, not bytes: n masks take 3 * n bytes in UTF-8.
std::string masks(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += kBlock;
  return out;
}

// Spans over every occurrence of each of `words` in `text`.
std::vector<Span> spans_of(const std::string& text, const std::vector<std::string>& words) {
  // The spans come grouped by word and not in text order, and they may overlap, since the search
  // moves on by one byte after a hit. write_redacted_copy merges them, so callers need not sort.
  std::vector<Span> spans;
  for (const std::string& word : words) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      spans.push_back({at, at + word.size()});
    }
  }
  return spans;
}

// `text` with every occurrence of each word masked the way the copy masks it.
std::string masked(std::string text, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // White space keeps its place and each other character becomes one mask, so an
    // eight-letter-and-space name such as "Jane Doe" grows from 8 bytes to 22: seven masks of 3
    // bytes and the space. The search has to go on behind the inserted mask, not behind the length
    // of the old word.
    const std::string mask = mask_text(word, U'\u2588');
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + mask.size())) {
      text.replace(at, word.size(), mask);
    }
  }
  return text;
}

// The part with the content of every w:t element removed: what must be
// byte for byte the same in a rewritten part.
std::string without_run_text(const std::string& xml) {
  // After "w:t" the pattern accepts only white space or the closing bracket, so elements such as
  // w:tab are left alone. The tags are put back and just the text between them is dropped, which
  // leaves attributes and all other markup for the comparison.
  static const std::regex run_content("(<w:t(?:\\s[^>]*)?>)[^<]*(</w:t>)");
  return std::regex_replace(xml, run_content, "$1$2");
}

class DocxWriterTest : public ::testing::Test {
 protected:
  // Writes a package of `entries` and opens it as a Document.
  Document open_package(const Entries& entries) {
    // Each call in a test writes the same path, so a Document opened earlier then refers to a
    // package that has been replaced. Finish with one document before opening the next.
    const auto path = dir_.path() / "source.docx";
    testing::write_package(path, entries);
    auto document = load_document(path, nullptr);
    EXPECT_TRUE(document) << document.error().text();
    // A failed load is recorded above as a test failure, and the empty Document lets the helper
    // return a value.
    return document ? std::move(*document) : Document{};
  }

  Result<CopyResult> copy(const Document& document, const std::vector<Span>& spans, CopyOptions options = {}) {
    return write_redacted_copy(document, spans, out_, options);
  }

  // Must be declared before out_, whose initializer uses the folder; members are initialized in
  // the order of their declaration.
  TempDir dir_;
  std::filesystem::path out_ = dir_.path() / "copy.docx";
};

TEST_F(DocxWriterTest, RealisticDocumentReadByPythonDocx) {
  const auto source = testing::make_sample_docx(dir_.path());
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document) << document.error().text();
  // This reading comes from python-docx, so the writer is not checked only by the project's own
  // package reader. The raw entries read next allow the comparison byte by byte.
  const nlohmann::json before = testing::inspect_docx(source);
  const Entries original = read_package(source);

  struct Case {
    // The set names each entry whose bytes may differ, and everything outside it must be
    // identical. The core properties are in both sets because scrubbing is on by default and does
    // not depend on spans.
    const char* name;
    std::vector<std::string> words;  // every occurrence is redacted
    std::set<std::string> changed;   // the entries whose bytes change
  } cases[] = {
      {"names in every text part",
       {"Jane Doe", "John Smith", "Maria Garcia", "maria@example.com", "555-0100"},
       {"word/document.xml", "word/header1.xml", "word/footer1.xml", "word/footnotes.xml", "word/comments.xml",
        "docProps/core.xml"}},
      // Still a copy: core properties scrubbed, objects reported, all
      // entries recompressed.
      {"no spans", {}, {"docProps/core.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = copy(*document, spans_of(document->text, c.words));
    ASSERT_TRUE(result) << result.error().text();
    // The embedded object and the pictures cannot be masked, so the copy contains them as they
    // were and says so in a warning. The warnings are the same with and without spans.
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{
                  "embedded object word/embeddings/oleObject1.bin copied unprocessed — review manually",
                  "pictures (word/media) copied unprocessed — review manually"}));

    const nlohmann::json after = testing::inspect_docx(out_);
    ASSERT_TRUE(after.is_object());
    // The same entries in the same order, every one deflated (the stored
    // picture and object included).
    ASSERT_EQ(after["entries"].size(), before["entries"].size());
    for (size_t i = 0; i < before["entries"].size(); ++i) {
      EXPECT_EQ(after["entries"][i]["name"], before["entries"][i]["name"]);
      // Method 8 is the ZIP number for deflate.
      EXPECT_EQ(after["entries"][i]["method"], 8) << after["entries"][i]["name"];
    }
    // Masks exactly where the spans were, the original text everywhere
    // else: in paragraphs (a name split over two runs included), cells,
    // headers and footers.
    for (const char* key : {"paragraphs", "cells", "headers", "footers"}) {
      ASSERT_EQ(after[key].size(), before[key].size()) << key;
      for (size_t i = 0; i < before[key].size(); ++i) {
        // The expected text is computed from the source's own paragraph, so a mask in the wrong
        // place, a missing one and a changed neighbouring character all fail here.
        EXPECT_EQ(after[key][i].get<std::string>(), masked(before[key][i].get<std::string>(), c.words)) << key << i;
      }
    }
    // Seven properties emptied, the rest kept.
    for (const char* key : {"title", "subject", "author", "keywords", "comments", "last_modified_by", "category"}) {
      EXPECT_EQ(after["core"][key], "") << key;
    }
    EXPECT_EQ(after["core"]["created"], before["core"]["created"]);
    EXPECT_EQ(after["core"]["revision"], before["core"]["revision"]);

    // Rewritten parts differ only inside w:t elements; every other entry
    // is the source's bytes.
    const Entries copied = read_package(out_);
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      const std::string& name = original[i].first;
      EXPECT_EQ(copied[i].first, name);
      // There are three outcomes: unlisted entries must be equal, listed text parts must differ,
      // and the core properties are left out because they change outside w:t elements and were
      // checked through python-docx above.
      if (!c.changed.contains(name)) {
        EXPECT_EQ(copied[i].second, original[i].second) << name;
      } else if (name != "docProps/core.xml") {
        // Without this check a part that was never redacted would pass the comparison that
        // follows, since that one ignores the text of the runs.
        EXPECT_NE(copied[i].second, original[i].second) << name;
        EXPECT_EQ(without_run_text(copied[i].second), without_run_text(original[i].second)) << name;
      }
    }
  }

  // Spot checks of what python-docx does not read, and of split runs.
  ASSERT_TRUE(copy(*document, spans_of(document->text, {"Jane Doe", "John Smith", "Maria Garcia"})));
  const nlohmann::json after = testing::inspect_docx(out_);
  // A span that covers a full name leaves the space between its words, so the masks show the word
  // lengths 4 and 5 instead of one block of 10.
  EXPECT_EQ(after["paragraphs"][1], "Signed by " + masks(4) + " " + masks(5) + ".");
  EXPECT_EQ(after["headers"][0], "Header for " + masks(4) + " " + masks(3));
  const Entries redacted = read_package(out_);
  EXPECT_NE(entry(redacted, "word/footnotes.xml").find("Footnote: ask " + masks(5) + " " + masks(6)),
            std::string::npos);
  EXPECT_NE(entry(redacted, "word/comments.xml").find("Comment about " + masks(4) + " " + masks(3)),
            std::string::npos);
}

// In the case with two runs the text parts "Ja" and "ne Doe" are bytes 0-2 and 2-8, and the span
// 0-4 is cut at the run border, so each run gets two masks. The non-ASCII case has 8 bytes but 5
// characters, and the masks count characters. One redacted run causes the text of each run in the
// part to be written again, which is why an untouched &#65; comes out as a plain A.
TEST_F(DocxWriterTest, RunTextsAreMaskedExactlyWhereTheSpansAre) {
  struct Case {
    const char* name;
    std::string paragraphs;
    std::vector<std::string> words;  // each occurrence becomes a span
    std::string expected;            // the body part of the copy
  } cases[] = {
      {"a whole run", "<w:p><w:r><w:t>Jane Doe</w:t></w:r></w:p>", {"Jane Doe"},
       "<w:p><w:r><w:t>" + masks(4) + " " + masks(3) + "</w:t></w:r></w:p>"},
      {"part of a run", "<w:p><w:r><w:t>Call Jane now</w:t></w:r></w:p>", {"Jane"},
       "<w:p><w:r><w:t>Call " + masks(4) + " now</w:t></w:r></w:p>"},
      {"a span across two runs", "<w:p><w:r><w:t>Ja</w:t></w:r><w:r><w:t>ne Doe</w:t></w:r></w:p>", {"Jane"},
       "<w:p><w:r><w:t>" + masks(2) + "</w:t></w:r><w:r><w:t>" + masks(2) + " Doe</w:t></w:r></w:p>"},
      {"untouched runs of the part are written re-escaped",
       "<w:p><w:r><w:t>Tom's \"x\" &amp; &#65;</w:t></w:r><w:r><w:t>Jane</w:t></w:r></w:p>", {"Jane"},
       "<w:p><w:r><w:t>Tom&apos;s &quot;x&quot; &amp; A</w:t></w:r><w:r><w:t>" + masks(4) + "</w:t></w:r></w:p>"},
      {"start tags keep their attributes and white space is kept",
       "<w:p><w:r><w:t xml:space=\"preserve\"> Jane\tDoe </w:t></w:r></w:p>", {"Jane\tDoe"},
       "<w:p><w:r><w:t xml:space=\"preserve\"> " + masks(4) + "\t" + masks(3) + " </w:t></w:r></w:p>"},
      {"non-ASCII characters become one mask each", "<w:p><w:r><w:t>Ren\xC3\xA9\xE6\x9D\x8E</w:t></w:r></w:p>",
       {"Ren\xC3\xA9\xE6\x9D\x8E"}, "<w:p><w:r><w:t>" + masks(5) + "</w:t></w:r></w:p>"},
      {"whatever else a run held goes with its old text",
       "<w:p><w:r><w:t>Jane<!-- note --><![CDATA[cdata]]> Doe</w:t></w:r></w:p>", {"Jane"},
       "<w:p><w:r><w:t>" + masks(4) + " Doe</w:t></w:r></w:p>"},
      {"empty runs and everything around runs stay as read",
       "<w:p w:rsidR=\"00A1\" ><w:r><w:t/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Jane</w:t><w:tab/></w:r>"
       "<!-- c --><w:r><w:t >x</w:t ></w:r></w:p  >",
       {"Jane"},
       "<w:p w:rsidR=\"00A1\" ><w:r><w:t/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + masks(4) +
           "</w:t><w:tab/></w:r><!-- c --><w:r><w:t >x</w:t ></w:r></w:p  >"},
  };
  for (const Case& c : cases) {
    const Document document = open_package({{"word/document.xml", body_xml(c.paragraphs)}});
    std::vector<Span> spans;
    for (const std::string& w : c.words) {
      for (const Span& s : spans_of(document.text, {w})) spans.push_back(s);
    }
    auto result = copy(document, spans);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text();
    // The whole part is compared, so the XML declaration, the attributes and even the odd white
    // space inside tags must come through unchanged.
    EXPECT_EQ(entry(read_package(out_), "word/document.xml"), body_xml(c.expected)) << c.name;
  }
}

// A span can cover text that belongs to no w:t element, such as a line end, a part separator or a
// tab. It then has nothing to mask, and the part must stay byte for byte the same.
TEST_F(DocxWriterTest, PartsWithoutARedactedRunAreCopiedUnchanged) {
  // Escapes that a rewrite would change show whether a part was rewritten.
  const std::string body = body_xml("<w:p><w:r><w:t>It's Jane</w:t></w:r></w:p><w:p/>");
  const std::string header =
      "<w:hdr xmlns:w=\"w\"><w:p><w:r><w:t>Bob's</w:t><w:tab/><w:t>page</w:t></w:r></w:p></w:hdr>";
  const std::string empty_runs = "<w:ftr xmlns:w=\"w\"><w:p><w:r><w:t/><w:t/></w:r></w:p></w:ftr>";
  const Document document = open_package(
      {{"word/document.xml", body}, {"word/header1.xml", header}, {"word/footer1.xml", empty_runs}});
  // The spans below are written as numbers, so the text they count in is fixed first. The first
  // run is bytes 0-9, the three line ends are 9 to 11, the header text starts at 12, its tab is
  // byte 17, and the text ends at 26.
  ASSERT_EQ(document.text, "It's Jane\n\n\nBob's\tpage\n\n\n\n");
  struct Case {
    const char* name;
    std::vector<Span> spans;
  } cases[] = {
      {"no spans", {}},
      {"a paragraph end", {{9, 10}}},
      {"the separator between parts", {{10, 12}}},
      {"a tab", {{17, 18}}},
      {"around the empty runs", {{22, 26}}},
  };
  for (const Case& c : cases) {
    auto result = copy(document, c.spans);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text();
    const Entries copied = read_package(out_);
    EXPECT_EQ(entry(copied, "word/document.xml"), body) << c.name;
    EXPECT_EQ(entry(copied, "word/header1.xml"), header) << c.name;
    EXPECT_EQ(entry(copied, "word/footer1.xml"), empty_runs) << c.name;
  }

  // A span in the header rewrites the header only.
  auto result = copy(document, {{12, 15}});
  ASSERT_TRUE(result);
  const Entries copied = read_package(out_);
  EXPECT_EQ(entry(copied, "word/document.xml"), body);
  EXPECT_EQ(entry(copied, "word/header1.xml"),
            "<w:hdr xmlns:w=\"w\"><w:p><w:r><w:t>" + masks(3) + "&apos;s</w:t><w:tab/><w:t>page</w:t></w:r></w:p></w:hdr>");
}

// Elements are matched by the name after the first colon, with case. An element without a prefix
// is therefore emptied, while "Title" does not match and "x:y:creator" counts as "y:creator". Text
// and CDATA sections are removed, but a comment inside the element, the tags and a self-closing
// element stay.
TEST_F(DocxWriterTest, CorePropertiesLoseTheTextOfSevenElements) {
  const std::string core =
      "<?xml version=\"1.0\"?>\n<cp:coreProperties xmlns:cp=\"cp\" xmlns:dc=\"dc\" xmlns:dcterms=\"t\">"
      "<dc:title>Quarterly plan</dc:title><dc:subject>s</dc:subject><dc:creator>Jane Doe</dc:creator>"
      "<cp:keywords>k</cp:keywords><dc:description>a<!--kept-->b</dc:description>"
      "<cp:lastModifiedBy>John</cp:lastModifiedBy><cp:category>c</cp:category>"
      "<cp:revision>3</cp:revision><dcterms:created>2020-01-01</dcterms:created>"
      "<dc:Title>case counts</dc:Title><title>no prefix</title><x:y:creator>first colon</x:y:creator>"
      "<dc:creator><![CDATA[Jane in CDATA]]></dc:creator><cp:keywords/>"
      "</cp:coreProperties>";
  const std::string scrubbed =
      "<?xml version=\"1.0\"?>\n<cp:coreProperties xmlns:cp=\"cp\" xmlns:dc=\"dc\" xmlns:dcterms=\"t\">"
      "<dc:title></dc:title><dc:subject></dc:subject><dc:creator></dc:creator>"
      "<cp:keywords></cp:keywords><dc:description><!--kept--></dc:description>"
      "<cp:lastModifiedBy></cp:lastModifiedBy><cp:category></cp:category>"
      "<cp:revision>3</cp:revision><dcterms:created>2020-01-01</dcterms:created>"
      "<dc:Title>case counts</dc:Title><title></title><x:y:creator>first colon</x:y:creator>"
      "<dc:creator></dc:creator><cp:keywords/>"
      "</cp:coreProperties>";
  const Document document = open_package({{"word/document.xml", body_xml("")}, {"docProps/core.xml", core}});

  // No span is passed, since scrubbing the properties depends only on the option.
  auto result = copy(document, {});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(entry(read_package(out_), "docProps/core.xml"), scrubbed);

  CopyOptions keep;
  // With the option off, the part is copied as it is, including its title and creator.
  keep.scrub_metadata = false;
  result = copy(document, {}, keep);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(entry(read_package(out_), "docProps/core.xml"), core);
}

TEST_F(DocxWriterTest, EmbeddedObjectsAreReportedInArchiveOrder) {
  // Two of the names are near misses: one lacks the slash after the folder name and the other
  // begins with a capital letter, so neither is reported. The length of the picture is given
  // because its bytes contain zeros, at which a plain literal would end.
  const Entries entries = {
      {"word/objects/x.bin", "object"},
      {"word/document.xml", body_xml("")},
      {"word/embeddingsX.bin", "not inside the folder"},
      {"word/embeddings/oleObject1.bin", "ole"},
      {"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"Word/embeddings/case.bin", "names compare with case"},
  };
  const Document document = open_package(entries);
  auto result = copy(document, {});
  ASSERT_TRUE(result) << result.error().text();
  // Objects get one warning each, in archive order, and all pictures together get a single one at
  // the end, even though the picture is stored before the last entry.
  EXPECT_EQ(result->warnings, (std::vector<std::string>{
                                  "embedded object word/objects/x.bin copied unprocessed — review manually",
                                  "embedded object word/embeddings/oleObject1.bin copied unprocessed — review manually",
                                  "pictures (word/media) copied unprocessed — review manually",
                              }));
  // There is no run to mask and there are no core properties to scrub, so all entries come back
  // with the same names, order and bytes.
  EXPECT_EQ(read_package(out_), entries);
}

// What a copy would give away besides the runs' text: the thumbnail (a
// picture of page one) goes with its relationship and content type; the
// text of tracked deletions is masked though no span covers it; what stays
// unread is named, one warning for each kind.
TEST_F(DocxWriterTest, HiddenContentIsDroppedMaskedOrReported) {
  const std::string types =
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/docProps/thumbnail.jpeg" ContentType="image/jpeg"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/main+xml"/></Types>)";
  const std::string rels =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail" Target="docProps/thumbnail.jpeg"/>)"
      R"(</Relationships>)";
  // The target is the only variable part, so the same relationship can be built with an address
  // that must be reported and with one that must not.
  const auto document_rels = [](const char* target) {
    return std::string(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                       R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target=")") +
           target + R"(" TargetMode="External"/></Relationships>)";
  };
  // The body has three paragraphs: visible text, a tracked deletion and a field instruction. Only
  // the instruction varies, and the deletion always contains an address and an escaped ampersand.
  const auto body = [](const char* instruction) {
    return body_xml(std::string("<w:p><w:r><w:t>Visible text</w:t></w:r></w:p>"
                                "<w:p><w:del w:id=\"1\"><w:r><w:delText xml:space=\"preserve\">jane.doe@example.com &amp; co</w:delText></w:r></w:del></w:p>"
                                "<w:p><w:r><w:instrText xml:space=\"preserve\">") +
                    instruction + "</w:instrText></w:r></w:p>");
  };
  const Entries entries = {
      {"[Content_Types].xml", types},
      {"_rels/.rels", rels},
      {"docProps/thumbnail.jpeg", "a picture of page one showing jane.doe@example.com"},
      {"word/document.xml", body(" HYPERLINK \"mailto:jane.doe@example.com\" ")},
      {"word/_rels/document.xml.rels", document_rels("mailto:jane.doe@example.com")},
      {"docProps/custom.xml", "<Properties><property name=\"Client\">Jane Doe</property></Properties>"},
      {"customXml/item1.xml", "<client>Jane Doe</client>"},
      {"word/media/image1.png", "a picture"},
  };
  const Document document = open_package(entries);
  auto result = copy(document, {});
  ASSERT_TRUE(result) << result.error().text();
  // These warnings are grouped by kind and do not follow the archive: the hyperlink target is
  // named before the field instruction, though its part is stored after the body.
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{
                "hyperlink targets with an e-mail address or digits copied unprocessed — review manually",
                "field instructions with an e-mail address or digits copied unprocessed — review manually",
                "custom document properties (docProps/custom.xml) copied unprocessed — review manually",
                "customXml parts copied unprocessed — review manually",
                "pictures (word/media) copied unprocessed — review manually",
            }));
  const Entries copied = read_package(out_);
  std::vector<std::string> names;
  for (const auto& [name, content] : copied) names.push_back(name);
  // The thumbnail is the only entry missing, and the others keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/_rels/document.xml.rels", "docProps/custom.xml",
                                             "customXml/item1.xml", "word/media/image1.png"}));
  // This must be spelled exactly as in the types above, because the expected part is made by
  // cutting this string out. All bytes around it must be unchanged.
  const std::string thumbnail_type = R"(<Override PartName="/docProps/thumbnail.jpeg" ContentType="image/jpeg"/>)";
  EXPECT_EQ(entry(copied, "[Content_Types].xml"), types.substr(0, types.find(thumbnail_type)) +
                                                      types.substr(types.find(thumbnail_type) + thumbnail_type.size()));
  // The relationship has to go along with the picture, or the package would point to an entry that
  // no longer exists. The one to the main document must survive.
  EXPECT_EQ(entry(copied, "_rels/.rels").find("thumbnail"), std::string::npos);
  EXPECT_NE(entry(copied, "_rels/.rels").find("Target=\"word/document.xml\""), std::string::npos);
  const std::string original_body = body(" HYPERLINK \"mailto:jane.doe@example.com\" ");
  // The address has 20 characters, the ampersand is masked as the one character that &amp; stands
  // for, and "co" has two. The pattern includes the end tag of the deletion, so the same address
  // in the field instruction stays, which is the text that the warning reports.
  const std::string masked_body = std::regex_replace(
      original_body, std::regex("jane\\.doe@example\\.com &amp; co</w:delText>"), masks(20) + " " + masks(1) + " " + masks(2) + "</w:delText>");
  EXPECT_EQ(entry(copied, "word/document.xml"), masked_body);

  // Targets and instructions without an "@" or a digit are not reported.
  const Document plain = open_package({{"word/document.xml", body(" PAGE ")},
                                       {"word/_rels/document.xml.rels", document_rels("https://example.com/")}});
  // The deletion still contains an address here, but it is masked in the copy and therefore causes
  // no warning.
  auto plain_result = copy(plain, {});
  ASSERT_TRUE(plain_result) << plain_result.error().text();
  EXPECT_TRUE(plain_result->warnings.empty());
}

// The runs recorded at load tell the writer which part of the text each w:t holds, so a part that
// no longer fits them cannot be redacted reliably. The copy then fails with the name of the part
// as the outer message and the cause as the root text.
TEST_F(DocxWriterTest, RewritingFailuresNameThePartAndLeaveTheDestinationAlone) {
  const auto source = dir_.path() / "source.docx";
  struct Case {
    const char* name;
    std::string body;
    Runs runs;
    const char* inner;
  } cases[] = {
      {"more w:t than recorded", body_xml("<w:p><w:r><w:t>Jane</w:t><w:t>Doe</w:t></w:r></w:p>"), {{0, 4}},
       "more <w:t> than at open"},
      {"a run left open", "<w:document><w:body><w:p><w:r><w:t>Jane", {{0, 4}}, "unterminated <w:t>"},
      {"broken XML", "<w:document><w:t>Jane</w:t></w:body>", {{0, 4}}, "xml: end tag </w:body> does not match"},
  };
  for (const Case& c : cases) {
    // The package is written directly and not loaded, since loading it again would record runs
    // that fit the new content. The Document below is put together by hand with the single run
    // 0-4.
    testing::write_package(source, {{"word/document.xml", c.body}, {"word/media/a.png", "png"}});
    // As the document looked when it was opened (the file changed since, or
    // was never well-formed past the first run).
    const Document document{source, "Jane\n", DocxContent{"Jane\n", source, {{"word/document.xml", c.runs}}}};
    // An earlier copy is put at the destination to show that a failure in the middle of writing
    // neither replaces nor shortens it.
    dir_.write("copy.docx", "previous copy");
    auto result = copy(document, {{0, 4}});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(error_text(result.error()), "rewriting word/document.xml") << c.name;
    // Only the beginning is compared, so anything the message adds after it does not matter.
    EXPECT_TRUE(result.error().root_text().starts_with(c.inner)) << c.name << ": " << result.error().root_text();
    EXPECT_EQ(testing::read_bytes(out_), "previous copy") << c.name;
    // The listing also shows that no partly written file is left in the folder.
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"copy.docx", "source.docx"})) << c.name;
  }

  // Fewer w:t elements than recorded runs is fine.
  testing::write_package(source, {{"word/document.xml", body_xml("<w:p><w:r><w:t>Jane</w:t></w:r></w:p>")}});
  // Two runs are recorded but the file has only one w:t, so the range 5-8 is never used. The span
  // 0-8 covers both and the copy still succeeds.
  const Document document{source, "Jane Doe\n", DocxContent{"Jane Doe\n", source, {{"word/document.xml", {{0, 4}, {5, 8}}}}}};
  auto result = copy(document, {{0, 8}});
  ASSERT_TRUE(result) << result.error().text();
}

TEST_F(DocxWriterTest, SourceAndDestinationFailures) {
  const Document good = open_package({{"word/document.xml", body_xml("<w:p><w:r><w:t>Jane</w:t></w:r></w:p>")}});

  const auto missing = dir_.path() / "gone.docx";
  // The path is changed only inside the layout of the copied Document. That is the one the writer
  // opens, as the expected message shows.
  Document moved = good;
  std::get<DocxContent>(moved.layout).path = missing.string();
  auto result = copy(moved, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "reopening " + missing.string());

  // This file exists but is not an archive, so the failure comes from the archive reader and has
  // no "reopening" in front.
  std::get<DocxContent>(moved.layout).path = dir_.write("garbage.docx", "no longer a zip").string();
  result = copy(moved, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "Not a zip archive");  // the archive reader's own words

  const auto nowhere = dir_.path() / "no-such-folder" / "copy.docx";
  // Calls the Word writer directly, so the message about creating the file comes from this writer.
  // The missing parent folder is not created for the caller.
  auto written = write_docx_copy(good, {}, nowhere, CopyOptions{});
  ASSERT_FALSE(written);
  EXPECT_EQ(error_text(written.error()), "creating " + nowhere.string());
}

TEST_F(DocxWriterTest, FullDiskFailsWithoutTouchingTheDestination) {
  const auto source = testing::make_sample_docx(dir_.path());
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document);
  // The sample, the loaded document and the earlier copy are all made before the size limit
  // applies, so the limit can only affect the writing of the new copy.
  dir_.write("copy.docx", "previous copy");
  // The callback reports through a number: 1 means the copy succeeded despite the limit, 2 means
  // it failed with some other message, and 0 is the expected write error. The limit of 16 KiB has
  // to stay smaller than the finished copy of the sample, or no write would fail.
  const int code = testing::run_with_file_size_limit(16 * 1024, [&] {
    auto result = write_docx_copy(*document, {}, out_, CopyOptions{});
    if (result) return 1;
    return error_text(result.error()).starts_with("Write error") ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  // As with a failed rewrite, the earlier copy is intact and the folder contains no unfinished
  // file.
  EXPECT_EQ(testing::read_bytes(out_), "previous copy");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"copy.docx", "sample.docx"}));
}

}  // namespace
}  // namespace nuvrel
