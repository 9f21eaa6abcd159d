#include "core/pdf/pdf_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/document.h"
#include "core/page_geometry.h"
#include "core/pdf/pdf_stream_limit.h"
#include "core/tests/pdf_fixtures.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::pdf_fixture;

std::string page_text(const PdfContent& content, size_t i) {
  const PdfPage& page = content.pages[i];
  return content.text.substr(page.start, page.end - page.start);
}

struct Layout {
  const char* file;
  std::string text;
  std::vector<std::pair<size_t, size_t>> ranges;
};

TEST(OpenPdf, PagesAreJoinedByTwoLineFeedsOnlyAfterText) {
  const Layout cases[] = {
      {"two_letters.pdf", "A\n\nB", {{0, 1}, {3, 4}}},
      // Blank pages before any text add nothing; a blank page after text
      // still adds its two line feeds.
      {"blank_edges.pdf", "Middle page text\n\n", {{0, 0}, {0, 0}, {0, 16}, {18, 18}}},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.file);
    auto content = open_pdf(pdf_fixture(c.file), nullptr);
    ASSERT_TRUE(content) << content.error().root_text();
    EXPECT_EQ(content->text, c.text);
    ASSERT_EQ(content->pages.size(), c.ranges.size());
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(content->pages[i].start, c.ranges[i].first) << "page " << i;
      EXPECT_EQ(content->pages[i].end, c.ranges[i].second) << "page " << i;
      EXPECT_FALSE(content->pages[i].ocr);
    }
  }
}

TEST(OpenPdf, EveryCharacterHasANormalisedBoxAtItsByteOffset) {
  auto content = open_pdf(pdf_fixture("cairo.pdf"), nullptr);
  ASSERT_TRUE(content) << content.error().root_text();
  ASSERT_EQ(content->pages.size(), 2u);
  const PdfPage& page = content->pages[0];
  const std::string text = page_text(*content, 0);
  ASSERT_EQ(text, "Café: Jane Doe");
  // One box a character, offsets counting bytes: "é" takes two.
  ASSERT_EQ(page.boxes.size(), 14u);
  EXPECT_EQ(page.boxes[3].offset, 3u);
  EXPECT_EQ(page.boxes[4].offset, 5u);
  for (const CharBox& box : page.boxes) {
    EXPECT_LE(box.l, box.r);
    EXPECT_LE(box.b, box.t);
  }
  // cairo puts the baseline 100 points below the top of an 842-point page:
  // "C" starts at x 72 and its cell straddles y 742.
  EXPECT_NEAR(page.boxes[0].l, 72, 0.5);
  EXPECT_LT(page.boxes[0].b, 742);
  EXPECT_GT(page.boxes[0].t, 742 + 8);
  EXPECT_FLOAT_EQ(page.width, 595);
  EXPECT_FLOAT_EQ(page.height, 842);
}

// The rectangle around the boxes of `needle` on page `index`.
Rect area_of(const PdfContent& content, size_t index, const std::string& needle) {
  const std::string text = page_text(content, index);
  const size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  auto rects = collect_line_rects(content.pages[index].boxes, at, at + needle.size());
  EXPECT_FALSE(rects.empty());
  Rect area = rects.empty() ? Rect{} : rects[0];
  for (const Rect& r : rects) area = Rect{std::min(area.l, r.l), std::min(area.b, r.b), std::max(area.r, r.r), std::max(area.t, r.t)};
  return area;
}

