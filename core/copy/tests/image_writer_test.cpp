// The redacted image: painting arithmetic on hand-made documents, the output
// format by the destination's name, and a real redaction read back by
// tesseract, an independent OCR engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/copy/redacted_copy.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "core/image/image_codec.h"
#include "core/tests/ocr_fixtures.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

RgbRaster white_raster(uint32_t w, uint32_t h) { return RgbRaster{w, h, std::vector<uint8_t>(size_t{w} * h * 3, 255)}; }

Document image_document(RgbRaster raster, std::string text, std::vector<CharBox> boxes) {
  ImageContent content{text, std::move(raster), std::move(boxes)};
  return Document{"scan.png", std::move(text), std::move(content)};
}

// The painted pixels of a decoded copy as rectangles' worth of truth:
// true where the pixel is black.
std::vector<bool> black_mask(const RgbRaster& r) {
  std::vector<bool> mask;
  for (size_t i = 0; i < r.pixels.size(); i += 3) mask.push_back(r.pixels[i] == 0 && r.pixels[i + 1] == 0 && r.pixels[i + 2] == 0);
  return mask;
}

struct Area {
  uint32_t x0, y0, x1, y1;  // rows from the top, exclusive ends
};

std::vector<bool> mask_of(uint32_t w, uint32_t h, const std::vector<Area>& areas) {
  std::vector<bool> mask(size_t{w} * h, false);
  for (const Area& a : areas) {
    for (uint32_t y = a.y0; y < a.y1; ++y) {
      for (uint32_t x = a.x0; x < a.x1; ++x) mask[size_t{y} * w + x] = true;
    }
  }
  return mask;
}

