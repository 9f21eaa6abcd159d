#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "core/copy/redacted_copy.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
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

std::string masks(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += kBlock;
  return out;
}

// Spans over every occurrence of each of `words` in `text`.
std::vector<Span> spans_of(const std::string& text, const std::vector<std::string>& words) {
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
  static const std::regex run_content("(<w:t(?:\\s[^>]*)?>)[^<]*(</w:t>)");
  return std::regex_replace(xml, run_content, "$1$2");
}

class DocxWriterTest : public ::testing::Test {
 protected:
  // Writes a package of `entries` and opens it as a Document.
  Document open_package(const Entries& entries) {
    const auto path = dir_.path() / "source.docx";
    testing::write_package(path, entries);
    auto document = load_document(path, nullptr);
    EXPECT_TRUE(document) << document.error().text();
    return document ? std::move(*document) : Document{};
  }

  Result<CopyResult> copy(const Document& document, const std::vector<Span>& spans, CopyOptions options = {}) {
    return write_redacted_copy(document, spans, out_, options);
  }

  TempDir dir_;
  std::filesystem::path out_ = dir_.path() / "copy.docx";
};

TEST_F(DocxWriterTest, RealisticDocumentReadByPythonDocx) {
  const auto source = testing::make_sample_docx(dir_.path());
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document) << document.error().text();
  nlohmann::json before = testing::inspect_docx(source);
  // The thumbnail (python-docx's template has one) is left out of every
  // copy, its relationship and content type with it.
  Entries original = read_package(source);
  const std::string thumbnail = "docProps/thumbnail.jpeg";
  std::erase_if(original, [&](const auto& e) { return e.first == thumbnail; });
  nlohmann::json& entries = before["entries"];
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const nlohmann::json& e) { return e["name"] == thumbnail; }),
                entries.end());
  const std::set<std::string> package_parts = {"[Content_Types].xml", "_rels/.rels"};

  struct Case {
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
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{
                  "embedded object word/embeddings/oleObject1.bin copied unprocessed — review manually",
                  "customXml parts copied unprocessed — review manually",
                  "pictures (word/media) copied unprocessed — review manually"}));

    const nlohmann::json after = testing::inspect_docx(out_);
    ASSERT_TRUE(after.is_object());
    // The same entries in the same order, every one deflated (the stored
    // picture and object included).
    ASSERT_EQ(after["entries"].size(), before["entries"].size());
    for (size_t i = 0; i < before["entries"].size(); ++i) {
      EXPECT_EQ(after["entries"][i]["name"], before["entries"][i]["name"]);
      EXPECT_EQ(after["entries"][i]["method"], 8) << after["entries"][i]["name"];
    }
    // Masks exactly where the spans were, the original text everywhere
    // else: in paragraphs (a name split over two runs included), cells,
    // headers and footers.
    for (const char* key : {"paragraphs", "cells", "headers", "footers"}) {
      ASSERT_EQ(after[key].size(), before[key].size()) << key;
      for (size_t i = 0; i < before[key].size(); ++i) {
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
    // but the two that named the thumbnail is the source's bytes.
    const Entries copied = read_package(out_);
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      const std::string& name = original[i].first;
      EXPECT_EQ(copied[i].first, name);
      if (package_parts.contains(name)) {
        EXPECT_NE(copied[i].second, original[i].second) << name;
      } else if (!c.changed.contains(name)) {
        EXPECT_EQ(copied[i].second, original[i].second) << name;
      } else if (name != "docProps/core.xml") {
        EXPECT_NE(copied[i].second, original[i].second) << name;
        EXPECT_EQ(without_run_text(copied[i].second), without_run_text(original[i].second)) << name;
      }
    }
  }

  // Spot checks of what python-docx does not read, and of split runs.
  ASSERT_TRUE(copy(*document, spans_of(document->text, {"Jane Doe", "John Smith", "Maria Garcia"})));
  const nlohmann::json after = testing::inspect_docx(out_);
  EXPECT_EQ(after["paragraphs"][1], "Signed by " + masks(4) + " " + masks(5) + ".");
  EXPECT_EQ(after["headers"][0], "Header for " + masks(4) + " " + masks(3));
  const Entries redacted = read_package(out_);
  EXPECT_NE(entry(redacted, "word/footnotes.xml").find("Footnote: ask " + masks(5) + " " + masks(6)),
            std::string::npos);
  EXPECT_NE(entry(redacted, "word/comments.xml").find("Comment about " + masks(4) + " " + masks(3)),
            std::string::npos);
}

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
      {"a comment in a run goes, its CDATA stays as the run's text",
       "<w:p><w:r><w:t>Jane<!-- note --><![CDATA[ & cdata]]> Doe</w:t></w:r></w:p>", {"Jane"},
       "<w:p><w:r><w:t>" + masks(4) + " &amp; cdata Doe</w:t></w:r></w:p>"},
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
    EXPECT_EQ(entry(read_package(out_), "word/document.xml"), body_xml(c.expected)) << c.name;
  }
}