TEST(OpenPdf, BoxesOfCroppedAndRotatedPagesAreOnThePageAsShown) {
  {
    // The crop box starts at (50, 100): text drawn at x 72 is 22 points in.
    auto content = open_pdf(pdf_fixture("cropped.pdf"), nullptr);
    ASSERT_TRUE(content) << content.error().root_text();
    EXPECT_FLOAT_EQ(content->pages[0].width, 495);
    EXPECT_FLOAT_EQ(content->pages[0].height, 700);
    const Rect r = area_of(*content, 0, "078-05-1120");
    EXPECT_NEAR(r.b, 757.3f - 100, 0.1);
    EXPECT_GT(r.l, 22);
    EXPECT_LT(r.r, 495);
  }
  {
    // A portrait user space shown turned by 90 degrees: the text runs
    // downwards on a landscape page.
    auto content = open_pdf(pdf_fixture("rotated.pdf"), nullptr);
    ASSERT_TRUE(content) << content.error().root_text();
    const PdfPage& page = content->pages[0];
    EXPECT_NEAR(page.width, 841.89, 0.01);
    EXPECT_NEAR(page.height, 595.28, 0.01);
    const Rect r = area_of(*content, 0, "078-05-1120");
    EXPECT_GT(r.t - r.b, r.r - r.l);
    EXPECT_GE(r.l, 0);
    EXPECT_LE(r.r, page.width);
    EXPECT_GE(r.b, 0);
    EXPECT_LE(r.t, page.height);
    EXPECT_NEAR(r.l, 500 - 3, 1.5);  // the baseline sat at y 500 before the turn
  }
}

TEST(OpenPdf, ReportsAttachmentsAndForms) {
  struct Case {
    const char* file;
    bool attachments;
    bool form;
  };
  const Case cases[] = {
      {"text.pdf", false, false},
      {"attachment.pdf", true, false},
      {"form.pdf", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto content = open_pdf(pdf_fixture(c.file), nullptr);
    ASSERT_TRUE(content) << content.error().root_text();
    EXPECT_EQ(content->has_attachments, c.attachments);
    EXPECT_EQ(content->has_form_fields, c.form);
  }
}

// A field's value is drawn on its page but is not in the page's text layer:
// it is read as a line of its own after that text, its characters' boxes
// spread over the widget (72, 600, 220 x 30 points in the fixture).
TEST(OpenPdf, ReadsAFormFieldsValueAsALineOfItsPage) {
  auto content = open_pdf(pdf_fixture("form.pdf"), nullptr);
  ASSERT_TRUE(content) << content.error().root_text();
  ASSERT_EQ(content->pages.size(), 2u);
  const PdfPage& page = content->pages[0];
  const std::string text = content->text.substr(page.start, page.end - page.start);
  ASSERT_TRUE(text.ends_with("Applicant Jane Doe\n078-05-1120")) << text;
  ASSERT_EQ(page.fields.size(), 1u);
  const PdfFieldText& field = page.fields[0];
  EXPECT_EQ(text.substr(field.start, field.end - field.start), "078-05-1120");
  EXPECT_NEAR(field.l, 72, 0.5);
  EXPECT_NEAR(field.b, 600, 0.5);
  EXPECT_NEAR(field.r, 292, 0.5);
  EXPECT_NEAR(field.t, 630, 0.5);
  std::vector<const CharBox*> value_boxes;
  for (const CharBox& box : page.boxes) {
    if (box.offset >= field.start) value_boxes.push_back(&box);
  }
  ASSERT_EQ(value_boxes.size(), 11u);
  EXPECT_NEAR(value_boxes.front()->l, 72, 0.5);
  EXPECT_NEAR(value_boxes.back()->r, 292, 0.5);
  for (size_t i = 0; i < value_boxes.size(); ++i) {
    EXPECT_EQ(value_boxes[i]->offset, field.start + i);
    EXPECT_NEAR(value_boxes[i]->r - value_boxes[i]->l, 20, 0.01);
    EXPECT_EQ(value_boxes[i]->b, field.b);
    EXPECT_EQ(value_boxes[i]->t, field.t);
  }
  // The page without a field keeps its text alone.
  EXPECT_TRUE(content->pages[1].fields.empty());
  EXPECT_EQ(content->text.substr(content->pages[1].start), "Second form page.");
}

// Runs a fixture tool of tools/ with its arguments, "@" standing for `out`.
void make_fixture(const char* tool, const std::vector<std::string>& args, const fs::path& out) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(NUVREL_SOURCE_DIR) + "/tools/" + tool};
  for (const std::string& arg : args) argv.push_back(arg == "@" ? out.string() : arg);
  ASSERT_EQ(testing::run_tool(argv).status, 0);
}

