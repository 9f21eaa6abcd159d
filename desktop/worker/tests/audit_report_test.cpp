/*
 * Checks the audit report from the quoting of a single field, through its path and the choice of
 * its rows, to the file written next to the copy. Expected reports are compared as whole strings,
 * so the header, column order, rounding and line ends all count. The last test alone writes to
 * disk, in a temporary folder; the others work on values in memory.
 */
#include "desktop/worker/audit_report.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "desktop/worker/tests/worker_test_support.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::read_bytes;
using testing::TempDir;

// A field is quoted even when empty and its inner quotes are doubled, so commas and line breaks
// pass through unchanged inside it.
TEST(AuditReport, CsvFieldsQuoteAndDoubleQuotes) {
  struct Case {
    std::string text, field;
  };
  for (const Case& c : std::vector<Case>{{"Jane", R"("Jane")"},
                                         {R"(Jane "JJ" Doe)", R"("Jane ""JJ"" Doe")"},
                                         {"Doe, Jane", R"("Doe, Jane")"},
                                         {"two\nlines", "\"two\nlines\""},
                                         {"", R"("")"}}) {
    EXPECT_EQ(csv_field(c.text), c.field);
  }
}

// The suffix goes after the existing extension, so copies named scan.png and scan.pdf would get
// separate reports.
TEST(AuditReport, NamesTheReportAfterTheCopysWholeFileName) {
  EXPECT_EQ(audit_report_path("/out/contract_redacted.pdf"), "/out/contract_redacted.pdf.audit.csv");
  EXPECT_EQ(audit_report_path("/out/scan.png"), "/out/scan.png.audit.csv");
  EXPECT_EQ(audit_report_path("/out/notes"), "/out/notes.audit.csv");
}

// A PDF of two pages whose text is "Jane \"JJ\" Doe\n\nDoe, Jane\nx".
Document two_page_pdf() {
  PdfContent content;
  content.text = "Jane \"JJ\" Doe\n\nDoe, Jane\nx";
  PdfPage first;
  // The first line fills offsets 0 to 12; the two line breaks at 13 and 14 belong to neither page,
  // and the second page covers 15 to 25.
  first.end = 13;
  first.width = 612;
  first.height = 792;
  for (size_t i = 0; i < 13; ++i) first.boxes.push_back(CharBox{i, 10.0f * i, 700, 10.0f * i + 8, 712});
  // Copied for the page size only: the offsets are set anew and the boxes must be cleared, or the
  // first page's 13 would stay in front.
  PdfPage second = first;
  second.start = 15;
  second.end = 26;
  second.boxes.clear();
  for (size_t i = 0; i < 11; ++i) second.boxes.push_back(CharBox{i, 10.0f * i, 700, 10.0f * i + 8, 712});
  content.pages = {first, second};
  // Taken before `content` is moved from, so the document and its content hold the same text.
  const std::string text = content.text;
  return Document{"/d/a.pdf", text, std::move(content)};
}

TEST(AuditReport, ListsTheEntitiesThatOneSpanWhollyCovers) {
  const Document pdf = two_page_pdf();
  const std::string& t = pdf.text;
  const std::vector<Entity> entities = {
      Entity::make(t, 0, 13, "person \"full\"", CategoryKey::name, 0.934f, EntitySource::Ml),
      Entity::make(t, 5, 28, "person", CategoryKey::name, 0.5f, EntitySource::Ml),  // across the page break
      Entity::make(t, 15, 24, "term", CategoryKey::custom, 1.0f, EntitySource::Rule),
      Entity::make(t, 15, 20, "x", CategoryKey::name, 0.2f, EntitySource::Ml),   // covered by two spans: one row
      Entity::make(t, 24, 26, "y", CategoryKey::email, 0.9f, EntitySource::Rule),  // only half covered
  };
  // Rows follow the order of the entities, not of the spans. Entity 24 to 26 is listed because
  // {15, 26} contains it, though {25, 26} alone would not. Entity 5 to 28 needs {5, 30}, and its
  // page is 1, where it starts.
  const std::vector<Span> spans = {{15, 26}, {0, 13}, {5, 30}, {15, 21}, {25, 26}};
  EXPECT_EQ(audit_report_text(pdf, entities, spans),
            "category,label,text,page,confidence,source\n"
            "name,\"person \"\"full\"\"\",\"Jane \"\"JJ\"\" Doe\",1,0.93,Ml\n"
            "name,\"person\",\"\"\"JJ\"\" Doe\n\nDoe, Jane\nx\",1,0.50,Ml\n"
            "custom,\"term\",\"Doe, Jane\",2,1.00,Rule\n"
            "name,\"x\",\"Doe, \",2,0.20,Ml\n"
            "email,\"y\",\"\nx\",2,0.90,Rule\n");
  // Without a span over an entity, only the header.
  EXPECT_EQ(audit_report_text(pdf, entities, {{1, 3}}), "category,label,text,page,confidence,source\n");
  EXPECT_EQ(audit_report_text(pdf, {}, {}), "category,label,text,page,confidence,source\n");

  // Text and Word documents have no pages: the field stays empty.
  const Document text{"/d/a.txt", "Jane Doe", PlainText{"Jane Doe"}};
  // 0.875 is exact in binary, so this fixes how a tie at two decimals comes out: 0.88.
  EXPECT_EQ(audit_report_text(text, {Entity::make(text.text, 0, 8, "person", CategoryKey::name, 0.875f, EntitySource::Ml)},
                              {{0, 8}}),
            "category,label,text,page,confidence,source\nname,\"person\",\"Jane Doe\",,0.88,Ml\n");
}

TEST(AuditReport, WritesAPrivateFileReplacingAnEarlierOneAndReportsWriteFailures) {
  TempDir dir;
  const Document text{"/d/a.txt", "Jane Doe", PlainText{"Jane Doe"}};
  const std::vector<Entity> entities = {
      Entity::make(text.text, 0, 4, "person", CategoryKey::name, 1.0f, EntitySource::Ml)};
  const fs::path dest = dir.path() / "a_redacted.txt";
  const fs::path report = dir.path() / "a_redacted.txt.audit.csv";
  // Longer than the new report and readable by others, so leftover bytes or an inherited mode
  // would show in the checks below.
  dir.write("a_redacted.txt.audit.csv", "an older, longer report that must go entirely\n");
  ::chmod(report.c_str(), 0644);
  auto written = write_audit_csv(text, entities, {{0, 4}}, dest);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, report.string());
  EXPECT_EQ(read_bytes(report), "category,label,text,page,confidence,source\nname,\"person\",\"Jane\",,1.00,Ml\n");
  struct stat info {};
  ASSERT_EQ(::stat(report.c_str(), &info), 0);
  // The report holds the redacted text in the clear, so only its owner may read it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The parent folder does not exist and is not created; the system's own message comes back as
  // the error.
  auto failed = write_audit_csv(text, entities, {{0, 4}}, dir.path() / "missing" / "a.txt");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace nuvrel::desktop
