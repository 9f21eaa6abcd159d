// The redacted PDF, checked with tools that share no code with the writer:
// poppler (pdftotext, pdfinfo, pdftoppm, pdfimages), qpdf and tesseract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/copy/pdf_blackout.h"
#include "core/copy/pdf_warnings.h"
#include "core/copy/redacted_copy.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "core/pdf/pdf_form_text.h"
#include "core/tests/pdf_fixtures.h"
#include "platform/tests/one_cpu.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::pdf_fixture;
using testing::read_bytes;
using testing::run_tool;
using testing::TempDir;

// --- independent checks ------------------------------------------------------

std::string pdftotext(const fs::path& pdf, size_t page) {
  const std::string n = std::to_string(page + 1);
  return run_tool({"pdftotext", "-f", n, "-l", n, pdf.string(), "-"}).out;
}

std::string pdftotext(const fs::path& pdf) { return run_tool({"pdftotext", pdf.string(), "-"}).out; }

std::string pdfinfo(const fs::path& pdf) { return run_tool({"pdfinfo", pdf.string()}).out; }

int page_count(const fs::path& pdf) {
  std::smatch m;
  const std::string info = pdfinfo(pdf);
  return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
}

bool qpdf_check(const fs::path& pdf) { return run_tool({"qpdf", "--check", pdf.string()}).status == 0; }

// How often `needle` stands in the dictionaries and decoded stream data of
// the file's objects, referenced or not: qpdf writes them all out
// uncompressed.
int occurrences(const fs::path& pdf, const std::string& needle) {
  TempDir dir;
  const fs::path plain = dir.path() / "plain.pdf";
  run_tool({"qpdf", "--qdf", "--object-streams=disable", "--preserve-unreferenced", "--decode-level=generalized",
            pdf.string(), plain.string()});
  const std::string bytes = read_bytes(plain);
  EXPECT_FALSE(bytes.empty());
  int n = 0;
  for (size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) ++n;
  return n;
}

bool file_holds(const fs::path& pdf, const std::string& needle) { return occurrences(pdf, needle) > 0; }

std::string show_object(const fs::path& pdf, const std::string& id) {
  return run_tool({"qpdf", "--show-object=" + id, pdf.string()}).out;
}

// The catalog dictionary, found through the trailer.
std::string catalog(const fs::path& pdf) {
  std::smatch m;
  const std::string trailer = show_object(pdf, "trailer");
  if (!std::regex_search(trailer, m, std::regex("/Root ([0-9]+) 0 R"))) return "";
  return show_object(pdf, m[1]);
}

struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  unsigned char at(int x, int y) const { return static_cast<unsigned char>(pixels[size_t(y) * width + x]); }
};

// Page `page` drawn by poppler at `dpi`, in shades of grey.
Gray render_gray(const fs::path& pdf, size_t page, float dpi) {
  TempDir dir;
  const std::string n = std::to_string(page + 1);
  run_tool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", n, "-l", n, "-singlefile", pdf.string(),
            (dir.path() / "page").string()});
  const std::string pgm = read_bytes(dir.path() / "page.pgm");
  Gray g;
  std::istringstream in(pgm);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  g.pixels = pgm.substr(static_cast<size_t>(in.tellg()));
  return g;
}

// What tesseract reads on page `page` drawn by poppler.
std::string read_by_tesseract(const fs::path& pdf, size_t page) {
  // Tesseract's worker threads only spin on a busy machine.
  setenv("OMP_THREAD_LIMIT", "1", 1);
  TempDir dir;
  const std::string n = std::to_string(page + 1);
  run_tool({"pdftoppm", "-r", "150", "-png", "-f", n, "-l", n, "-singlefile", pdf.string(),
            (dir.path() / "page").string()});
  return run_tool({"tesseract", (dir.path() / "page.png").string(), "-", "-l", "eng"}).out;
}

// --- the copy under test -----------------------------------------------------

struct Copy {
  Document source;
  fs::path path;
  Result<CopyResult> result;
};

class PdfCopy : public ::testing::Test {
 protected:
  // Opens `fixture` and writes its copy with every occurrence of `needles`
  // redacted.
  Copy redact(const std::string& fixture, const std::vector<std::string>& needles,
              CopyOptions options = CopyOptions{}, const OcrEngine* ocr = nullptr) {
    return redact_file(pdf_fixture(fixture), needles, options, ocr);
  }

  Copy redact_file(const fs::path& file, const std::vector<std::string>& needles,
                   CopyOptions options = CopyOptions{}, const OcrEngine* ocr = nullptr) {
    const std::string fixture = file.filename().string();
    auto source = load_document(file, ocr);
    EXPECT_TRUE(source) << source.error().root_text();
    std::vector<Span> spans;
    for (const std::string& needle : needles) {
      size_t at = source->text.find(needle);
      EXPECT_NE(at, std::string::npos) << needle;
      for (; at != std::string::npos; at = source->text.find(needle, at + 1)) spans.push_back({at, at + needle.size()});
    }
    const fs::path out = dir_.path() / ("copy-of-" + fixture);
    auto result = write_redacted_copy(*source, spans, out, options);
    return Copy{std::move(*source), out, std::move(result)};
  }

  TempDir dir_;
};

TEST_F(PdfCopy, ASpanOnOnePageReplacesOnlyThatPageByAPicture) {
  const Copy copy = redact("text.pdf", {"078-05-1120"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{2}));
  EXPECT_TRUE(copy.result->warnings.empty());

  const fs::path source = pdf_fixture("text.pdf");
  ASSERT_TRUE(qpdf_check(copy.path));
  ASSERT_EQ(page_count(copy.path), 4);
  for (size_t page : {0, 1, 3}) EXPECT_EQ(pdftotext(copy.path, page), pdftotext(source, page)) << "page " << page;
  EXPECT_EQ(pdftotext(copy.path).find("078-05-1120"), std::string::npos);
  EXPECT_EQ(pdftotext(copy.path, 2).find_first_not_of(" \n\f"), std::string::npos);

  // Page 2 is one opaque RGB image of the page's size at 200 dpi; the link
  // from page 0 to it brought none of the old page along.
  const std::string images = run_tool({"pdfimages", "-list", copy.path.string()}).out;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(\n +3 +0 +image +1654 +2339 +rgb +3 +8 )"))) << images;
  EXPECT_EQ(images.find("smask"), std::string::npos) << images;
  ASSERT_TRUE(file_holds(source, "078-05-1120"));
  EXPECT_FALSE(file_holds(copy.path, "078-05-1120"));
  EXPECT_FALSE(file_holds(copy.path, "Phone 555"));
}