// Files of a few kilobytes or megabytes that would make the renderer decode
// gigabytes, crash it, or hide pages or text from it fail before it reads
// them, with a message that names the page and the cause: what one stream
// inflates to (through all its filters: run length under deflate too);
// what one page draws (its content streams joined, each form at every use
// however it is reached and however deeply forms nest, inline pictures at
// their declared size); content the renderer would read as empty; a page
// tree that is not a tree, or that holds pages the renderer would not
// reach.
TEST(OpenPdf, HostileFilesFailNamingThePageAndTheCause) {
  testing::TempDir dir;
  const std::string page_limit =
      "page 1 (of 1) inflates to more than 536870912 bytes (512 MiB) across its streams and pictures, the limit for "
      "one page";
  const std::string stream_limit =
      "page 1 (of 1): stream 5 0 R inflates to more than 268435456 bytes (256 MiB), the limit for one stream";
  const std::string big_form = std::to_string(size_t{2} << 20);
  struct Case {
    const char* name;
    const char* tool;
    std::vector<std::string> args;  // "@" is the output path
    std::string reason;
  } cases[] = {
      {"one stream", "make_bombs.py", {"pdf", "@", std::to_string(kMaxPdfStreamBytes + 1)}, stream_limit},
      {"streams of one page", "make_bombs.py", {"pdf", "@", std::to_string(kMaxPdfStreamBytes - 1024), "3"},
       page_limit},
      {"an inline picture", "make_bombs.py", {"pdf-inline", "@", "16000", "12000"}, page_limit},
      {"an inline picture split across two content streams", "make_hostile_pdfs.py",
       {"inline-split", "@", "16000", "12000"}, page_limit},
      {"a form drawn 300 times", "make_hostile_pdfs.py", {"form-uses", "@", big_form, "300", "0"}, page_limit},
      {"... by an annotation's appearance", "make_hostile_pdfs.py", {"form-uses", "@", big_form, "300", "1"},
       page_limit},
      {"... by a tiling pattern", "make_hostile_pdfs.py", {"form-uses", "@", big_form, "300", "2"}, page_limit},
      {"... by a soft mask", "make_hostile_pdfs.py", {"form-uses", "@", big_form, "300", "3"}, page_limit},
      {"... by a Type 3 glyph", "make_hostile_pdfs.py", {"form-uses", "@", big_form, "300", "4"}, page_limit},
      {"forms six deep, each drawing the next ten times", "make_hostile_pdfs.py",
       {"form-nest", "@", "6", "10", "1000"}, page_limit},
      {"forms nested past the depth the renderer draws", "make_hostile_pdfs.py", {"form-nest", "@", "40", "1", "100"},
       "page 1 (of 1): forms nest more than 32 deep (at 37 0 R)"},
      {"content that cannot be decoded", "make_hostile_pdfs.py", {"undecodable", "@"},
       "page 1 (of 1): content stream 5 0 R cannot be decoded (filters /FlateDecode)"},
      {"a page tree that lists itself", "make_hostile_pdfs.py", {"tree-loop", "@", "1000"},
       "the page tree reaches node 2 0 R twice (a loop, or a node listed twice)"},
      {"a page tree 30000 levels deep", "make_hostile_pdfs.py", {"tree-deep", "@", "30000"},
       "the page tree is more than 256 levels deep (at node 258 0 R)"},
      {"a page tree listing an object the file lacks", "make_hostile_pdfs.py", {"tree-missing", "@"},
       "page tree node 2 0 R lists 99 0 R, which is not a page or a node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / "hostile.pdf";
    make_fixture(c.tool, c.args, file);
    auto content = open_pdf(file, nullptr);
    if (content) {
      ADD_FAILURE() << "opened, " << content->pages.size() << " pages, with the text: " << content->text.substr(0, 200);
      continue;
    }
    EXPECT_EQ(error_text(content.error()), "opening " + file.string() + ": " + c.reason);
  }
  // The fourth page of this file follows a kid the renderer cannot load:
  // reading the first two alone would leave the fourth out of the copy.
  auto broken = open_pdf(pdf_fixture("broken_third.pdf"), nullptr);
  ASSERT_FALSE(broken);
  EXPECT_EQ(error_text(broken.error()), "opening " + pdf_fixture("broken_third.pdf").string() +
                                            ": page tree node 2 0 R lists 8 0 R, which is not a page or a node");
}

// Long scans are read a page at a time: what all their pictures add up to
// (26 MB each at 300 dpi A4, 4.4 GB for 170 pages) bounds nothing held at
// once, and a page counts the pictures it draws, not every one named in
// resources its pages share.
TEST(OpenPdf, ScansAreReadWhateverTheirPicturesAddUpTo) {
  testing::TempDir dir;
  for (const auto& [pages, shared] : {std::pair{170, 0}, std::pair{25, 1}}) {
    SCOPED_TRACE(shared ? "shared resources" : "a picture per page");
    const fs::path file = dir.path() / "scan.pdf";
    make_fixture("make_hostile_pdfs.py", {"scan", "@", std::to_string(pages), std::to_string(shared)}, file);
    auto content = open_pdf(file, nullptr);
    ASSERT_TRUE(content) << error_text(content.error());
    EXPECT_EQ(content->pages.size(), static_cast<size_t>(pages));
    EXPECT_TRUE(content->pages.back().has_pictures);
  }
}

// A field's value is read once however many widgets show it, and each
// widget covers it: a redaction in the value blacks out every one of them.
TEST(OpenPdf, AFieldShownByManyWidgetsIsReadOnce) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "widgets.pdf";
  make_fixture("make_hostile_pdfs.py", {"field-widgets", "@", "1000", "40"}, file);
  auto content = open_pdf(file, nullptr);
  ASSERT_TRUE(content) << error_text(content.error());
  ASSERT_EQ(content->pages.size(), 1u);
  const PdfPage& page = content->pages[0];
  EXPECT_EQ(page_text(*content, 0).size(), 1000u);
  EXPECT_EQ(page.boxes.size(), 1000u);
  ASSERT_EQ(page.fields.size(), 40u);
  float lowest = page.fields[0].b;
  for (const PdfFieldText& field : page.fields) {
    EXPECT_EQ(field.start, 0u);
    EXPECT_EQ(field.end, 1000u);
    lowest = std::min(lowest, field.b);
  }
  EXPECT_LT(lowest, page.fields[0].b);  // the widgets' own rectangles
}

