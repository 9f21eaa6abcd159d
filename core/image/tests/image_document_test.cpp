// Image documents read with the real PP-OCR models of the development
// checkout, on pictures of text that tools/make_ocr_images.py renders with
// DejaVu fonts (it also writes where every glyph's ink lies).
#include "core/image/image_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/document.h"
#include "core/image/image_codec.h"
#include "core/ocr/ocr_pipeline.h"
#include "core/tests/ocr_fixtures.h"
#include "core/tests/test_files.h"
#include "platform/tests/one_cpu.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::without_spaces;

// Horizontal ink extent of one glyph, in picture pixels. Vertical extent is kept only per line, in
// TruthLine, so single glyphs can be checked sideways but not up and down.
struct Glyph {
  float x0, x1;
};

// One rendered line as read from text.json. Its y values grow downwards from the top of the
// picture, opposite to those of CharBox, so a comparison has to flip one side.
struct TruthLine {
  std::string text;
  float y0, y1;                       // ink extent of the line
  std::vector<std::optional<Glyph>> chars;  // none for spaces
};

// Cuts at each line feed and leaves the line feeds out: "a\nb\n" gives "a" and "b", with start
// ending at 4, the text's size. Text after the last line feed is not returned but fails the
// expectation, and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
  return lines;
}

class ImageDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory is shared by the whole suite, so the pictures are rendered once. Tests also
    // copy files into it, and fs::copy_file throws if the target exists, so a new test needs file
    // names of its own.
    dir_ = new TempDir();
    // A failure here leaves the function with truth_ still null; the teardown copes, since
    // deleting null does nothing.
    ASSERT_TRUE(testing::make_fixtures("make_ocr_images.py", {"text", dir_->path().string()}));
    std::ifstream in(dir_->path() / "text.json");
    const nlohmann::json truth = nlohmann::json::parse(in);
    truth_ = new std::vector<TruthLine>();
    for (const auto& line : truth["lines"]) {
      TruthLine t{line["text"], line["y0"], line["y1"], {}};
      for (const auto& c : line["chars"]) {
        // A null entry becomes an empty optional, which keeps its place among the characters
        // though it has no ink.
        if (c.is_null()) {
          t.chars.emplace_back();
        } else {
          t.chars.push_back(Glyph{c[0], c[1]});
        }
      }
      truth_->push_back(std::move(t));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete truth_;
  }

  // A fatal failure in SetUp keeps the test body from running, which is why the tests dereference
  // engine() without a check of their own.
  void SetUp() override { ASSERT_NE(engine(), nullptr) << "run scripts/setup.sh to install the OCR models"; }

  static const OcrEngine* engine() { return testing::real_ocr_engine(); }
  static fs::path fixture(const std::string& name) { return dir_->path() / name; }

  static TempDir* dir_;
  static std::vector<TruthLine>* truth_;
};

TempDir* ImageDocumentTest::dir_ = nullptr;
std::vector<TruthLine>* ImageDocumentTest::truth_ = nullptr;

TEST_F(ImageDocumentTest, ReadsTheRenderedLinesInReadingOrder) {
  // Spaces are compared loosely: the recognizer may drop the gap between
  // glyphs of a number group.
  for (const char* file : {"text.png", "text.jpg", "text_grey.png", "text_alpha.png"}) {
    auto content = open_image_document(fixture(file), *engine());
    ASSERT_TRUE(content) << file << ": " << content.error().root_text();
    const std::vector<std::string> lines = split_lines(content->text);
    // Fatal, because the loop below indexes truth_ by the lines that were read.
    ASSERT_EQ(lines.size(), truth_->size()) << file << ":\n" << content->text;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string got = without_spaces(lines[i]);
      const std::string want = without_spaces((*truth_)[i].text);
      const size_t distance = testing::edit_distance(got, want);
      // Allows one edit for each five bytes expected: 23 bytes pass with a distance of 4 (20 <=
      // 23) but not 5 (25), and a line under five bytes must match exactly.
      EXPECT_LE(distance * 5, want.size()) << file << " line " << i << ": " << lines[i];
    }
    // The lines that carry the name, the phone number, the e-mail address
    // and the two phrases of one row are read exactly.
    for (size_t i : {0u, 1u, 4u, 5u, 6u}) {
      EXPECT_EQ(without_spaces(lines[i]), without_spaces((*truth_)[i].text)) << file << " line " << i;
    }
  }
}