TEST_F(DocxWriterTest, PartsWithoutARedactedRunAreCopiedUnchanged) {
  // Escapes that a rewrite would change show whether a part was rewritten.
  const std::string body = body_xml("<w:p><w:r><w:t>It's Jane</w:t></w:r></w:p><w:p/>");
  const std::string header =
      "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:r><w:t>Bob's</w:t><w:tab/><w:t>page</w:t></w:r></w:p></w:hdr>";
  const std::string empty_runs = "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:r><w:t/><w:t/></w:r></w:p></w:ftr>";
  const Document document = open_package(
      {{"word/document.xml", body}, {"word/header1.xml", header}, {"word/footer1.xml", empty_runs}});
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
            "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:r><w:t>" + masks(3) + "&apos;s</w:t><w:tab/><w:t>page</w:t></w:r></w:p></w:hdr>");
}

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

  auto result = copy(document, {});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(entry(read_package(out_), "docProps/core.xml"), scrubbed);

  CopyOptions keep;
  keep.scrub_metadata = false;
  result = copy(document, {}, keep);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(entry(read_package(out_), "docProps/core.xml"), core);
}

TEST_F(DocxWriterTest, EmbeddedObjectsAreReportedInArchiveOrder) {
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
  EXPECT_EQ(result->warnings, (std::vector<std::string>{
                                  "embedded object word/objects/x.bin copied unprocessed — review manually",
                                  "embedded object word/embeddings/oleObject1.bin copied unprocessed — review manually",
                                  "pictures (word/media) copied unprocessed — review manually",
                              }));
  EXPECT_EQ(read_package(out_), entries);
}

// What unzip reads from the package at `path`: an entry's content, or the
// list of entry names (-Z1).
std::string unzip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/unzip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_program(argv);
}