// Ordinary files pass; each limit is measured against what it names.
TEST(OpenPdf, InflationLimitsCountEachPageByWhatItDraws) {
  EXPECT_EQ(check_pdf_drawing_cost(pdf_fixture("text.pdf")), 4u);
  auto small = check_pdf_drawing_cost(pdf_fixture("text.pdf"), PdfInflateLimits{100, size_t{1} << 30});
  ASSERT_FALSE(small);
  EXPECT_TRUE(small.error().reason.ends_with("the limit for one stream")) << small.error().reason;
  EXPECT_FALSE(small.error().unopened);
  // Two pages that share one picture of a million bytes: each page draws
  // it.
  testing::TempDir dir;
  const fs::path shared = dir.path() / "shared.pdf";
  make_fixture("make_bombs.py", {"pdf-shared", "@", "1000000"}, shared);
  EXPECT_EQ(check_pdf_drawing_cost(shared, PdfInflateLimits{2000000, 1100000}), 2u);
  auto over = check_pdf_drawing_cost(shared, PdfInflateLimits{2000000, 900000});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().reason,
            "page 1 (of 2) inflates to more than 900000 bytes (0 MiB) across its streams and pictures, the limit for "
            "one page");
  // Content is decoded through all its filters: run length under deflate
  // too, which qpdf leaves alone at its general decode level.
  const fs::path runs = dir.path() / "runs.pdf";
  make_fixture("make_hostile_pdfs.py", {"run-length", "@", std::to_string(3 << 20)}, runs);
  EXPECT_EQ(check_pdf_drawing_cost(runs, PdfInflateLimits{4 << 20, 1 << 30}), 1u);
  auto runs_over = check_pdf_drawing_cost(runs, PdfInflateLimits{2 << 20, 1 << 30});
  ASSERT_FALSE(runs_over);
  EXPECT_EQ(runs_over.error().reason,
            "page 1 (of 1): stream 5 0 R inflates to more than 2097152 bytes (2 MiB), the limit for one stream");
  auto unreadable = check_pdf_drawing_cost(dir.write("not-a.pdf", "just some text\n"));
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().unopened);
}