TEST_F(PdfCopy, EveryPixelOfARedactionRectangleIsBlack) {
  const Copy copy = redact("text.pdf", {"078-05-1120", "555-0142"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  const auto& content = std::get<PdfContent>(copy.source.layout);
  const float s = 200.0f / 72.0f;
  const Gray page = render_gray(copy.path, 2, 200);
  ASSERT_EQ(page.width, 1654);
  std::vector<Span> spans;
  for (const char* needle : {"078-05-1120", "555-0142"}) {
    const size_t at = copy.source.text.find(needle);
    spans.push_back({at, at + std::string(needle).size()});
  }
  const auto rects = page_rectangles(copy.source, spans)[2];
  ASSERT_EQ(rects.size(), 2u);
  for (const Rect& r : rects) {
    // One pixel in from every edge, where poppler's resampling of the
    // picture cannot blend in the white around it.
    const int x0 = static_cast<int>(std::floor(s * r.l)) + 1, x1 = static_cast<int>(std::ceil(s * r.r)) - 1;
    const int y0 = static_cast<int>(std::floor(s * (content.pages[2].height - r.t))) + 1;
    const int y1 = static_cast<int>(std::ceil(s * (content.pages[2].height - r.b))) - 1;
    int lighter = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) lighter += page.at(x, y) > 16;
    }
    EXPECT_EQ(lighter, 0) << "rectangle at " << r.l << "," << r.b;
  }
  // The rest of the page is still there: the words before the number.
  EXPECT_NE(read_by_tesseract(copy.path, 2).find("belongs to Jane"), std::string::npos);
}