// Every value of `attribute` in the XML text.
std::vector<std::string> attribute_values(const std::string& xml, const std::string& attribute) {
  std::vector<std::string> values;
  const std::regex pattern("\\s" + attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

const std::vector<std::string> kAllUnreadWarnings = {
    "hyperlink targets with \"@\" or digits copied unprocessed — review manually",
    "field instructions with \"@\" or digits copied unprocessed — review manually",
    "custom document properties (docProps/custom.xml) copied unprocessed — review manually",
    "customXml parts copied unprocessed — review manually",
    "pictures (word/media) copied unprocessed — review manually",
};

// A document made by python-docx whose personal data stands only where the
// text extraction does not read, checked with unzip: the thumbnail (a
// picture of page one showing an address) goes with its relationship and
// its content type, the tracked deletion loses its text, and the rest is
// kept and named in the warnings.
TEST_F(DocxWriterTest, AWordDocumentLosesItsThumbnailAndDeletedTextAndNamesWhatStaysUnread) {
  const auto source = testing::make_hidden_docx(dir_.path());
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document) << document.error().text();
  const std::string source_names = unzip({"-Z1", source.string()});
  ASSERT_NE(source_names.find("docProps/thumbnail.jpeg"), std::string::npos);
  ASSERT_NE(unzip({"-p", source.string(), "word/document.xml"}).find("old.address@example.com"), std::string::npos);

  auto result = copy(*document, spans_of(document->text, {"Jane Doe"}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->warnings, kAllUnreadWarnings);

  const std::string path = out_.string();
  EXPECT_NE(unzip({"-t", path}).find("No errors detected"), std::string::npos);
  const std::string names = unzip({"-Z1", path});
  EXPECT_EQ(names.find("thumbnail"), std::string::npos) << names;
  // Nothing else is left out.
  std::string expected_names = source_names;
  expected_names.erase(expected_names.find("docProps/thumbnail.jpeg\n"), std::string("docProps/thumbnail.jpeg\n").size());
  EXPECT_EQ(names, expected_names);

  // No relationship or content type names a part the copy lacks, and the
  // only JPEG was the thumbnail, so its default goes too.
  const std::string rels = unzip({"-p", path, "_rels/.rels"});
  EXPECT_EQ(rels.find("thumbnail"), std::string::npos) << rels;
  for (const std::string& target : attribute_values(rels, "Target")) {
    EXPECT_NE(names.find(target + "\n"), std::string::npos) << target;
  }
  const std::string types = unzip({"-p", path, "\\[Content_Types\\].xml"});
  EXPECT_EQ(types.find("jpeg"), std::string::npos) << types;
  EXPECT_NE(types.find("Extension=\"png\""), std::string::npos) << types;
  for (const std::string& part : attribute_values(types, "PartName")) {
    EXPECT_NE(names.find(part.substr(1) + "\n"), std::string::npos) << part;
  }

  // The deletion's text and its field instruction are masked; what the
  // warnings name stays as it was.
  const std::string body = unzip({"-p", path, "word/document.xml"});
  for (const char* gone : {"old.address", "555-0199", "deleted.field", "Jane Doe"}) {
    EXPECT_EQ(body.find(gone), std::string::npos) << gone;
  }
  EXPECT_NE(body.find("<w:delText xml:space=\"preserve\">" + masks(5) + " " + masks(2) + " " +
                      masks(23) + " " + masks(1) + " " + masks(4) + " " + masks(8) + "</w:delText>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("mailto:field.address@example.com"), std::string::npos);
  EXPECT_NE(unzip({"-p", path, "word/_rels/document.xml.rels"}).find("mailto:old.address@example.com"),
            std::string::npos);
  EXPECT_NE(unzip({"-p", path, "docProps/custom.xml"}).find("Kestrel Avenue"), std::string::npos);

  // The copy opens: in python-docx, and in our own reader with the same
  // text but the redacted name.
  const nlohmann::json after = testing::inspect_docx(out_);
  ASSERT_TRUE(after.is_object());
  EXPECT_EQ(after["paragraphs"][0], "Visible text about " + masks(4) + " " + masks(3) + ".");
  auto reopened = load_document(out_, nullptr);
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->text, masked(document->text, {"Jane Doe"}));
}

// Where the thumbnail's references stand: a content type of its own or a
// default that another part shares, a relationship target with or without
// the leading slash, and a thumbnail under another name, found through its
// relationship. A package without a thumbnail keeps both parts as they are.
TEST_F(DocxWriterTest, TheThumbnailGoesWithItsRelationshipAndContentType) {
  const std::string types_head = R"(<?xml version="1.0"?><Types xmlns="ct">)";
  const std::string rels_head = R"(<?xml version="1.0"?><Relationships xmlns="r">)";
  const std::string office_rel = R"(<Relationship Id="rId1" Type="http://x/officeDocument" Target="word/document.xml"/>)";
  const auto thumbnail_rel = [](const std::string& target) {
    return R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail" Target=")" +
           target + R"("/>)";
  };
  struct Case {
    const char* name;
    std::string types;
    std::string rels;
    Entries extra;  // entries besides the types, the relationships and the body
    std::string types_after;
    std::string rels_after;
    std::vector<std::string> names_after;  // besides the types, the relationships and the body
  } cases[] = {
      {"an override and a target with a slash",
       types_head + R"(<Default Extension="xml" ContentType="a"/><Override PartName="/docProps/thumbnail.jpeg" ContentType="image/jpeg"/></Types>)",
       rels_head + office_rel + thumbnail_rel("/docProps/thumbnail.jpeg") + "</Relationships>",
       {{"docProps/thumbnail.jpeg", "jane.doe@example.com"}},
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)", rels_head + office_rel + "</Relationships>",
       {}},
      {"a default that a picture shares",
       types_head + R"(<Default Extension="jpeg" ContentType="image/jpeg"/></Types>)",
       rels_head + thumbnail_rel("docProps/thumbnail.jpeg") + office_rel + "</Relationships>",
       {{"docProps/thumbnail.jpeg", "page one"}, {"word/media/image1.JPEG", "picture"}},
       types_head + R"(<Default Extension="jpeg" ContentType="image/jpeg"/></Types>)",
       rels_head + office_rel + "</Relationships>", {"word/media/image1.JPEG"}},
      {"another name, found through the relationship, and a default in capitals",
       types_head + R"(<Default Extension="EMF" ContentType="image/x-emf"/><Default Extension="xml" ContentType="a"/></Types>)",
       rels_head + office_rel + thumbnail_rel("docProps/preview.emf") + "</Relationships>",
       {{"docProps/preview.emf", "page one"}},
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)", rels_head + office_rel + "</Relationships>",
       {}},
      {"a target relative to the root, with a dot segment",
       types_head + R"(<Default Extension="png" ContentType="image/png"/><Default Extension="xml" ContentType="a"/></Types>)",
       rels_head + office_rel + thumbnail_rel("./thumbs/first.png") + "</Relationships>",
       {{"thumbs/first.png", "page one"}},
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)", rels_head + office_rel + "</Relationships>",
       {}},
      {"a percent-encoded target and part name",
       types_head + R"(<Default Extension="xml" ContentType="a"/><Override PartName="/thumbs/my%20page.png" ContentType="image/png"/></Types>)",
       rels_head + office_rel + thumbnail_rel("thumbs/my%20page.png") + "</Relationships>",
       {{"thumbs/my page.png", "page one"}},
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)", rels_head + office_rel + "</Relationships>",
       {}},
      {"a target that climbs back to the root",
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)",
       rels_head + office_rel + thumbnail_rel("/docProps/../thumbs/x.wmf") + "</Relationships>",
       {{"thumbs/x.wmf", "page one"}},
       types_head + R"(<Default Extension="xml" ContentType="a"/></Types>)", rels_head + office_rel + "</Relationships>",
       {}},
      {"no thumbnail",
       types_head + R"(<Default Extension="jpeg" ContentType="image/jpeg"/><Override PartName="/docProps/thumbnail.jpeg" ContentType="x"/></Types>)",
       rels_head + office_rel + "</Relationships>",
       {{"word/media/a.jpeg", "picture"}},
       types_head + R"(<Default Extension="jpeg" ContentType="image/jpeg"/><Override PartName="/docProps/thumbnail.jpeg" ContentType="x"/></Types>)",
       rels_head + office_rel + "</Relationships>", {"word/media/a.jpeg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries entries = {{"[Content_Types].xml", c.types}, {"_rels/.rels", c.rels}, {"word/document.xml", body_xml("")}};
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    auto result = copy(open_package(entries), {});
    ASSERT_TRUE(result) << result.error().text();
    const Entries copied = read_package(out_);
    std::vector<std::string> names;
    for (const auto& [name, content] : copied) names.push_back(name);
    std::vector<std::string> expected = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
    expected.insert(expected.end(), c.names_after.begin(), c.names_after.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(entry(copied, "[Content_Types].xml"), c.types_after);
    EXPECT_EQ(entry(copied, "_rels/.rels"), c.rels_after);
  }
}

// Deleted text is masked in every part of the document's XML, whether or
// not a span touches the part, the way redacted run text is: escapes read,
// white space kept, one mask for each character.
TEST_F(DocxWriterTest, TrackedDeletionsAreMaskedWhereverTheyStand) {
  struct Case {
    const char* name;
    const char* part;
    std::string xml;
    std::vector<std::string> words;  // redacted in the visible text
    std::string expected;
  } cases[] = {
      {"a deletion with escapes", "word/document.xml",
       body_xml(R"(<w:p><w:del><w:r><w:delText xml:space="preserve"> a.b@c.de &amp; &#49;2</w:delText></w:r></w:del></w:p>)"),
       {}, body_xml("<w:p><w:del><w:r><w:delText xml:space=\"preserve\"> " + masks(8) + " " + masks(1) + " " +
                    masks(2) + "</w:delText></w:r></w:del></w:p>")},
      {"a deleted field instruction and CDATA", "word/document.xml",
       body_xml(R"(<w:p><w:del><w:r><w:delInstrText> HYPERLINK <![CDATA[x@y]]></w:delInstrText><w:delText/></w:r></w:del></w:p>)"),
       {}, body_xml("<w:p><w:del><w:r><w:delInstrText> " + masks(9) + " " + masks(3) +
                    "</w:delInstrText><w:delText/></w:r></w:del></w:p>")},
      {"beside a redacted run", "word/document.xml",
       body_xml(R"(<w:p><w:r><w:t>Jane</w:t></w:r><w:del><w:r><w:delText>Doe</w:delText></w:r></w:del></w:p>)"),
       {"Jane"}, body_xml("<w:p><w:r><w:t>" + masks(4) + "</w:t></w:r><w:del><w:r><w:delText>" + masks(3) +
                          "</w:delText></w:r></w:del></w:p>")},
      {"a part the text extraction does not read", "word/people.xml",
       R"(<w:people xmlns:w=")" + std::string(testing::kWordNamespaceUri) +
           R"("><w:del><w:r><w:delText>Jane</w:delText></w:r></w:del></w:people>)",
       {}, R"(<w:people xmlns:w=")" + std::string(testing::kWordNamespaceUri) + R"("><w:del><w:r><w:delText>)" +
               masks(4) + "</w:delText></w:r></w:del></w:people>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries entries = {{c.part, c.xml}};
    if (std::string(c.part) != "word/document.xml") entries.push_back({"word/document.xml", body_xml("")});
    const Document document = open_package(entries);
    auto result = copy(document, spans_of(document.text, c.words));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(entry(read_package(out_), c.part), c.expected);
  }

  // Deleted text that cannot be read fails the copy with the part's name.
  const Document broken = open_package(
      {{"word/document.xml", body_xml("<w:p><w:del><w:r><w:delText>&bogus;</w:delText></w:r></w:del></w:p>")}});
  auto failed = copy(broken, {});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text().find("rewriting word/document.xml"), std::string::npos) << failed.error().text();
}