TEST_F(ImageDocumentTest, GapsBetweenWordsAndDigitGroupsAreRead) {
  // Without them a card number or a phone number runs into the words around
  // it and no rule can find it.
  auto content = open_image_document(fixture("spaced.png"), *engine());
  ASSERT_TRUE(content) << content.error().root_text();
  // Compared with its spaces, unlike the lines of the test above, since the gaps are what is at
  // stake.
  EXPECT_EQ(content->text, "Card on file: 4111 1111 1111 1111\nCall (555) 123-4567 after lunch\n");
}

TEST_F(ImageDocumentTest, CharacterBoxesLieOnTheirGlyphs) {
  auto content = open_image_document(fixture("text.png"), *engine());
  ASSERT_TRUE(content) << content.error().root_text();
  const float height = static_cast<float>(content->raster.height);
  const std::vector<std::string> lines = split_lines(content->text);
  ASSERT_EQ(lines.size(), truth_->size());
  // line_start is the byte offset of the current line in the whole text. box is not reset between
  // lines, so the walk relies on the boxes being sorted by offset.
  size_t line_start = 0, box = 0, checked = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TruthLine& truth = (*truth_)[i];
    // Glyphs of the line in order, to pair with the recognised non-space characters.
    std::vector<Glyph> glyphs;
    for (const auto& g : truth.chars) {
      if (g) glyphs.push_back(*g);
    }
    // Glyphs are paired with boxes by position, so one lost or extra character would shift the
    // rest of the line. Lines read inexactly have only their vertical extent checked.
    const bool exact = without_spaces(lines[i]) == without_spaces(truth.text);
    size_t glyph = 0;
    for (; box < content->boxes.size() && content->boxes[box].offset < line_start + lines[i].size(); ++box) {
      const CharBox& b = content->boxes[box];
      // The line's vertical extent holds the ink of the whole line.
      EXPECT_LE(height - b.t, truth.y0 + 1) << lines[i];
      EXPECT_GE(height - b.b, truth.y1 - 1) << lines[i];
      if (!exact || content->text[b.offset] == ' ') continue;
      const Glyph& g = glyphs[glyph++];
      // Only the middle of the ink has to be covered: for ink from 10 to 18, a box from 12 to 16
      // passes, and one from 15 to 19 fails.
      const float centre = (g.x0 + g.x1) / 2;
      EXPECT_LE(b.l, centre) << lines[i] << " character " << glyph - 1;
      EXPECT_GE(b.r, centre) << lines[i] << " character " << glyph - 1;
      ++checked;
    }
    if (exact) {
      EXPECT_EQ(glyph, glyphs.size()) << lines[i];
    }
    // The extra one steps over the line feed that split_lines removed.
    line_start += lines[i].size() + 1;
  }
  EXPECT_EQ(box, content->boxes.size());
  // Keeps the test from passing with hardly any glyph compared, which would happen if few lines
  // were read exactly.
  EXPECT_GT(checked, 100u);
}

TEST_F(ImageDocumentTest, OneProcessorReadsExactlyWhatManyRead) {
  // Lines are recognised side by side, one thread per processor; confined
  // to one processor the same picture must give the same text and boxes.
  std::optional<Result<ImageContent>> single;
  {
    const testing::OnOneCpu one;
    ASSERT_TRUE(one.pinned());
    // With a single processor both readings would run under the same conditions and prove nothing.
    // The skip returns from the test, so the empty optional is not dereferenced below.
    if (one.processors_before() < 2) GTEST_SKIP() << "needs two processors";
    single = open_image_document(fixture("text.png"), *engine());
  }
  auto many = open_image_document(fixture("text.png"), *engine());
  ASSERT_TRUE(*single) << single->error().root_text();
  ASSERT_TRUE(many) << many.error().root_text();
  EXPECT_EQ((*single)->text, many->text);
  ASSERT_EQ((*single)->boxes.size(), many->boxes.size());
  for (size_t i = 0; i < many->boxes.size(); ++i) {
    const CharBox& a = (*single)->boxes[i];
    const CharBox& b = many->boxes[i];
    // Exact float equality is intended: the number of threads may not change even the last bit.
    EXPECT_TRUE(a.offset == b.offset && a.l == b.l && a.b == b.b && a.r == b.r && a.t == b.t) << "box " << i;
  }
}

