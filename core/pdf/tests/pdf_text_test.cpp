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
      // The third page cannot be loaded: the document ends before it.
      {"broken_third.pdf", "First page\n\nSecond page", {{0, 10}, {12, 23}}},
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

// Files a few megabytes small that inflate past a limit (decompression
// bombs) fail before the renderer inflates them, with a message that names
// the stream or the page: one stream past its limit; a page whose streams
// are each within it but together past the page's (the renderer gives up
// on such a page, which then reads as one without text and would be copied
// as it was); an inline picture whose few deflated kilobytes declare more
// pixels than a page may hold.
TEST(OpenPdf, WhatInflatesPastALimitFailsNamingTheStreamOrThePage) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> bomb;  // arguments of make_bombs.py after the output path
    std::string reason;
  } cases[] = {
      {"one stream", {"pdf", "@", std::to_string(kMaxPdfStreamBytes + 1)},
       "stream 5 0 R inflates to more than 268435456 bytes (256 MiB), the limit for one stream"},
      {"streams of one page", {"pdf", "@", std::to_string(kMaxPdfStreamBytes - 1024), "3"},
       "page 1 (of 1) inflates to more than 536870912 bytes (512 MiB) across its streams and pictures, the limit "
       "for one page"},
      {"an inline picture", {"pdf-inline", "@", "16000", "12000"},
       "page 1 (of 1) inflates to more than 536870912 bytes (512 MiB) across its streams and pictures, the limit "
       "for one page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bomb = dir.path() / "bomb.pdf";
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(NUVREL_SOURCE_DIR) + "/tools/make_bombs.py"};
    for (const std::string& arg : c.bomb) argv.push_back(arg == "@" ? bomb.string() : arg);
    ASSERT_EQ(testing::run_tool(argv).status, 0);
    auto content = open_pdf(bomb, nullptr);
    if (content) {
      ADD_FAILURE() << "opened, with the text: " << content->text;
      continue;
    }
    EXPECT_EQ(error_text(content.error()), "opening " + bomb.string() + ": " + c.reason);
  }
}

// Ordinary files pass; each limit is measured against what it names.
TEST(OpenPdf, InflationLimitsCountEachStreamOnceAndEachPageByWhatItDraws) {
  EXPECT_EQ(find_pdf_inflation_excess(pdf_fixture("text.pdf")), std::nullopt);
  EXPECT_NE(find_pdf_inflation_excess(pdf_fixture("text.pdf"), PdfInflateLimits{100, size_t{1} << 30, size_t{1} << 30}),
            std::nullopt);
  // Two pages that share one picture: each page draws it, the document
  // holds it once.
  testing::TempDir dir;
  const fs::path shared = dir.path() / "shared.pdf";
  ASSERT_EQ(testing::run_tool({"/usr/bin/python3", std::string(NUVREL_SOURCE_DIR) + "/tools/make_bombs.py",
                               "pdf-shared", shared.string(), "1000000"})
                .status,
            0);
  EXPECT_EQ(find_pdf_inflation_excess(shared, PdfInflateLimits{2000000, 1500000, 1500000}), std::nullopt);
  EXPECT_EQ(find_pdf_inflation_excess(shared, PdfInflateLimits{2000000, 900000, 1 << 30}).value_or(""),
            "page 1 (of 2) inflates to more than 900000 bytes (0 MiB) across its streams and pictures, the limit for "
            "one page");
  EXPECT_EQ(find_pdf_inflation_excess(shared, PdfInflateLimits{2000000, 1 << 30, 900000}).value_or(""),
            "its streams inflate to more than 900000 bytes (0 MiB) together, the limit for one document");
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