// Each kind of unread content gives its one warning however often it
// occurs; targets and instructions without an "@" or a digit give none.
TEST_F(DocxWriterTest, WhatStaysUnreadIsNamedOnceForEachKind) {
  const auto rels = [](const std::string& target) {
    return R"(<Relationships xmlns="r"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target=")" +
           target + R"(" TargetMode="External"/></Relationships>)";
  };
  const auto field = [](const std::string& instruction) {
    return body_xml("<w:p><w:r><w:instrText xml:space=\"preserve\">" + instruction + "</w:instrText></w:r></w:p>");
  };
  const std::string plain = body_xml("<w:p><w:r><w:t>Plain</w:t></w:r></w:p>");
  struct Case {
    const char* name;
    Entries entries;
    std::vector<std::string> warnings;
  } cases[] = {
      {"nothing unread", {{"word/document.xml", field(" PAGE ")}, {"word/_rels/document.xml.rels", rels("https://example.com/")}}, {}},
      {"a mailto target in a header's relationships",
       {{"word/document.xml", plain}, {"word/_rels/header1.xml.rels", rels("mailto:jane@example.com")}},
       {kAllUnreadWarnings[0]}},
      {"a target with digits", {{"word/document.xml", plain}, {"word/_rels/document.xml.rels", rels("https://x.com/u/4711")}},
       {kAllUnreadWarnings[0]}},
      {"an instruction in a footer", {{"word/document.xml", plain}, {"word/footer1.xml", field(" HYPERLINK \"mailto:a@b.c\" ")}},
       {kAllUnreadWarnings[1]}},
      {"a simple field",
       {{"word/document.xml", body_xml(R"(<w:p><w:fldSimple w:instr=" MERGEFIELD Phone 555 "><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>)")}},
       {kAllUnreadWarnings[1]}},
      {"a simple field spelt with ns0:",
       {{"word/document.xml", "<ns0:document xmlns:ns0=\"" + std::string(testing::kWordNamespaceUri) +
                                  "\"><ns0:body><ns0:p><ns0:fldSimple ns0:instr=\" MERGEFIELD Phone 555 \"/>"
                                  "</ns0:p></ns0:body></ns0:document>"}},
       {kAllUnreadWarnings[1]}},
      {"a simple field in the default namespace",
       {{"word/document.xml", "<document xmlns=\"" + std::string(testing::kWordNamespaceUri) + "\" xmlns:x=\"" +
                                  std::string(testing::kWordNamespaceUri) +
                                  "\"><body><p><fldSimple x:instr=\" MERGEFIELD Phone 555 \"/></p></body></document>"}},
       {kAllUnreadWarnings[1]}},
      {"custom properties", {{"word/document.xml", plain}, {"docProps/custom.xml", "<Properties/>"}}, {kAllUnreadWarnings[2]}},
      {"two customXml parts",
       {{"customXml/item1.xml", "<a/>"}, {"word/document.xml", plain}, {"customXml/item2.xml", "<b/>"}},
       {kAllUnreadWarnings[3]}},
      {"two pictures", {{"word/media/a.png", "p"}, {"word/document.xml", plain}, {"word/media/b.png", "q"}}, {kAllUnreadWarnings[4]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = copy(open_package(c.entries), {});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->warnings, c.warnings);
    EXPECT_EQ(read_package(out_), c.entries);  // read, not changed
  }
}