TEST(WriteImageCopy, PaintsLineRectanglesWithATwoPixelMarginAndCoversTheEnds) {
  // "AB C\nDE\n": A, B, a space and C on one line, D and E on the line
  // below (both lines 20 high), and a box beyond the text that no range may
  // reach. Each line of a range is its characters' rectangle, widened by 2
  // pixels and rounded outwards. At the range's ends the black goes on to
  // the centre of a neighbouring space (on the right, halfway to the glyph
  // beyond it when that is further), halfway to the centre of a neighbouring
  // character, or 10 pixels (half the line's height) past the first or last
  // character of a line.
  const std::vector<CharBox> boxes = {
      {0, 10, 100, 30, 120}, {1, 34, 100, 40, 120},  // A B    (y from the bottom)
      {2, 41, 100, 47, 120}, {3, 48, 100, 56, 120},  // space C
      {5, 10, 50, 20, 70},   {6, 25, 50, 30, 70},    // D E
      {12, 0, 0, 50, 10},                            // stray
  };
  struct Case {
    const char* name;
    std::vector<Span> spans;
    std::vector<Area> painted;
  };
  const Case cases[] = {
      // A alone: l 10, r 30, b 100, t 120 in a 200-high picture gives columns
      // 8..31 and rows 78..101; the line's start widens it to column 0, and
      // halfway to B's centre (28.5) lies inside it already.
      {"one character", {{0, 1}}, {{0, 78, 32, 102}}},
      // B from 28.5 to halfway between its centre and C's (44.5), past the
      // space's centre (44).
      {"a character between a letter and a space", {{1, 2}}, {{26, 78, 47, 102}}},
      {"a whole line reaches past both its ends", {{0, 4}}, {{0, 78, 60, 102}}},
      // C from the space's centre to past the line's end; D and E from
      // before the line's start to past its end.
      {"two lines are two rectangles", {{3, 7}}, {{42, 78, 60, 102}, {0, 128, 42, 152}}},
      {"a line feed alone paints nothing", {{4, 5}}, {}},
      {"a span past the text stops at its end", {{6, 100}}, {{19, 128, 42, 152}}},
      {"an empty span paints nothing", {{1, 1}}, {}},
      {"several spans", {{0, 1}, {6, 7}}, {{0, 78, 32, 102}, {19, 128, 42, 152}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Document doc = image_document(white_raster(60, 200), "AB C\nDE\n", boxes);
    const fs::path out = dir.path() / "copy.png";
    auto written = write_image_copy(doc, c.spans, out, CopyOptions{});
    ASSERT_TRUE(written) << c.name << ": " << written.error().root_text();
    EXPECT_TRUE(written->pages_rasterized.empty());
    EXPECT_TRUE(written->warnings.empty());
    auto copy = decode_image_file(out);
    ASSERT_TRUE(copy) << c.name;
    EXPECT_EQ(black_mask(*copy), mask_of(60, 200, c.painted)) << c.name;
    EXPECT_EQ(std::get<ImageContent>(doc.layout).raster.pixels, white_raster(60, 200).pixels) << "source untouched";
  }
}

TEST(WriteImageCopy, RectanglesAreClippedToThePicture) {
  const std::vector<CharBox> boxes = {
      {0, -5, -3, 3, 5},          // bottom-left corner, partly outside
      {1, 55, 190, 80, 230},      // top-right corner, partly outside
  };
  TempDir dir;
  const Document doc = image_document(white_raster(60, 200), "ab", boxes);
  ASSERT_TRUE(write_image_copy(doc, {{0, 2}}, dir.path() / "copy.png", CopyOptions{}));
  auto copy = decode_image_file(dir.path() / "copy.png");
  ASSERT_TRUE(copy);
  // Each box is a line of its own: 8 and 40 pixels high, so the ends reach
  // 4 and 20 pixels further.
  EXPECT_EQ(black_mask(*copy), mask_of(60, 200, {{0, 193, 9, 200}, {33, 0, 60, 12}}));
}

TEST(WriteImageCopy, FormatFollowsTheDestinationName) {
  RgbRaster raster = white_raster(16, 8);
  raster.pixels[0] = 10;
  const Document doc = image_document(raster, "", {});
  struct Case {
    const char* name;
    const char* magic;  // nullptr: fails with "saving {}" and leaves nothing
  };
  const Case cases[] = {
      {"copy.png", "\x89PNG"},  {"copy.PNG", "\x89PNG"}, {"copy.apng", "\x89PNG"}, {"copy.Jpg", "\xFF\xD8\xFF"},
      {"copy.jpeg", "\xFF\xD8\xFF"}, {"copy.jfif", "\xFF\xD8\xFF"},
      {"copy.bmp", nullptr},     {"copy.webp", nullptr},   {"copy.txt", nullptr},  {"copy", nullptr},
      {".png", nullptr},         {"copy.", nullptr},       {"..", nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path out = dir.path() / c.name;
    auto written = write_image_copy(doc, {}, out, CopyOptions{});
    if (c.magic == nullptr) {
      ASSERT_FALSE(written) << c.name;
      EXPECT_EQ(error_text(written.error()), "saving " + out.string()) << c.name;
      EXPECT_TRUE(dir.names().empty()) << c.name << ": a failed copy leaves no file";
      continue;
    }
    ASSERT_TRUE(written) << c.name << ": " << written.error().root_text();
    const std::string bytes = testing::read_bytes(out);
    EXPECT_TRUE(bytes.starts_with(c.magic)) << c.name;
    EXPECT_EQ(dir.names(), std::vector<std::string>{c.name}) << c.name;
  }
}

TEST(WriteImageCopy, UnchangedPictureIsEncodedAgainAndFailuresKeepTheOldFile) {
  RgbRaster raster = white_raster(16, 8);
  for (size_t i = 0; i < raster.pixels.size(); ++i) raster.pixels[i] = static_cast<uint8_t>(i * 7);
  const Document doc = image_document(raster, "", {});
  TempDir dir;
  ASSERT_TRUE(write_image_copy(doc, {}, dir.path() / "same.png", CopyOptions{}));
  auto same = decode_image_file(dir.path() / "same.png");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->pixels, raster.pixels);

  const fs::path kept = dir.write("kept.bmp", "old picture");
  auto failed = write_image_copy(doc, {}, kept, CopyOptions{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "saving " + kept.string());
  EXPECT_EQ(testing::read_bytes(kept), "old picture");

  const fs::path nowhere = dir.path() / "missing" / "copy.png";
  failed = write_image_copy(doc, {}, nowhere, CopyOptions{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "saving " + nowhere.string());
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// What tesseract reads from the picture, lower-cased.
std::string tesseract_reads(const fs::path& picture) {
  setenv("OMP_THREAD_LIMIT", "1", 1);  // its thread pool only slows one small page down
  const testing::CommandResult result = testing::run_command({"tesseract", picture.string(), "-", "-l", "eng"});
  EXPECT_EQ(result.exit_code, 0) << "tesseract on " << picture;
  return lower(result.output);
}

// The ink of the first `count` glyphs of a rendered line, from the truth the
// fixture generator writes: [x0, x1) x [y0, y1) in pixels.
Area ink_of(const nlohmann::json& line, size_t count) {
  const auto& chars = line["chars"];
  const float x0 = chars[0][0], x1 = chars[count - 1][1], y0 = line["y0"], y1 = line["y1"];
  return Area{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1) + 1,
              static_cast<uint32_t>(y1) + 1};
}

Area ink_of_char(const nlohmann::json& line, size_t i) {
  const float x0 = line["chars"][i][0], x1 = line["chars"][i][1], y0 = line["y0"], y1 = line["y1"];
  return Area{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(std::ceil(x1)),
              static_cast<uint32_t>(std::ceil(y1))};
}

bool all_black(const RgbRaster& r, const Area& area) {
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    for (uint32_t x = area.x0; x < area.x1; ++x) {
      const uint8_t* p = &r.pixels[(size_t{y} * r.width + x) * 3];
      if (p[0] != 0 || p[1] != 0 || p[2] != 0) return false;
    }
  }
  return true;
}

bool same_pixels(const RgbRaster& a, const RgbRaster& b, const Area& area) {
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    for (uint32_t x = area.x0; x < area.x1; ++x) {
      const size_t i = (size_t{y} * a.width + x) * 3;
      if (!std::equal(&a.pixels[i], &a.pixels[i] + 3, &b.pixels[i])) return false;
    }
  }
  return true;
}

TEST(RedactedImage, TesseractReadsNoneOfTheRedactedWordsAndTheRestStill) {
  const OcrEngine* engine = testing::real_ocr_engine();
  ASSERT_NE(engine, nullptr) << "run scripts/setup.sh to install the OCR models";
  TempDir dir;
  ASSERT_TRUE(testing::make_fixtures("make_ocr_images.py", {"text", dir.path().string()}));
  const fs::path source = dir.path() / "text.png";
  auto doc = load_document(source, engine);
  ASSERT_TRUE(doc) << doc.error().root_text();

  // The surname (not the first name before it), the IBAN's number (not the
  // word IBAN) and the whole e-mail address.
  std::vector<Span> spans;
  for (const char* secret : {"Schmidt", "DE89", "anna.schmidt@example.com"}) {
    const size_t at = doc->text.find(secret);
    ASSERT_NE(at, std::string::npos) << secret << " in\n" << doc->text;
    const size_t end = std::string(secret) == "DE89" ? doc->text.find('\n', at) : at + std::strlen(secret);
    spans.push_back({at, end});
  }

  // Tesseract garbles words that share a line with a black bar, so the rest
  // is judged in two ways: the lines without a redaction are still read,
  // and the glyphs kept on redacted lines are untouched pixel for pixel.
  const std::string before = tesseract_reads(source);
  const std::string secrets[] = {"schmidt", "de89", "3704", "0532", "example", "anna.s"};
  const std::string kept[] = {"phone", "1234", "5678", "card", "4111", "date", "2024-03-15", "ref", "88231"};
  for (const std::string& word : secrets) ASSERT_NE(before.find(word), std::string::npos) << word << " in\n" << before;
  for (const std::string& word : kept) ASSERT_NE(before.find(word), std::string::npos) << word << " in\n" << before;
  std::ifstream truth_file(dir.path() / "text.json");
  const nlohmann::json truth = nlohmann::json::parse(truth_file);
  const Area anna = ink_of(truth["lines"][0], 4), iban = ink_of(truth["lines"][2], 4);

  for (const char* name : {"redacted.png", "redacted.jpg"}) {
    const fs::path out = dir.path() / name;
    auto result = write_redacted_copy(*doc, spans, out, CopyOptions{});
    ASSERT_TRUE(result) << name << ": " << result.error().root_text();
    EXPECT_EQ(result->spans_redacted, 3u);
    const std::string after = tesseract_reads(out);
    for (const std::string& word : secrets) EXPECT_EQ(after.find(word), std::string::npos) << name << ": " << word << " in\n" << after;
    for (const std::string& word : kept) EXPECT_NE(after.find(word), std::string::npos) << name << ": " << word << " in\n" << after;
  }
  auto original = decode_image_file(source);
  auto copy = decode_image_file(dir.path() / "redacted.png");
  ASSERT_TRUE(original && copy);
  // Every pixel of every redacted glyph's ink is black, up to the last
  // column of the last character of each range.
  struct Secret {
    size_t line, first, last;  // characters [first, last) of a truth line
  };
  for (const Secret& secret : {Secret{0, 5, 12}, Secret{2, 5, 32}, Secret{4, 0, 24}}) {
    const nlohmann::json& line = truth["lines"][secret.line];
    for (size_t i = secret.first; i < secret.last; ++i) {
      if (line["chars"][i].is_null()) continue;  // a space
      const Area glyph = ink_of_char(line, i);
      EXPECT_TRUE(all_black(*copy, glyph)) << "line " << secret.line << " character " << i << " ("
                                           << line["text"].get<std::string>()[i] << ")";
    }
  }
  EXPECT_TRUE(same_pixels(*original, *copy, anna)) << "the first name is left as it was";
  EXPECT_TRUE(same_pixels(*original, *copy, iban)) << "the word IBAN is left as it was";
}

// A phone photo stored on its side with the orientation tag phones write:
// it is read upright, its e-mail found, and its copy is written upright (the
// copy carries no tag, so it must not need one).
TEST(RedactedImage, ASidewaysPhotoIsReadAndWrittenUpright) {
  const OcrEngine* engine = testing::real_ocr_engine();
  ASSERT_NE(engine, nullptr) << "run scripts/setup.sh to install the OCR models";
  TempDir dir;
  ASSERT_TRUE(testing::make_fixtures("make_ocr_images.py", {"text", dir.path().string()}));
  auto doc = load_document(dir.path() / "sideways.jpg", engine);
  ASSERT_TRUE(doc) << doc.error().root_text();
  const std::string email = "anna.schmidt@example.com";
  const size_t at = doc->text.find(email);
  ASSERT_NE(at, std::string::npos) << doc->text;

  const fs::path out = dir.path() / "redacted.jpg";
  auto result = write_redacted_copy(*doc, {{at, at + email.size()}}, out, CopyOptions{});
  ASSERT_TRUE(result) << result.error().root_text();
  auto copy = decode_image_file(out);
  ASSERT_TRUE(copy) << copy.error().root_text();
  EXPECT_EQ(copy->width, 900u);
  EXPECT_EQ(copy->height, 160u);
  const std::string after = tesseract_reads(out);
  EXPECT_NE(after.find("kind regards"), std::string::npos) << after;
  for (const char* gone : {"schmidt", "example"}) EXPECT_EQ(after.find(gone), std::string::npos) << after;
}

}  // namespace
}  // namespace nuvrel