TEST_F(ImageDocumentTest, TextAndBoxesFollowTheLinesInPictureCoordinates) {
  auto raster = decode_image_file(fixture("text.png"));
  ASSERT_TRUE(raster);
  auto lines = ocr_image(*engine(), *raster);
  ASSERT_TRUE(lines);
  auto content = open_image_document(fixture("text.png"), *engine());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->raster.pixels, raster->pixels);

  std::string text;
  std::vector<CharBox> boxes;
  const float h = static_cast<float>(raster->height);
  for (const OcrLine& line : *lines) {
    // text does not hold the current line yet, so its size is the line's start: after "ab\n" the
    // next line's first character has offset 3. The y values are flipped to count from the bottom:
    // at height 200, y0 = 20 and y1 = 50 give b = 150 and t = 180.
    for (const OcrChar& c : line.chars) boxes.push_back({text.size() + c.offset, c.x0, h - line.y1, c.x1, h - line.y0});
    text += line.text + "\n";
  }
  EXPECT_EQ(content->text, text);
  ASSERT_EQ(content->boxes.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const CharBox& got = content->boxes[i];
    EXPECT_EQ(got.offset, boxes[i].offset);
    EXPECT_EQ(got.l, boxes[i].l);
    EXPECT_EQ(got.b, boxes[i].b);
    EXPECT_EQ(got.r, boxes[i].r);
    EXPECT_EQ(got.t, boxes[i].t);
    EXPECT_NE(content->text[got.offset], '\n');
    // An offset must point at the first byte of a UTF-8 character, not into the middle of one.
    EXPECT_TRUE(is_char_boundary(content->text, got.offset));
  }
}

TEST_F(ImageDocumentTest, PictureWithoutTextIsAnEmptyDocument) {
  auto content = open_image_document(fixture("blank.png"), *engine());
  ASSERT_TRUE(content) << content.error().root_text();
  // No line was found, so there is not even a line feed; the raster is still delivered at full
  // size.
  EXPECT_EQ(content->text, "");
  EXPECT_TRUE(content->boxes.empty());
  EXPECT_EQ(content->raster.width, 320u);
  EXPECT_EQ(content->raster.height, 200u);
}

TEST_F(ImageDocumentTest, TransparentPixelsKeepTheirStoredColour) {
  auto content = open_image_document(fixture("text_alpha.png"), *engine());
  ASSERT_TRUE(content);
  const std::vector<uint8_t>& p = content->raster.pixels;
  // Blending a fully transparent pixel over white would give 255, 255, 255 instead of the stored
  // colour.
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2]}), (std::vector<uint8_t>{200, 0, 0}));
  // Index of the red byte of column 5 in the bottom row, at three bytes a pixel with no row
  // padding. Widening to size_t first keeps the product out of 32-bit arithmetic.
  const size_t background = (size_t{content->raster.height - 1} * content->raster.width + 5) * 3;
  EXPECT_EQ(p[background], 255);
}

TEST_F(ImageDocumentTest, LoadDocumentOpensImageKindsByExtension) {
  // The upper-case extension must select the image reader just as ".png" does.
  fs::copy_file(fixture("text_grey.png"), fixture("SCAN.PNG"));
  auto doc = load_document(fixture("SCAN.PNG"), engine());
  ASSERT_TRUE(doc) << doc.error().root_text();
  const auto* image = std::get_if<ImageContent>(&doc->layout);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(doc->text, image->text);
  EXPECT_NE(doc->text.find("Anna Schmidt"), std::string::npos);
  EXPECT_EQ(doc->path, fixture("SCAN.PNG"));

  // JPEG bytes under a PNG name, then PNG bytes under two other extensions. These must fail with
  // the same text as a file that does not exist, naming the path and no cause.
  fs::copy_file(fixture("text.jpg"), fixture("photo.png"));
  fs::copy_file(fixture("text.png"), fixture("scan.bmp"));
  fs::copy_file(fixture("text.png"), fixture("scan.webp"));
  for (const char* name : {"missing.png", "photo.png", "scan.bmp", "scan.webp"}) {
    auto failed = load_document(fixture(name), engine());
    ASSERT_FALSE(failed) << name;
    EXPECT_EQ(error_text(failed.error()), "opening " + fixture(name).string()) << name;
  }
}

TEST_F(ImageDocumentTest, OcrFailuresComeWithoutContext) {
  TempDir models;
  ASSERT_TRUE(testing::make_fixtures("make_ocr_stub_models.py", {models.path().string()}));
  auto broken = testing::stub_engine(models.path(), "det_rank2.onnx", "rec_columns.onnx");
  ASSERT_TRUE(broken);
  auto content = open_image_document(fixture("text.png"), *broken);
  ASSERT_FALSE(content);
  // A single layer means that open_image_document passes the OCR error on as it is, without the
  // "opening" text that load_document's failures show in the test above.
  EXPECT_EQ(content.error().layers().size(), 1u);
  EXPECT_EQ(error_text(content.error()).find("opening"), std::string::npos);
}

}  // namespace
}  // namespace nuvrel