TEST_F(PdfCopy, ASpanAcrossAPageBreakBlacksOutBothPages) {
  const Copy copy = redact("text.pdf", {"Rosalind Quist\n\nKestrel Avenue"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{0, 1}));
  const std::string text = pdftotext(copy.path);
  for (const char* gone : {"Rosalind", "Kestrel", "Jane Doe lives"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  for (size_t page : {2, 3}) EXPECT_EQ(pdftotext(copy.path, page), pdftotext(pdf_fixture("text.pdf"), page));
  // The words outside the span are still in the pictures.
  const std::string first = read_by_tesseract(copy.path, 0);
  EXPECT_NE(first.find("Jane Doe lives"), std::string::npos) << first;
  EXPECT_NE(first.find("Last words"), std::string::npos) << first;
  for (const char* gone : {"Rosalind", "Quist"}) EXPECT_EQ(first.find(gone), std::string::npos) << first;
  const std::string second = read_by_tesseract(copy.path, 1);
  EXPECT_NE(second.find("starts page two"), std::string::npos) << second;
  EXPECT_EQ(second.find("Kestrel"), std::string::npos) << second;
}

TEST_F(PdfCopy, SpansWithoutVisibleCharactersAffectNoPage) {
  // The page separator, and the line break PDFium generates between two
  // lines: neither has a box with area.
  auto doc = load_document(pdf_fixture("text.pdf"), nullptr);
  ASSERT_TRUE(doc);
  const size_t separator = doc->text.find("\n\nKestrel");
  const size_t line_break = doc->text.find("\r\n");
  ASSERT_LT(line_break, separator);
  auto result = write_pdf_copy(*doc, {{line_break, line_break + 2}, {separator, separator + 2}},
                               dir_.path() / "out.pdf", CopyOptions{});
  ASSERT_TRUE(result) << result.error().root_text();
  EXPECT_TRUE(result->pages_rasterized.empty());
}

TEST_F(PdfCopy, WithoutSpansEveryPageIsCopiedAndTheMetadataIsGone) {
  const Copy copy = redact("text.pdf", {});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_TRUE(copy.result->pages_rasterized.empty());
  ASSERT_TRUE(qpdf_check(copy.path));
  const fs::path source = pdf_fixture("text.pdf");
  ASSERT_EQ(page_count(copy.path), 4);
  for (size_t page = 0; page < 4; ++page) EXPECT_EQ(pdftotext(copy.path, page), pdftotext(source, page));

  ASSERT_NE(pdfinfo(source).find("Title:"), std::string::npos);
  const std::string info = pdfinfo(copy.path);
  for (const char* key : {"Title:", "Author:", "Subject:", "Creator:", "Producer:", "CreationDate:", "ModDate:"}) {
    EXPECT_EQ(info.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(show_object(copy.path, "trailer").find("/Info"), std::string::npos);
  const std::string root = catalog(copy.path);
  ASSERT_NE(root.find("/Pages"), std::string::npos);
  EXPECT_EQ(root.find("/Metadata"), std::string::npos);
  EXPECT_FALSE(file_holds(copy.path, "Secret Title"));
}

TEST_F(PdfCopy, KeepingMetadataOrNotWritesTheSameFileSinceNoneIsCarriedOver) {
  const Copy scrubbed = redact("text.pdf", {"Jane Doe"});
  const Copy kept = redact("text.pdf", {"Jane Doe"}, CopyOptions{U'\u2588', 200.0f, false});
  ASSERT_TRUE(scrubbed.result && kept.result);
  EXPECT_EQ(read_bytes(scrubbed.path), read_bytes(kept.path));
}

TEST_F(PdfCopy, OneProcessorWritesTheSameFileAsMany) {
  // Pages are drawn one after another but compressed side by side, or in
  // turn on the drawing thread when it has the only processor: the file must
  // not depend on which, nor on the order in which pages finish.
  const std::vector<std::string> needles = {"Jane Doe", "Kestrel", "078-05-1120"};
  const Copy on_all = redact("text.pdf", needles);
  ASSERT_TRUE(on_all.result) << on_all.result.error().root_text();
  EXPECT_EQ(on_all.result->pages_rasterized, (std::vector<uint64_t>{0, 1, 2}));
  const fs::path first = dir_.path() / "on-all-processors.pdf";
  fs::rename(on_all.path, first);
  {
    const testing::OnOneCpu one;
    ASSERT_TRUE(one.pinned());
    const Copy on_one = redact("text.pdf", needles);
    ASSERT_TRUE(on_one.result) << on_one.result.error().root_text();
    EXPECT_EQ(read_bytes(on_one.path), read_bytes(first));
  }
  EXPECT_TRUE(qpdf_check(first));
}

TEST_F(PdfCopy, WarningsFollowTheDocumentsFlagsEvenWhenNothingIsRedacted) {
  struct Case {
    const char* fixture;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"attachment.pdf", {"document has attachments; they are NOT copied to the redacted file"}},
      {"form.pdf", {"document has form fields; affected pages are flattened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Copy copy = redact(c.fixture, {});
    ASSERT_TRUE(copy.result) << copy.result.error().root_text();
    EXPECT_EQ(copy.result->warnings, c.warnings);
    EXPECT_TRUE(qpdf_check(copy.path));
  }
  // The attachment is not carried over.
  const Copy copy = redact("attachment.pdf", {});
  EXPECT_FALSE(file_holds(copy.path, "attached note"));
}

TEST_F(PdfCopy, AFlattenedFormPageShowsTheFieldsValue) {
  const Copy copy = redact("form.pdf", {"Jane Doe"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{0}));
  const std::string seen = read_by_tesseract(copy.path, 0);
  EXPECT_NE(seen.find("078-05-1120"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Jane Doe"), std::string::npos) << seen;
  EXPECT_EQ(pdftotext(copy.path, 1), pdftotext(pdf_fixture("form.pdf"), 1));
}

// Found in the field's value, the number makes its page a picture in
// which the whole widget is black, wherever the field drew the digits.
TEST_F(PdfCopy, ARedactedFieldValueIsBlackedOutOverItsWidget) {
  const Copy copy = redact("form.pdf", {"05-11"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{0}));
  const std::string seen = read_by_tesseract(copy.path, 0);
  EXPECT_EQ(seen.find("078"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("1120"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Jane Doe"), std::string::npos) << seen;
}

TEST_F(PdfCopy, RedactionsLandOnTheTextOfTurnedCroppedAndScannedPages) {
  struct Case {
    const char* fixture;
    const char* secret;  // what the text layer holds
    const char* hidden;  // what must no longer be legible
    const char* kept;    // what must stay legible
  };
  const Case cases[] = {
      {"rotated.pdf", "078-05-1120", "1120", "visible"},
      {"cropped.pdf", "078-05-1120", "1120", "visible"},
      // A scan with an invisible text layer: the picture is blacked out
      // where the layer says the number is.
      {"searchable_scan.pdf", "078-005-1120", "1120", "Keep this line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string before = read_by_tesseract(pdf_fixture(c.fixture), 0);
    ASSERT_NE(before.find(c.hidden), std::string::npos) << before;
    const Copy copy = redact(c.fixture, {c.secret});
    ASSERT_TRUE(copy.result) << copy.result.error().root_text();
    const std::string after = read_by_tesseract(copy.path, 0);
    EXPECT_EQ(after.find(c.hidden), std::string::npos) << after;
    EXPECT_NE(after.find(c.kept), std::string::npos) << after;
  }
}

// Text drawn turned, skewed, stretched or squashed by its text matrix, on
// pages that may be turned too: the copy keeps none of the e-mail's text and
// none of its pixels, while the upright word in the page's corner stays as
// it was. The e-mail's pixels are those that the page with the word alone
// does not have.
TEST_F(PdfCopy, TextAtAnyAngleIsRemovedFromTheTextAndThePicture) {
  const char* fixtures[] = {"upright",         "turned90",          "turned270",       "turned180",
                            "turned45",        "turned89",          "skewed",          "stretched",
                            "turned90_page90", "turned270_page180", "upright_page270", "squashed"};
  for (const std::string name : fixtures) {
    SCOPED_TRACE(name);
    auto source = load_document(pdf_fixture(name + ".pdf"), nullptr);
    ASSERT_TRUE(source) << source.error().root_text();
    // Everything but the word, whichever order PDFium reads the page in.
    const size_t word = source->text.find("Word");
    ASSERT_NE(word, std::string::npos) << source->text;
    std::vector<Span> spans;
    if (word > 0) spans.push_back({0, word});
    if (word + 4 < source->text.size()) spans.push_back({word + 4, source->text.size()});
    const fs::path out = dir_.path() / (name + ".pdf");
    auto result = write_redacted_copy(*source, spans, out, CopyOptions{});
    ASSERT_TRUE(result) << result.error().root_text();
    EXPECT_EQ(result->pages_rasterized, (std::vector<uint64_t>{0}));
    const std::string text = pdftotext(out);
    for (const char* gone : {"@", "jane", "example"}) EXPECT_EQ(text.find(gone), std::string::npos) << text;

    const Gray with = render_gray(pdf_fixture(name + ".pdf"), 0, 100);
    const Gray alone = render_gray(pdf_fixture(name + "_word.pdf"), 0, 100);
    const Gray copy = render_gray(out, 0, 100);
    ASSERT_EQ(copy.width, with.width);
    ASSERT_EQ(copy.height, with.height);
    int email_ink = 0, email_seen = 0;
    int wx0 = with.width, wy0 = with.height, wx1 = 0, wy1 = 0;
    for (int y = 0; y < with.height; ++y) {
      for (int x = 0; x < with.width; ++x) {
        if (alone.at(x, y) < 128) {
          wx0 = std::min(wx0, x), wy0 = std::min(wy0, y), wx1 = std::max(wx1, x), wy1 = std::max(wy1, y);
        } else if (with.at(x, y) < 128 && alone.at(x, y) > 200) {
          ++email_ink;
          email_seen += copy.at(x, y) > 64;
        }
      }
    }
    if (name != "squashed") {
      EXPECT_GT(email_ink, 200);
    }
    EXPECT_EQ(email_seen, 0) << "of " << email_ink << " pixels";
    // The word is still drawn, and not under a black box: about as many
    // dark pixels around it as in the source (the two renderers' fonts
    // differ a little).
    int word_dark = 0, copy_dark = 0;
    for (int y = std::max(wy0 - 4, 0); y <= std::min(wy1 + 4, with.height - 1); ++y) {
      for (int x = std::max(wx0 - 4, 0); x <= std::min(wx1 + 4, with.width - 1); ++x) {
        word_dark += alone.at(x, y) < 128;
        copy_dark += copy.at(x, y) < 128;
      }
    }
    EXPECT_GT(word_dark, 100);
    EXPECT_GT(copy_dark, word_dark / 2);
    EXPECT_LT(copy_dark, word_dark * 3 / 2);
  }
}

// What a copy holds unsearched is named in one warning for each kind, with
// its pages as runs: the logo of every page copied unchanged (one drawn
// through a form), and the notes and free text that the copy keeps. Pages
// made into pictures drop out of the picture warning and take their notes
// with them, but free text with an appearance draws its text into the
// picture. A link and a highlight without contents hold no text.
TEST_F(PdfCopy, UnsearchedPicturesAndAnnotationsAreNamedWithTheirPages) {
  const Copy copy = redact("annotated.pdf", {"Kestrel Avenue"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(copy.result->warnings,
            (std::vector<std::string>{"pictures on pages 2-4, 6 copied unprocessed — review manually",
                                      "annotations with text on pages 2-3, 5-6 copied unprocessed — review manually"}));
  // What the warnings name is there: the notes of pages 2 and 6 and the
  // free text of page 3, as the source had them; the note of page 1 is gone.
  EXPECT_EQ(occurrences(copy.path, "(Call jane.doe@example.com)"), 2);
  EXPECT_EQ(occurrences(copy.path, "(Write to jane.doe@example.com)"), 1);
  EXPECT_NE(read_by_tesseract(copy.path, 4).find("Write to"), std::string::npos);
  EXPECT_EQ(read_by_tesseract(copy.path, 0).find("Write to"), std::string::npos);
  EXPECT_TRUE(qpdf_check(copy.path));

  // Links (an internal one here) carry no text of their own.
  const Copy plain = redact("text.pdf", {"Kestrel Avenue"});
  ASSERT_TRUE(plain.result) << plain.result.error().root_text();
  EXPECT_TRUE(plain.result->warnings.empty());
}

const std::string kUndecodableData = "no JPEG data: Jane Doe, 078-05-1120";

// A layer of `pdf` (optional content), listed in its catalog, shown or
// hidden by default.
QPDFObjectHandle add_layer(QPDF& pdf, const std::string& name, bool shown) {
  QPDFObjectHandle root = pdf.getRoot();
  if (!root.hasKey("/OCProperties")) {
    root.replaceKey("/OCProperties",
                    QPDFObjectHandle::parse("<< /OCGs [] /D << /ON [] /OFF [] /Order [(Layers of Jane Doe)] >> >>"));
  }
  QPDFObjectHandle properties = root.getKey("/OCProperties");
  QPDFObjectHandle layer = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (" + name + ") >>"));
  properties.getKey("/OCGs").appendItem(layer);
  properties.getKey("/D").getKey(shown ? "/ON" : "/OFF").appendItem(layer);
  properties.getKey("/D").getKey("/Order").appendItem(layer);
  return layer;
}

// Adds to the page `content` drawn in `layer` (a form, a picture or text
// in Helvetica), under the resource names given.
void draw_in_layer(QPDF& pdf, QPDFPageObjectHelper page, QPDFObjectHandle layer, const std::string& key,
                   const std::string& content, QPDFObjectHandle xobject = QPDFObjectHandle::newNull()) {
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  for (const char* kind : {"/Properties", "/Font", "/XObject"}) {
    if (!resources.hasKey(kind)) resources.replaceKey(kind, QPDFObjectHandle::newDictionary());
  }
  resources.getKey("/Properties").replaceKey("/" + key, layer);
  resources.getKey("/Font").replaceKey(
      "/LayerFont", QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  if (!xobject.isNull()) resources.getKey("/XObject").replaceKey("/" + key, xobject);
  page.addPageContents(pdf.newStream("/OC /" + key + " BDC " + content + " EMC\n"), false);
}

void write_qpdf_file(QPDF& pdf, const fs::path& out) {
  QPDFWriter writer(pdf, out.c_str());
  writer.write();
}

// `source` with one more picture drawn in a corner of its first page: one
// whose data claims to be JPEG and is not, which the renderer draws nothing
// for, or a plain grey one in a layer hidden by default, or in a stamp
// annotation shown on the page, or in one that is printed but not shown.
enum class AddedPicture { kUndecodable, kInHiddenLayer, kInStamp, kInPrintedStamp };
fs::path with_picture(const fs::path& source, const fs::path& out, AddedPicture added) {
  QPDF pdf;
  pdf.processFile(source.c_str());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
  if (added == AddedPicture::kUndecodable) {
    QPDFObjectHandle picture = pdf.newStream(kUndecodableData);
    picture.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 200 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8"
        " /Filter /DCTDecode >>"));
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.hasKey("/XObject")) resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    resources.getKey("/XObject").replaceKey("/Undecodable", picture);
    page.addPageContents(pdf.newStream("q 200 0 0 40 20 20 cm /Undecodable Do Q"), false);
  } else {
    QPDFObjectHandle picture = pdf.newStream(std::string(64, '\x40'));
    picture.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    if (added == AddedPicture::kInHiddenLayer) {
      draw_in_layer(pdf, page, add_layer(pdf, "Hidden", false), "Hidden", "q 200 0 0 40 20 20 cm /Hidden Do Q",
                    picture);
    } else {
      QPDFObjectHandle appearance = pdf.newStream("q 200 0 0 40 0 0 cm /Im Do Q");
      appearance.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 40] >>"));
      appearance.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
      appearance.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Im", picture);
      // Flags: printed (4), and not shown (32).
      QPDFObjectHandle stamp = pdf.makeIndirectObject(QPDFObjectHandle::parse(
          added == AddedPicture::kInStamp ? "<< /Type /Annot /Subtype /Stamp /Rect [20 20 220 60] /F 4 >>"
                                          : "<< /Type /Annot /Subtype /Stamp /Rect [20 20 220 60] /F 36 >>"));
      stamp.replaceKey("/AP", QPDFObjectHandle::newDictionary());
      stamp.getKey("/AP").replaceKey("/N", appearance);
      QPDFObjectHandle page_object = page.getObjectHandle();
      if (!page_object.getKey("/Annots").isArray()) page_object.replaceKey("/Annots", QPDFObjectHandle::newArray());
      page_object.getKey("/Annots").appendItem(stamp);
    }
  }
  write_qpdf_file(pdf, out);
  return out;
}

// `source`'s first page drawn as a form placed by `placement` (the operands
// of a cm operator) between the content `under` and `over`, on a page
// cropped to `crop` where one is given, under a black square annotation
// with the flags `box_flags` where they are given.
fs::path with_page_placed(const fs::path& source, const fs::path& out, const std::string& placement,
                          const std::string& crop = "", const std::string& under = "", const std::string& over = "",
                          std::optional<int> box_flags = std::nullopt) {
  QPDF pdf;
  pdf.processFile(source.c_str());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
  QPDFObjectHandle form = page.getFormXObjectForPage();
  // The form reads the page's content when written: it is taken now, before
  // the page's content changes.
  const std::shared_ptr<Buffer> content = form.getStreamData();
  form.replaceStreamData(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()),
                         QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFObjectHandle page_object = page.getObjectHandle();
  page_object.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
  page_object.getKey("/Resources").getKey("/XObject").replaceKey("/Page", form);
  page_object.replaceKey("/Contents", pdf.newStream(under + " q " + placement + " cm /Page Do Q " + over));
  if (!crop.empty()) page_object.replaceKey("/CropBox", QPDFObjectHandle::parse(crop));
  if (box_flags) {
    QPDFObjectHandle appearance = pdf.newStream("0 g 20 185 400 35 re f");
    appearance.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [20 185 420 220] >>"));
    QPDFObjectHandle box = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [20 185 420 220] /IC [0 0 0] /F " + std::to_string(*box_flags) +
        " /AP << >> >>"));
    box.getKey("/AP").replaceKey("/N", appearance);
    page_object.replaceKey("/Annots", QPDFObjectHandle::newArray({box}));
  }
  write_qpdf_file(pdf, out);
  return out;
}

// A picture is searched when OCR read its page, and only then: a scan whose
// page has a text layer of its own (tesseract's) is read from that layer.
// OCR reads a page with its annotations as they are shown: a picture an
// annotation draws (a stamp) is named on a page of text, and on a scan only
// where the annotation is printed but not shown. A
// picture the renderer cannot decode showed OCR nothing, while its data,
// which another reader may decode, stays in a copy of its page, and so may
// a picture in a layer hidden from OCR but shown by a reader that turns it
// on: each is named where its page is copied, not where the page became a
// picture.
TEST_F(PdfCopy, PicturesAreNamedWhereNothingReadThem) {
  struct Case {
    const char* name;
    fs::path file;
    const OcrEngine* ocr;
    std::vector<std::string> needles;
    std::vector<std::string> warnings;
  };
  const std::vector<std::string> unread = {"pictures on page 1 copied unprocessed — review manually"};
  const std::vector<std::string> undecoded = {
      "pictures that cannot be decoded on page 1 copied unprocessed — review manually"};
  const fs::path scanned = pdf_fixture("scanned.pdf");
  const fs::path broken = with_picture(scanned, dir_.path() / "undecodable.pdf", AddedPicture::kUndecodable);
  const fs::path layered = with_picture(scanned, dir_.path() / "layered.pdf", AddedPicture::kInHiddenLayer);
  const fs::path stamped = with_picture(scanned, dir_.path() / "stamped.pdf", AddedPicture::kInStamp);
  const fs::path print_stamped =
      with_picture(scanned, dir_.path() / "print-stamped.pdf", AddedPicture::kInPrintedStamp);
  const fs::path stamped_text =
      with_picture(pdf_fixture("text.pdf"), dir_.path() / "stamped-text.pdf", AddedPicture::kInStamp);
  const std::vector<std::string> in_layers = {
      "pictures on page 1 of a document with layers copied unprocessed — review manually"};
  const Case cases[] = {
      {"scan read by OCR", scanned, &testing::ocr_engine(), {}, {}},
      {"scan without OCR", scanned, nullptr, {}, unread},
      {"scan with a text layer", pdf_fixture("searchable_scan.pdf"), &testing::ocr_engine(), {}, unread},
      {"undecodable picture, page copied", broken, &testing::ocr_engine(), {}, undecoded},
      {"undecodable picture, page made a picture", broken, &testing::ocr_engine(), {"078-05-1120"}, {}},
      {"undecodable picture without OCR", broken, nullptr, {}, unread},
      {"picture in a hidden layer, page copied", layered, &testing::ocr_engine(), {}, in_layers},
      {"picture in a hidden layer, page made a picture", layered, &testing::ocr_engine(), {"078-05-1120"}, {}},
      {"stamp on a scan read by OCR", stamped, &testing::ocr_engine(), {}, {}},
      {"stamp printed but not shown on a scan read by OCR", print_stamped, &testing::ocr_engine(), {}, unread},
      {"stamp on a page of text", stamped_text, &testing::ocr_engine(), {}, unread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Copy copy = redact_file(c.file, c.needles, CopyOptions{}, c.ocr);
    ASSERT_TRUE(copy.result) << copy.result.error().root_text();
    EXPECT_EQ(copy.result->warnings, c.warnings);
    EXPECT_EQ(file_holds(copy.path, kUndecodableData), c.file == broken && c.needles.empty());
  }
}

// What a crop box, a clipping path, the page's edge or a box drawn over a
// scan (in its content or as an annotation) hides, OCR did not read, and
// the user may have hidden on purpose:
// the page is drawn as it shows, as a redacted page is, and the scan does
// not go into the copy. A scan that shows whole (drawn smaller, overhanging its page by a
// fraction of a pixel, over a background or beside a shape) is copied as
// it is.
TEST_F(PdfCopy, AScanThatShowsOnlyInPartIsDrawnAsItShows) {
  struct Case {
    const char* name;
    std::string placement, crop, under, over;
    bool drawn;
    std::optional<int> box_flags = std::nullopt;
  };
  // scanned.pdf is 595.2 by 240 points, its picture as large; its SSN's
  // line lies between 190 and 215.
  const Case cases[] = {
      {"within the page", "0.5 0 0 0.5 100 60", "", "", "", false},
      {"overhanging by a fraction of a pixel", "1.002 0 0 1.002 -0.5 -0.2", "", "", "", false},
      {"on a white background", "1 0 0 1 0 0", "", "1 g 0 0 595.2 240 re f", "", false},
      {"beside a box", "0.5 0 0 0.5 100 60", "", "", "0 g 5 5 20 20 re f", false},
      {"partly off the page", "1 0 0 1 300 0", "", "", "", true},
      {"cropped below its SSN", "1 0 0 1 0 0", "[0 0 595.2 170]", "", "", true},
      {"with a box over its SSN", "1 0 0 1 0 0", "", "", "0 g 20 185 400 35 re f", true},
      {"struck through", "1 0 0 1 0 0", "", "", "0 G 6 w 20 200 m 420 200 l S", true},
      {"clipped to the page", "1 0 0 1 0 0", "", "0 0 595.2 240 re W n", "", false},
      {"clipped below its SSN", "1 0 0 1 0 0", "", "0 0 595.2 170 re W n", "", true},
      // A box a viewer draws over the SSN as a comment, shown or hidden.
      {"under a box annotation", "1 0 0 1 0 0", "", "", "", true, 4},
      {"under a hidden box annotation", "1 0 0 1 0 0", "", "", "", false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source =
        with_page_placed(pdf_fixture("scanned.pdf"), dir_.path() / "placed.pdf", c.placement, c.crop, c.under, c.over,
                         c.box_flags);
    const Copy copy = redact_file(source, {}, CopyOptions{}, &testing::ocr_engine());
    ASSERT_TRUE(copy.result) << copy.result.error().root_text();
    EXPECT_EQ(copy.result->pages_rasterized, c.drawn ? std::vector<uint64_t>{0} : std::vector<uint64_t>{});
    EXPECT_TRUE(copy.result->warnings.empty());
    EXPECT_EQ(file_holds(copy.path, "/DCTDecode"), !c.drawn) << "the scan's JPEG";
  }
}

// Which layers a reader shows the catalog says: the copy keeps, for the
// layers its copied pages draw, whether each is shown, so that the page
// looks as it did (without them a reader shows every layer, and the hidden
// one drawn over the page). A layer only a page made into a picture drew,
// and the labels of the layers panel, stay behind.
TEST_F(PdfCopy, LayersOfCopiedPagesAreShownAndHiddenAsInTheSource) {
  QPDF pdf;
  pdf.processFile(pdf_fixture("text.pdf").c_str());
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  const std::string text = "BT /LayerFont 24 Tf 72 300 Td (Drawn in a layer) Tj ET";
  draw_in_layer(pdf, pages.at(1), add_layer(pdf, "Shown", true), "Shown", text);
  draw_in_layer(pdf, pages.at(1), add_layer(pdf, "Hidden", false), "Hidden", "0 0 0 rg 60 200 400 80 re f");
  draw_in_layer(pdf, pages.at(2), add_layer(pdf, "Gone", false), "Gone", "0 0 0 rg 60 200 400 80 re f");
  const fs::path layered = dir_.path() / "layers.pdf";
  write_qpdf_file(pdf, layered);

  const Copy copy = redact_file(layered, {"078-05-1120"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{2}));
  EXPECT_TRUE(copy.result->warnings.empty());
  EXPECT_TRUE(qpdf_check(copy.path));
  const Gray source_page = render_gray(layered, 1, 40);
  const Gray copy_page = render_gray(copy.path, 1, 40);
  EXPECT_TRUE(copy_page.pixels == source_page.pixels) << "the copied page does not look as it did";
  EXPECT_FALSE(copy_page.pixels == render_gray(pdf_fixture("text.pdf"), 1, 40).pixels)
      << "the shown layer is not drawn";

  QPDF out;
  out.processFile(copy.path.c_str());
  QPDFObjectHandle properties = out.getRoot().getKey("/OCProperties");
  ASSERT_TRUE(properties.isDictionary());
  const auto names = [](QPDFObjectHandle groups) {
    std::vector<std::string> found;
    for (int i = 0; groups.isArray() && i < groups.getArrayNItems(); ++i) {
      found.push_back(groups.getArrayItem(i).getKey("/Name").getUTF8Value());
    }
    return found;
  };
  EXPECT_EQ(names(properties.getKey("/OCGs")), (std::vector<std::string>{"Shown", "Hidden"}));
  EXPECT_EQ(names(properties.getKey("/D").getKey("/ON")), (std::vector<std::string>{"Shown"}));
  EXPECT_EQ(names(properties.getKey("/D").getKey("/OFF")), (std::vector<std::string>{"Hidden"}));
  EXPECT_EQ(names(properties.getKey("/D").getKey("/Order")), (std::vector<std::string>{"Shown", "Hidden"}));
  EXPECT_FALSE(file_holds(copy.path, "Layers of Jane Doe"));
  EXPECT_FALSE(file_holds(copy.path, "Gone"));

  // Every page made into a picture: no layer is left to show.
  const Copy all = redact_file(layered, {"078-05-1120", "Kestrel Avenue"});
  ASSERT_TRUE(all.result) << all.result.error().root_text();
  EXPECT_EQ(all.result->pages_rasterized, (std::vector<uint64_t>{1, 2}));
  EXPECT_FALSE(file_holds(all.path, "/OCProperties"));
}

// text.pdf with its four pages drawing from one resources dictionary that
// names every picture of the document, as scanners and some producers
// write them: page 1 draws one picture and one more in its annotation's
// rollover appearance, page 2 one in the cells of a pattern, page 3 (which
// shows the SSN) one of its own and the SSN once more in a form, page 4 a
// picture in a form. The pictures' samples spell where each is drawn.
fs::path with_shared_resources(const fs::path& out) {
  QPDF pdf;
  pdf.processFile(pdf_fixture("text.pdf").c_str());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  QPDFObjectHandle shared = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /XObject << >> /Pattern << >> /ExtGState << /NeverSet << /CA 0.5 >> >> >>"));
  shared.replaceKey("/Font", pages.at(0).getAttribute("/Resources", false).getKey("/Font"));
  const auto picture = [&](const std::string& name) {
    const std::string samples = "samples of the picture " + name;
    QPDFObjectHandle image = pdf.newStream(samples);
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " +
                                              std::to_string(samples.size()) +
                                              " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    shared.getKey("/XObject").replaceKey("/" + name, image);
  };
  const auto form = [&](const std::string& content, const std::string& dict) {
    QPDFObjectHandle stream = pdf.newStream(content);
    stream.replaceDict(QPDFObjectHandle::parse(dict));
    return stream;
  };
  for (const char* name : {"OnPageOne", "OnRollover", "InPattern", "OnPageThree", "InForm"}) picture(name);
  // Text of page 3 in a form of its own, which no other page draws.
  shared.getKey("/XObject").replaceKey("/Repeated", form("BT /F1 12 Tf 72 100 Td (Repeated: 078-05-1120) Tj ET",
                                                         "<< /Type /XObject /Subtype /Form /BBox [0 0 600 800] >>"));
  QPDFObjectHandle cell = form("q 20 0 0 20 0 0 cm /InPattern Do Q",
                               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 >>");
  cell.getDict().replaceKey("/Resources", shared);
  shared.getKey("/Pattern").replaceKey("/Tiles", cell);
  // A form without resources of its own draws with the page's.
  shared.getKey("/XObject").replaceKey(
      "/Sheet", form("q 200 0 0 20 0 0 cm /InForm Do Q", "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
  const std::string draws[] = {"q 200 0 0 20 300 400 cm /OnPageOne Do Q", "/Pattern cs /Tiles scn 300 400 100 100 re f",
                               "q 200 0 0 20 300 400 cm /OnPageThree Do Q /Repeated Do",
                               "q 1 0 0 1 300 400 cm /Sheet Do Q"};
  for (size_t i = 0; i < pages.size(); ++i) {
    QPDFPageObjectHelper page = pages.at(i);
    page.getObjectHandle().replaceKey("/Resources", shared);
    page.addPageContents(pdf.newStream(draws[i]), false);
  }
  QPDFObjectHandle square = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [300 300 500 320] /F 4 /AP << >> >>"));
  square.getKey("/AP").replaceKey(
      "/N", form("0 0 1 RG 0 0 200 20 re S", "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
  square.getKey("/AP").replaceKey("/R", form("q 200 0 0 20 0 0 cm /OnRollover Do Q",
                                             "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
  pages.at(0).getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray({square}));
  write_qpdf_file(pdf, out);
  return out;
}

// A page copied as it is takes its resources along: where all pages share
// one dictionary, it would carry the picture of the page the SSN was
// redacted on, and the form that repeats the SSN would make every page a
// picture. The copy keeps what its pages draw, in every way they draw it,
// and leaves the rest behind; the copied pages look as they did.
TEST_F(PdfCopy, APageCopiedAsItIsTakesAlongOnlyWhatItDraws) {
  const fs::path shared = with_shared_resources(dir_.path() / "shared.pdf");
  struct Case {
    const char* name;
    std::string needle;
    std::vector<uint64_t> rasterized;
    std::vector<std::string> kept, dropped;
  };
  const Case cases[] = {
      {"page 3 redacted", "078-05-1120", {2}, {"OnPageOne", "OnRollover", "InPattern", "InForm"},
       {"OnPageThree", "/Repeated", "/NeverSet"}},
      {"page 2 redacted", "Kestrel Avenue", {1}, {"OnPageOne", "OnRollover", "OnPageThree", "InForm"},
       {"InPattern", "/Tiles", "/NeverSet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Copy copy = redact_file(shared, {c.needle});
    ASSERT_TRUE(copy.result) << copy.result.error().root_text();
    EXPECT_EQ(copy.result->pages_rasterized, c.rasterized);
    EXPECT_TRUE(qpdf_check(copy.path));
    for (const std::string& name : c.kept) EXPECT_TRUE(file_holds(copy.path, "the picture " + name)) << name;
    // Neither the picture nor its name in the resources.
    for (const std::string& name : c.dropped) EXPECT_FALSE(file_holds(copy.path, name)) << name;
    for (size_t page = 0; page < 4; ++page) {
      if (page == c.rasterized.front()) continue;
      EXPECT_TRUE(render_gray(copy.path, page, 40).pixels == render_gray(shared, page, 40).pixels)
          << "page " << page + 1 << " does not look as it did";
    }
  }
}

// A PDF of one page per entry of `pages`: the page shows its text in
// Helvetica and holds the annotations given as dictionaries in PDF syntax.
// A widget among them belongs to the document's form.
void write_annotated_pdf(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& pages) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  for (const auto& [text, annotations] : pages) {
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1"
        " /BaseFont /Helvetica >> >> >> >>"));
    page.replaceKey("/Contents", pdf.newStream("BT /F1 14 Tf 72 760 Td (" + text + ") Tj ET"));
    QPDFObjectHandle annots = QPDFObjectHandle::parse("[" + annotations + "]");
    for (QPDFObjectHandle annotation : annots.aitems()) {
      if (annotation.getKey("/Subtype").isNameAndEquals("/Widget")) fields.appendItem(annotation);
    }
    page.replaceKey("/Annots", annots);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  }
  if (fields.getArrayNItems() > 0) {
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 12 Tf 0 g) >>");
    form.replaceKey("/Fields", fields);
    pdf.getRoot().replaceKey("/AcroForm", form);
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
}

// A link target with an "@" or a digit on a page copied as it is gets the
// warning that a Word hyperlink gets, since it may name a person nobody
// found in the text; a field value too long to be read when the document
// was opened is named with its page, whatever becomes of the page.
TEST_F(PdfCopy, LinkTargetsAndUnreadFieldValuesAreNamed) {
  const std::string link_warning = "hyperlink targets with \"@\" or digits copied unprocessed — review manually";
  const auto link = [](const std::string& action) {
    return "<< /Type /Annot /Subtype /Link /Rect [72 700 300 720] /A " + action + " >>";
  };
  const auto field = [](size_t units) {
    return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [72 600 300 620] /V (" + std::string(units, 'x') +
           ") >>";
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pages;
    std::vector<std::string> warnings;
  };
  const std::string form = "document has form fields; affected pages are flattened";
  const Case cases[] = {
      {"an address only in a mailto target", {{"Nothing here.", link("<< /S /URI /URI (mailto:bob.jones@example.net) >>")}},
       {link_warning}},
      {"a number in a site's address", {{"Nothing here.", link("<< /S /URI /URI (https://example.com/p?id=5) >>")}},
       {link_warning}},
      {"a launched file's name", {{"Nothing here.", link("<< /S /Launch /F << /UF (bob@example.net.txt) >> >>")}},
       {link_warning}},
      {"only on the redacted page", {{"Write to Alice today.", link("<< /S /URI /URI (mailto:bob@example.net) >>")},
                                     {"Nothing here.", link("<< /S /URI /URI (https://example.com/) >>")}},
       {}},
      {"a site without digits", {{"Nothing here.", link("<< /S /URI /URI (https://example.com/) >>")}}, {}},
      {"a field value as long as is read", {{"Nothing here.", field(kMaxFieldValueUnits - 1)}}, {form}},
      {"one unit longer",
       {{"Nothing here.", ""}, {"Nothing here.", field(kMaxFieldValueUnits)}},
       {form, "form field values too long to read on page 2 copied unprocessed — review manually"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir_.path() / "annotated.pdf";
    write_annotated_pdf(source, c.pages);
    auto document = load_document(source, nullptr);
    ASSERT_TRUE(document) << document.error().root_text();
    std::vector<Span> spans;
    if (const size_t at = document->text.find("Alice"); at != std::string::npos) spans.push_back({at, at + 5});
    auto copy = write_redacted_copy(*document, spans, dir_.path() / "copy.pdf", CopyOptions{});
    ASSERT_TRUE(copy) << copy.error().root_text();
    EXPECT_EQ(copy->warnings, c.warnings);
  }
  // The value the opener still reads is in the text, the longer one not.
  write_annotated_pdf(dir_.path() / "read.pdf", {{"Nothing here.", field(kMaxFieldValueUnits - 1)}});
  auto read = load_document(dir_.path() / "read.pdf", nullptr);
  ASSERT_TRUE(read);
  EXPECT_NE(read->text.find(std::string(kMaxFieldValueUnits - 1, 'x')), std::string::npos);
  write_annotated_pdf(dir_.path() / "unread.pdf", {{"Nothing here.", field(kMaxFieldValueUnits)}});
  auto unread = load_document(dir_.path() / "unread.pdf", nullptr);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->text.find("xxxx"), std::string::npos);
}

// Only the first "Alice" is redacted. Page 2 shows the name once more, left
// there by the user: it is copied as it is, its note too, since nothing
// that it carries shows more than it does. Page 3 shows nothing of it but
// carries it in a note: it becomes a picture with the note blacked out.
// Page 4 carries nothing and is copied as it is.
TEST_F(PdfCopy, APageIsDrawnWhenItCarriesARedactedTextItDoesNotShow) {
  const std::string note = "<< /Type /Annot /Subtype /Stamp /Rect [72 600 300 640] /Contents (alice) >>";
  const fs::path source = dir_.path() / "carried.pdf";
  write_annotated_pdf(source, {{"Write to Alice today.", ""}, {"Alice again.", note}, {"Nothing here.", note},
                               {"Nothing here either.", ""}});
  auto document = load_document(source, nullptr);
  ASSERT_TRUE(document) << document.error().root_text();
  const size_t at = document->text.find("Alice");
  auto copy = write_redacted_copy(*document, {{at, at + 5}}, dir_.path() / "copy.pdf", CopyOptions{});
  ASSERT_TRUE(copy) << copy.error().root_text();
  EXPECT_EQ(copy->pages_rasterized, (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(pdftotext(dir_.path() / "copy.pdf", 1), pdftotext(source, 1));
  EXPECT_EQ(pdftotext(dir_.path() / "copy.pdf", 3), pdftotext(source, 3));
  EXPECT_EQ(occurrences(dir_.path() / "copy.pdf", "(alice)"), 1);
  // The note's rectangle, 72-300 by 600-640 points, is black in page 3's picture.
  const Gray page = render_gray(dir_.path() / "copy.pdf", 2, 72);
  EXPECT_EQ(page.at(100, 842 - 620), 0);
  EXPECT_EQ(page.at(290, 842 - 605), 0);
  EXPECT_GT(page.at(50, 842 - 620), 200);
}

TEST(PageList, NamesOnePageOrRunsOfPagesCountedFromOne) {
  struct Case {
    std::vector<size_t> pages;
    const char* text;
  };
  const Case cases[] = {{{4}, "page 5"},
                        {{0, 1, 2, 5}, "pages 1-3, 6"},
                        {{1, 3}, "pages 2, 4"},
                        {{0, 1}, "pages 1-2"},
                        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "pages 1-20"}};
  for (const Case& c : cases) EXPECT_EQ(page_list(c.pages), c.text);
}

TEST_F(PdfCopy, TextReadByOcrIsBlackedOutWhereItWasRead) {
  const Copy copy = redact("scanned.pdf", {"078-05-1120"}, CopyOptions{}, &testing::ocr_engine());
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(copy.result->pages_rasterized, (std::vector<uint64_t>{0}));
  const std::string after = read_by_tesseract(copy.path, 0);
  EXPECT_EQ(after.find("1120"), std::string::npos) << after;
  EXPECT_NE(after.find("Keep this line"), std::string::npos) << after;
}

// The pixels of an ink box [x0, y0, x1, y1] written by the fixture
// generator, rounded outwards.
struct InkBox {
  int x0, y0, x1, y1;
  explicit InkBox(const nlohmann::json& box)
      : x0(static_cast<int>(std::floor(box[0].get<float>()))), y0(static_cast<int>(std::floor(box[1].get<float>()))),
        x1(static_cast<int>(std::ceil(box[2].get<float>()))), y1(static_cast<int>(std::ceil(box[3].get<float>()))) {}
};

TEST_F(PdfCopy, EveryInkPixelOfAnAddressReadByOcrIsBlack) {
  // A 200 dpi scan of e-mail addresses in four sizes, each at the start, in
  // the middle and at the end of a line; the generator writes where the ink
  // of each address and of the words around it lies. Source and copy are
  // drawn by poppler at the scan's own resolution, so their pixels line up
  // one to one.
  std::ifstream truth_file(pdf_fixture("scanned_letter.json"));
  const nlohmann::json truth = nlohmann::json::parse(truth_file);
  std::vector<std::string> addresses;
  for (const auto& a : truth["addresses"]) addresses.push_back(a["address"]);
  const Copy copy = redact("scanned_letter.pdf", addresses, CopyOptions{}, &testing::ocr_engine());
  ASSERT_TRUE(copy.result) << copy.result.error().root_text() << "\nread:\n" << copy.source.text;
  const Gray before = render_gray(pdf_fixture("scanned_letter.pdf"), 0, 200);
  const Gray after = render_gray(copy.path, 0, 200);
  ASSERT_EQ(before.width, truth["width"].get<int>());
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  for (const auto& a : truth["addresses"]) {
    SCOPED_TRACE(a["address"].get<std::string>() + " at " + std::to_string(a["size"].get<int>()) + " px");
    const InkBox ink(a["ink"]);
    int inked = 0, visible = 0, rightmost = -1;
    for (int y = ink.y0; y < ink.y1; ++y) {
      for (int x = ink.x0; x < ink.x1; ++x) {
        if (before.at(x, y) == 255) continue;
        ++inked;
        if (after.at(x, y) != 0) {
          ++visible;
          rightmost = std::max(rightmost, x);
        }
      }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(visible, 0) << "ink visible up to column " << rightmost << " of " << ink.x0 << ".." << ink.x1;
    // OCR places characters only to within a recognition step, so the black
    // may take the edge of the glyph next to the address, but the words
    // before and after it keep almost all their ink.
    for (const char* words : {"before", "after"}) {
      if (!a.contains(words)) continue;
      const InkBox kept(a[words]);
      int ink_kept = 0, changed = 0;
      for (int y = kept.y0; y < kept.y1; ++y) {
        for (int x = kept.x0; x < kept.x1; ++x) {
          if (before.at(x, y) == 255) continue;
          ++ink_kept;
          changed += before.at(x, y) != after.at(x, y);
        }
      }
      EXPECT_LT(changed * 10, ink_kept) << changed << " of " << ink_kept << " ink pixels changed in the words "
                                        << words << " the address";
    }
  }
}

TEST_F(PdfCopy, UntouchedPagesKeepWhatTheyInheritFromThePageTree) {
  const Copy copy = redact("inherited.pdf", {"page one"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  ASSERT_TRUE(qpdf_check(copy.path));
  EXPECT_NE(pdftotext(copy.path, 1).find("Inherited page two"), std::string::npos);
  const std::string sizes = run_tool({"pdfinfo", "-f", "1", "-l", "2", copy.path.string()}).out;
  EXPECT_TRUE(std::regex_search(sizes, std::regex("Page +1 size: +400 x 500 pts"))) << sizes;
  EXPECT_TRUE(std::regex_search(sizes, std::regex("Page +2 size: +400 x 500 pts"))) << sizes;
}

TEST_F(PdfCopy, ASourceEncryptedForItsOwnerGivesAPlainCopy) {
  const Copy copy = redact("encrypted_owner.pdf", {"078-05-1120"});
  ASSERT_TRUE(copy.result) << copy.result.error().root_text();
  EXPECT_EQ(run_tool({"qpdf", "--is-encrypted", copy.path.string()}).status, 2);
  EXPECT_EQ(pdftotext(copy.path).find("078-05-1120"), std::string::npos);
  EXPECT_EQ(pdftotext(copy.path, 3), pdftotext(pdf_fixture("text.pdf"), 3));
}

TEST_F(PdfCopy, APageTooLargeToDrawFailsInsteadOfExhaustingMemory) {
  // 200 inches square at 200 dpi: 40000 x 40000 pixels.
  const Copy copy = redact("huge_page.pdf", {"Huge"});
  ASSERT_FALSE(copy.result);
  EXPECT_EQ(error_text(copy.result.error()), "render page 0: a page of 40000x40000 pixels is too large to draw");
  EXPECT_FALSE(fs::exists(copy.path));
}

TEST_F(PdfCopy, FailuresNameTheirStepAndLeaveTheDestinationAsItWas) {
  auto opened = load_document(pdf_fixture("text.pdf"), nullptr);
  ASSERT_TRUE(opened);
  const size_t last_page = opened->text.find("Closing");
  const size_t first_page = opened->text.find("Jane");

  // The source as it was opened, now replaced by another file or gone.
  const fs::path source = dir_.path() / "source.pdf";
  Document doc = *opened;
  doc.path = source;
  const fs::path out = dir_.path() / "out.pdf";
  struct Case {
    const char* name;
    const char* source_file;  // nullptr: no file at the source path
    Span span;
    fs::path destination;
    std::string error;
  };
  const Case cases[] = {
      {"source gone", nullptr, {first_page, first_page + 4}, out, "reopening " + source.string()},
      {"page to draw gone", "two_letters.pdf", {last_page, last_page + 7}, out,
       "get page 3: page not found or content error"},
      {"page to copy gone", "two_letters.pdf", {first_page, first_page + 4}, out,
       "copy page 2: page not found or content error"},
      {"no folder for the copy", "text.pdf", {first_page, first_page + 4}, dir_.path() / "none" / "out.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(source);
    if (c.source_file) fs::copy_file(pdf_fixture(c.source_file), source);
    std::ofstream(out) << "previous copy";
    auto result = write_pdf_copy(doc, {c.span}, c.destination, CopyOptions{});
    ASSERT_FALSE(result);
    if (c.error.empty()) {
      EXPECT_EQ(error_text(result.error()).rfind("saving: ", 0), 0u) << error_text(result.error());
    } else {
      EXPECT_EQ(error_text(result.error()), c.error);
    }
    EXPECT_EQ(read_bytes(out), "previous copy");
  }
}

}  // namespace
}  // namespace nuvrel