// Word's elements are Word's by their namespace, whatever prefix the part
// binds to it (or none, through a default namespace): the text is read and
// the copy masks it, deleted text included. An element whose prefix is
// bound to another namespace is not Word's, even when it is spelt "w:t".
TEST_F(DocxWriterTest, WordElementsAreKnownByNamespaceNotByPrefix) {
  const std::string word = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  struct Case {
    const char* name;
    std::string xml;
    std::string text;
  } cases[] = {
      {"another prefix",
       "<ns0:document xmlns:ns0=\"" + word + "\"><ns0:body><ns0:p><ns0:r><ns0:t>Mail jane.doe@example.com</ns0:t></ns0:r>"
       "<ns0:r><ns0:delText>old 555-0100</ns0:delText></ns0:r></ns0:p></ns0:body></ns0:document>",
       "Mail jane.doe@example.com\n"},
      {"the default namespace",
       "<document xmlns=\"" + word + "\"><body><p><r><t>Mail jane.doe@example.com</t></r><r><tab/><delText>old 555-0100"
       "</delText></r></p></body></document>",
       "Mail jane.doe@example.com\t\n"},
      {"the strict namespace",
       R"(<x:document xmlns:x="http://purl.oclc.org/ooxml/wordprocessingml/main"><x:body><x:p><x:r><x:t>Mail jane.doe@example.com</x:t></x:r><x:r><x:delText>old 555-0100</x:delText></x:r></x:p></x:body></x:document>)",
       "Mail jane.doe@example.com\n"},
      {"w: rebound for one run",
       "<w:document xmlns:w=\"" + word + "\"><w:body><w:p><w:r><w:t>Mail jane.doe@example.com</w:t></w:r>"
       "<w:r xmlns:w=\"urn:other\"><w:t>not text</w:t></w:r><w:r><w:delText>old 555-0100</w:delText></w:r></w:p></w:body></w:document>",
       "Mail jane.doe@example.com\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = open_package({{"word/document.xml", c.xml}});
    EXPECT_EQ(document.text, c.text);
    auto result = copy(document, spans_of(document.text, {"jane.doe@example.com"}));
    ASSERT_TRUE(result) << result.error().text();
    const std::string part = entry(read_package(out_), "word/document.xml");
    EXPECT_EQ(part.find("jane.doe"), std::string::npos) << part;
    EXPECT_EQ(part.find("555-0100"), std::string::npos) << part;
    EXPECT_NE(part.find("ail " + masks(20) + "<"), std::string::npos) << part;
  }
}

// Links and fields are Word's, and so are their r:id, w:instr and
// w:fldCharType attributes, by namespace: a hyperlink, a picture's link and
// field instructions that repeat a redacted address lose it whatever
// prefixes the part binds, and a field instruction that still holds digits
// is warned about.
TEST_F(DocxWriterTest, LinksAndFieldsAreKnownByNamespaceNotByPrefix) {
  const std::string word = testing::kWordNamespaceUri;
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string drawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
  struct Spelling {
    const char* name;
    std::string declarations;
    std::string element;    // the prefix of Word's elements
    std::string attribute;  // the prefix of Word's attributes
    std::string id;         // the r:id attribute as written
    std::string picture_link;
  } spellings[] = {
      {"w: as usual", "xmlns:w=\"" + word + "\" xmlns:r=\"" + rels + "\" xmlns:a=\"" + drawing + "\"", "w:", "w:",
       "r:id", R"(<a:hlinkClick r:id="rIdMail"/>)"},
      {"ns0: prefixes", "xmlns:ns0=\"" + word + "\" xmlns:ns1=\"" + rels + "\" xmlns:ns2=\"" + drawing + "\"", "ns0:",
       "ns0:", "ns1:id", R"(<ns2:hlinkClick ns1:id="rIdMail"/>)"},
      {"the default namespace", "xmlns=\"" + word + "\" xmlns:x=\"" + word + "\" xmlns:rel=\"" + rels + "\"", "", "x:",
       "rel:id", "<hlinkClick xmlns=\"" + drawing + "\" rel:id=\"rIdMail\"/>"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.name);
    const auto tag = [&s](const std::string& name) { return "<" + s.element + name; };
    const auto end = [&s](const std::string& name) { return "</" + s.element + name + ">"; };
    const auto run = [&](const std::string& content) { return tag("r") + ">" + content + end("r"); };
    const auto field_char = [&](const std::string& type) {
      return run(tag("fldChar") + " " + s.attribute + "fldCharType=\"" + type + "\"/>");
    };
    const auto instruction = [&](const std::string& words) {
      return run(tag("instrText") + ">" + words + end("instrText"));
    };
    const auto text = [&](const std::string& words) { return run(tag("t") + ">" + words + end("t")); };
    const std::string xml =
        tag("document") + " " + s.declarations + ">" + tag("body") + ">" + tag("p") + ">" +
        tag("hyperlink") + " " + s.id + "=\"rIdMail\">" + text("Mail jane.doe@example.com") + end("hyperlink") +
        run(tag("drawing") + "><wp:docPr xmlns:wp=\"urn:wp\" id=\"1\" name=\"P\">" + s.picture_link + "</wp:docPr>" +
            end("drawing")) +
        field_char("begin") + instruction(" HYPERLINK \"mailto:jane.doe@") + instruction("example.com\" ") +
        field_char("separate") + text("write") + field_char("end") +
        tag("fldSimple") + " " + s.attribute + "instr=\" HYPERLINK &quot;mailto:jane.doe@example.com&quot; \">" +
        text("here") + end("fldSimple") +
        tag("fldSimple") + " " + s.attribute + "instr=\" MERGEFIELD Phone 555 \"/>" +
        end("p") + end("body") + end("document");
    const std::string relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rIdMail\" Type=\"" + rels + "/hyperlink\" Target=\"mailto:jane.doe@example.com\" "
        "TargetMode=\"External\"/></Relationships>";
    Document document = open_package({{"word/document.xml", xml}, {"word/_rels/document.xml.rels", relationships}});
    ASSERT_EQ(document.text, "Mail jane.doe@example.comwritehere\n");
    auto result = copy(document, spans_of(document.text, {"jane.doe@example.com"}));
    ASSERT_TRUE(result) << result.error().text();
    // Only the unredacted MERGEFIELD is left to warn about.
    EXPECT_EQ(result->warnings, std::vector<std::string>{kAllUnreadWarnings[1]});
    const Entries out = read_package(out_);
    for (const char* name : {"word/document.xml", "word/_rels/document.xml.rels"}) {
      EXPECT_EQ(entry(out, name).find("jane.doe"), std::string::npos) << entry(out, name);
      EXPECT_EQ(entry(out, name).find("rIdMail"), std::string::npos) << entry(out, name);
    }
    // The copy still reads, its runs in place and masked.
    auto reopened = load_document(out_, nullptr);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(reopened->text, masked(document.text, {"jane.doe@example.com"}));
  }
}

// Word content beyond the body that the copy would otherwise keep as it
// was: the glossary's text is read and masked like the body's; a drawing's
// description or title that repeats a redacted text has it masked (the
// same XML escapes read and written), and one that still holds an "@" or
// a digit is named in a warning.
TEST_F(DocxWriterTest, TheGlossaryAndDrawingDescriptionsLoseRedactedText) {
  const std::string drawing =
      R"(<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">)"
      R"(<wp:docPr id="1" name="Picture 1" descr="Photo of Jane Doe &amp; jane.doe@example.com" title='Jane Doe'/>)"
      R"(<a:graphic xmlns:a="a"><pic:pic xmlns:pic="p"><pic:nvPicPr><pic:cNvPr id="0" name="p.png" descr="Jane Doe, room DESCR"/>)"
      R"(</pic:nvPicPr></pic:pic></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
  const std::string glossary = std::string(R"(<w:glossaryDocument xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)") +
                               "<w:docParts><w:docPart><w:docPartBody><w:p><w:r><w:t>Jane Doe, jane.doe@example.com</w:t>"
                               "</w:r></w:p></w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>";
  struct Case {
    const char* name;
    std::string room;  // what stands for DESCR
    std::vector<std::string> warnings;
  } cases[] = {
      {"nothing left to tell", "east", {}},
      {"a number left in a description", "42", {"drawing descriptions with \"@\" or digits copied unprocessed — review manually"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = body_xml("<w:p><w:r><w:t>Jane Doe, jane.doe@example.com</w:t></w:r></w:p>" + drawing);
    body.replace(body.find("DESCR"), 5, c.room);
    Document document = open_package({{"word/document.xml", body}, {"word/glossary/document.xml", glossary}});
    EXPECT_EQ(document.text, "Jane Doe, jane.doe@example.com\n\n\n\nJane Doe, jane.doe@example.com\n");
    auto result = copy(document, spans_of(document.text, {"Jane Doe", "jane.doe@example.com"}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->warnings, c.warnings);
    const Entries copied = read_package(out_);
    for (const char* name : {"word/document.xml", "word/glossary/document.xml"}) {
      const std::string part = entry(copied, name);
      EXPECT_EQ(part.find("Jane"), std::string::npos) << part;
      EXPECT_EQ(part.find("jane"), std::string::npos) << part;
    }
    const std::string part = entry(copied, "word/document.xml");
    EXPECT_NE(part.find("descr=\"Photo of " + masks(4) + " " + masks(3) + " &amp; " + masks(20) + "\" title='" + masks(4) +
                        " " + masks(3) + "'"),
              std::string::npos)
        << part;
    EXPECT_NE(part.find("descr=\"" + masks(4) + " " + masks(3) + ", room " + c.room + "\""), std::string::npos) << part;
  }
}

// The last pass over the package masks a redacted text in every entry it
// can search, and names each entry that still holds it: a picture, a
// relationship's internal target. An embedded object is named anyway.
TEST_F(DocxWriterTest, EntriesThatKeepARedactedTextAreNamed) {
  const std::string shown = body_xml("<w:p><w:r><w:t>Mail jo@x.org</w:t></w:r></w:p>");
  const Document document = open_package({
      {"word/document.xml", shown},
      {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"r1\" Type=\"t\" Target=\"jo@x.org.xml\"/>"
                                       "<Relationship Id=\"r2\" Type=\"t\" Target=\"mailto:jo@x.org\" "
                                       "TargetMode=\"External\"/></Relationships>"},
      {"word/media/image1.png", std::string("\x89PNG\0tEXtjo@x.org", 17)},
      {"word/embeddings/oleObject1.bin", "jo@x.org"},
      {"docProps/app.xml", "<Properties><Manager>Jo@X.org</Manager></Properties>"},
  });
  auto result = copy(document, spans_of(document.text, {"jo@x.org"}));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{
                "embedded object word/embeddings/oleObject1.bin copied unprocessed — review manually",
                "pictures (word/media) copied unprocessed — review manually",
                "word/_rels/document.xml.rels holds a redacted text the copy could not mask — review manually",
                "word/media/image1.png holds a redacted text the copy could not mask — review manually"}));
  const Entries copied = read_package(out_);
  EXPECT_EQ(entry(copied, "docProps/app.xml"), "<Properties><Manager>" + masks(8) + "</Manager></Properties>");
  EXPECT_NE(entry(copied, "word/_rels/document.xml.rels").find("Target=\"mailto:" + masks(8) + "\""), std::string::npos);
}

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
    testing::write_package(source, {{"word/document.xml", c.body}, {"word/media/a.png", "png"}});
    // As the document looked when it was opened (the file changed since, or
    // was never well-formed past the first run).
    const Document document{source, "Jane\n", DocxContent{"Jane\n", source, {{"word/document.xml", c.runs}}}};
    dir_.write("copy.docx", "previous copy");
    auto result = copy(document, {{0, 4}});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(error_text(result.error()), "rewriting word/document.xml") << c.name;
    EXPECT_TRUE(result.error().root_text().starts_with(c.inner)) << c.name << ": " << result.error().root_text();
    EXPECT_EQ(testing::read_bytes(out_), "previous copy") << c.name;
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"copy.docx", "source.docx"})) << c.name;
  }

  // Fewer w:t elements than recorded runs is fine.
  testing::write_package(source, {{"word/document.xml", body_xml("<w:p><w:r><w:t>Jane</w:t></w:r></w:p>")}});
  const Document document{source, "Jane Doe\n", DocxContent{"Jane Doe\n", source, {{"word/document.xml", {{0, 4}, {5, 8}}}}}};
  auto result = copy(document, {{0, 8}});
  ASSERT_TRUE(result) << result.error().text();
}