TEST(OpenPdf, FilesThatCannotBeOpenedFailWithTheirPath) {
  testing::TempDir dir;
  const fs::path cases[] = {
      pdf_fixture("encrypted_user.pdf"),
      dir.write("not-a.pdf", "just some text\n"),
      dir.path() / "missing.pdf",
  };
  for (const fs::path& path : cases) {
    auto content = open_pdf(path, nullptr);
    ASSERT_FALSE(content) << path;
    EXPECT_EQ(error_text(content.error()), "opening " + path.string());
  }
  // A file that only restricts what may be done with it opens without a
  // password.
  auto owner_only = open_pdf(pdf_fixture("encrypted_owner.pdf"), nullptr);
  ASSERT_TRUE(owner_only) << owner_only.error().root_text();
  EXPECT_EQ(owner_only->pages.size(), 4u);
}

TEST(OpenPdf, WithoutAnOcrEngineAScanStaysEmpty) {
  auto content = open_pdf(pdf_fixture("scanned.pdf"), nullptr);
  ASSERT_TRUE(content) << content.error().root_text();
  ASSERT_EQ(content->pages.size(), 1u);
  EXPECT_EQ(content->text, "");
  EXPECT_TRUE(content->pages[0].boxes.empty());
  EXPECT_FALSE(content->pages[0].ocr);
}

TEST(OpenPdf, PagesWithFewerThanFiveCharactersAreReadByOcr) {
  // "ABCD" is read again by OCR, "ABCDE" is kept as it is, and a blank page
  // is looked at but yields no line.
  auto content = open_pdf(pdf_fixture("four_five.pdf"), &testing::ocr_engine());
  ASSERT_TRUE(content) << content.error().root_text();
  ASSERT_EQ(content->pages.size(), 3u);
  EXPECT_EQ(content->text, "ABCD\n\n\nABCDE\n\n");
  EXPECT_TRUE(content->pages[0].ocr);
  EXPECT_FALSE(content->pages[1].ocr);
  EXPECT_TRUE(content->pages[2].ocr);
  EXPECT_TRUE(content->pages[2].boxes.empty());
  // OCR boxes are in points, where the text was drawn: from x 20 on the
  // baseline y 50 of a 200 x 100 point page, 14 points high.
  ASSERT_EQ(content->pages[0].boxes.size(), 4u);
  const Rect area = area_of(*content, 0, "ABCD");
  EXPECT_NEAR(area.l, 20, 3);
  EXPECT_NEAR(area.b, 50, 3);
  EXPECT_NEAR(area.t, 60, 4);
  EXPECT_NEAR(area.r, 20 + 4 * 9.5, 5);
}

TEST(OpenPdf, AScannedPageGetsItsTextAndBoxesFromOcr) {
  auto content = open_pdf(pdf_fixture("scanned.pdf"), &testing::ocr_engine());
  ASSERT_TRUE(content) << content.error().root_text();
  const PdfPage& page = content->pages[0];
  EXPECT_TRUE(page.ocr);
  // One line feed after every line read.
  EXPECT_NE(content->text.find("078-05-1120\n"), std::string::npos) << content->text;
  EXPECT_NE(content->text.find("Keep this line\n"), std::string::npos) << content->text;
  for (const CharBox& box : page.boxes) {
    EXPECT_LE(box.l, box.r);
    EXPECT_LE(box.b, box.t);
    EXPECT_GE(box.l, 0);
    EXPECT_LE(box.r, page.width);
    EXPECT_GE(box.b, 0);
    EXPECT_LE(box.t, page.height);
  }
  // The picture is 8.27 inches wide and the first line sits in its upper
  // half, 80 pixels of 150 dpi from the left edge.
  const Rect first = area_of(*content, 0, "078-05-1120");
  EXPECT_GT(first.b, page.height / 2);
  EXPECT_LT(first.l, page.width / 2);
}

TEST(LoadDocument, AnUpperCaseExtensionOpensAsPdf) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "REPORT.PDF";
  fs::copy_file(pdf_fixture("two_letters.pdf"), path);
  auto document = load_document(path, nullptr);
  ASSERT_TRUE(document) << document.error().root_text();
  const auto* content = std::get_if<PdfContent>(&document->layout);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(document->text, "A\n\nB");
  EXPECT_EQ(content->text, document->text);
}

}  // namespace
}  // namespace nuvrel