TEST_F(DocxWriterTest, SourceAndDestinationFailures) {
  const Document good = open_package({{"word/document.xml", body_xml("<w:p><w:r><w:t>Jane</w:t></w:r></w:p>")}});

  const auto missing = dir_.path() / "gone.docx";
  Document moved = good;
  std::get<DocxContent>(moved.layout).path = missing.string();
  auto result = copy(moved, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "reopening " + missing.string());

  std::get<DocxContent>(moved.layout).path = dir_.write("garbage.docx", "no longer a zip").string();
  result = copy(moved, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "Not a zip archive");  // the archive reader's own words

  const auto nowhere = dir_.path() / "no-such-folder" / "copy.docx";
  auto written = write_docx_copy(good, {}, nowhere, CopyOptions{});
  ASSERT_FALSE(written);
  EXPECT_EQ(error_text(written.error()), "creating " + nowhere.string());
}

TEST_F(DocxWriterTest, FullDiskFailsWithoutTouchingTheDestination) {
  const auto source = testing::make_sample_docx(dir_.path());
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document);
  dir_.write("copy.docx", "previous copy");
  const int code = testing::run_with_file_size_limit(16 * 1024, [&] {
    auto result = write_docx_copy(*document, {}, out_, CopyOptions{});
    if (result) return 1;
    return error_text(result.error()).starts_with("Write error") ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testing::read_bytes(out_), "previous copy");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"copy.docx", "sample.docx"}));
}

}  // namespace
}  // namespace nuvrel
