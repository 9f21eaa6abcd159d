// The OCR pipeline's stages with tensors made by hand, then the whole
// pipeline through ONNX Runtime with stand-in models whose outputs are known
// functions of the picture (tools/make_ocr_stub_models.py). The real models
// are exercised by the image document tests.
#include "core/ocr/ocr_pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/ocr_stages.h"
#include "core/tests/ocr_fixtures.h"

namespace nuvrel {
namespace {

using ocr::TextBox;

// ---- detector size ----

TEST(DetectorFrame, LongerSideAtMost2400ThenMultiplesOf32) {
  struct Case {
    uint32_t w, h, dw, dh;
  };
  const Case cases[] = {
      {1000, 700, 992, 672},  {4000, 3000, 2400, 1792}, {20, 10, 32, 32},   {2400, 1000, 2400, 992},
      {3000, 3000, 2400, 2400}, {640, 480, 640, 480},   {33, 64, 32, 64},   {65, 31, 64, 32},
      {2401, 10, 2400, 32},   {0, 0, 32, 32},           {1, 100000, 32, 2400}, {1700, 2200, 1696, 2176},
  };
  for (const Case& c : cases) {
    const ocr::DetectorFrame frame = ocr::detector_frame(c.w, c.h);
    EXPECT_EQ(frame.drawn, (ocr::Size{c.dw, c.dh})) << c.w << " x " << c.h;
    EXPECT_EQ(frame.input, frame.drawn) << c.w << " x " << c.h;
  }
}

TEST(DetectorFrame, ASideRoundingDownWouldShrinkByMoreThanAnEighthKeepsItsLengthOnPaper) {
  struct Case {
    uint32_t w, h;
    ocr::Size drawn, input;
  };
  const Case cases[] = {
      {648, 60, {640, 60}, {640, 64}},       // a line of 20-pixel type
      {867, 81, {864, 81}, {864, 96}},       // 81 - 64 is more than 81 / 8
      {120, 300, {120, 288}, {128, 288}},    // 300 - 288 is not
      {4000, 100, {2400, 60}, {2400, 64}},   // scaled first, then kept
      {63, 2000, {63, 1984}, {64, 1984}},
  };
  for (const Case& c : cases) {
    const ocr::DetectorFrame frame = ocr::detector_frame(c.w, c.h);
    EXPECT_EQ(frame.drawn, c.drawn) << c.w << " x " << c.h;
    EXPECT_EQ(frame.input, c.input) << c.w << " x " << c.h;
  }
}

TEST(DetectorFrame, TheMapIsReadOverTheDrawnPictureOnly) {
  const ocr::DetectorFrame frame{{40, 60}, {64, 64}};
  Tensor map;
  map.shape = {1, 1, 64, 64};
  map.floats.assign(64 * 64, 0.0f);
  // Text in the drawn part, and a mark on the paper beyond it.
  for (size_t y = 10; y < 20; ++y) {
    for (size_t x = 5; x < 30; ++x) map.floats[y * 64 + x] = 0.9f;
  }
  for (size_t y = 61; y < 64; ++y) {
    for (size_t x = 45; x < 64; ++x) map.floats[y * 64 + x] = 0.9f;
  }
  const Tensor part = ocr::drawn_part(map, frame);
  ASSERT_EQ(part.shape, (std::vector<int64_t>{1, 1, 60, 40}));
  auto boxes = ocr::find_text_boxes(part, 40, 60);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  // At the picture's own scale: map pixels are its pixels.
  EXPECT_LT((*boxes)[0].x0, 5.0f);
  EXPECT_GT((*boxes)[0].x1, 30.0f);
  EXPECT_LT((*boxes)[0].y0, 10.0f);
  EXPECT_GT((*boxes)[0].y1, 20.0f);
  EXPECT_LT((*boxes)[0].y1, 30.0f);
  // A map at half the input's resolution keeps half as much.
  Tensor half;
  half.shape = {1, 1, 32, 32};
  half.floats.assign(32 * 32, 0.0f);
  EXPECT_EQ(ocr::drawn_part(half, frame).shape, (std::vector<int64_t>{1, 1, 30, 20}));
  // A frame with no paper leaves the map as it is.
  EXPECT_EQ(ocr::drawn_part(map, ocr::DetectorFrame{{64, 64}, {64, 64}}).shape, map.shape);
}

// ---- text regions and boxes ----

// A probability map drawn as text: '.' is 0, '#' is 1, a digit d is d / 10.
Tensor map_of(const std::vector<std::string>& rows) {
  Tensor t;
  t.type = TensorType::kFloat;
  t.shape = {1, 1, static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size())};
  for (const std::string& row : rows) {
    for (char c : row) t.floats.push_back(c == '.' ? 0.0f : c == '#' ? 1.0f : static_cast<float>(c - '0') / 10.0f);
  }
  return t;
}

size_t box_count(const std::vector<std::string>& rows) {
  auto boxes = ocr::find_text_boxes(map_of(rows), static_cast<uint32_t>(rows[0].size()),
                                    static_cast<uint32_t>(rows.size()));
  EXPECT_TRUE(boxes);
  return boxes ? boxes->size() : 0;
}

TEST(FindTextBoxes, RegionSizeAndMeanDecide) {
  struct Case {
    const char* name;
    std::vector<std::string> map;
    size_t boxes;
  };
  const Case cases[] = {
      {"11 pixels, however sure", {"######", "#####."}, 0},
      {"12 pixels with mean 0.6", {"666666", "666666"}, 1},
      {"12 pixels with mean exactly 0.5", {"555555", "555555"}, 0},
      {"values of 0.3 are not text", {"3######3", "3######3"}, 1},
      {"0.3 neighbours do not make 11 pixels a region", {"3######3", "3#####33"}, 0},
      {"diagonal neighbours are not joined", {"###...", "###...", "...###", "...###"}, 0},
      {"weak pixels count towards the mean", {"999444", "999444"}, 1},           // 0.65
      {"weak pixels can pull the mean down", {"994444", "444444"}, 0},           // 0.483
      {"every region is judged alone", {"######.#", "######.#", "........"}, 1},
      {"an empty map", {"........", "........"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(box_count(c.map), c.boxes) << c.name;
}

TEST(FindTextBoxes, BoxIsTheRegionExpandedAndScaledToTheRaster) {
  // Region x 2..5, y 1..3 of a 10 x 8 map for a 20 x 16 raster: bw 4, bh 3,
  // d = 1.6 * 12 / 14 = 1.3714286, factors 2 and 2.
  const Tensor map = map_of({"..........", "..####....", "..####....", "..####....", "..........", "..........",
                             "..........", "........##"});
  auto boxes = ocr::find_text_boxes(map, 20, 16);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);  // the 2-pixel corner is too small
  const TextBox& b = boxes->front();
  EXPECT_NEAR(b.x0, (2 - 1.3714286f) * 2, 1e-4);
  EXPECT_EQ(b.y0, 0.0f);  // (1 - d) * 2 is negative
  EXPECT_NEAR(b.x1, (6 + 1.3714286f) * 2, 1e-4);
  EXPECT_NEAR(b.y1, (4 + 1.3714286f) * 2, 1e-4);
}

TEST(FindTextBoxes, BoxesClipToTheRasterAndComeInDiscoveryOrder) {
  // The right-hand region's first pixel comes first in memory order.
  const Tensor map = map_of({"......####", "......####", "#####.####", "#####.....", "#####....."});
  auto boxes = ocr::find_text_boxes(map, 100, 50);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 2u);
  EXPECT_GT((*boxes)[0].x0, (*boxes)[1].x0);
  EXPECT_EQ((*boxes)[0].x1, 100.0f);  // touches the right edge: clipped to the width
  EXPECT_EQ((*boxes)[1].y1, 50.0f);
  EXPECT_EQ((*boxes)[1].x0, 0.0f);
}

TEST(FindTextBoxes, RegionAsLargeAsTheMapIsOneBox) {
  Tensor map;
  map.type = TensorType::kFloat;
  map.shape = {1, 1, 1200, 1000};
  map.floats.assign(1200 * 1000, 0.9f);
  auto boxes = ocr::find_text_boxes(map, 1000, 1200);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  EXPECT_EQ(boxes->front().x0, 0.0f);
  EXPECT_EQ(boxes->front().y1, 1200.0f);
}

TEST(FindTextBoxes, UnsuitableMapsAreErrors) {
  Tensor rank3 = map_of({"####", "####", "####"});
  rank3.shape = {1, 3, 4};
  Tensor ints = map_of({"####"});
  ints.type = TensorType::kInt64;
  Tensor short_values = map_of({"####"});
  short_values.shape = {1, 1, 2, 4};
  for (const Tensor* t : {&rank3, &ints, &short_values}) EXPECT_FALSE(ocr::find_text_boxes(*t, 4, 4));
}

// ---- crops and recognition size ----

TEST(CropBox, CopiesTheInputPixelsAndDropsSlivers) {
  RgbRaster raster{20, 10, {}};
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 20; ++x) raster.pixels.insert(raster.pixels.end(), {uint8_t(x + 20 * y), 0, 7});
  }
  struct Case {
    const char* name;
    TextBox box;
    uint32_t w, h;  // 0: no crop
    uint8_t first;  // red value of the crop's first pixel
  };
  const Case cases[] = {
      {"fractions are dropped", {2.7f, 3.2f, 8.9f, 9.0f}, 6, 5, 62},
      {"3 pixels high", {0, 0, 10, 3.9f}, 0, 0, 0},
      {"3 pixels wide", {5, 0, 8.99f, 10}, 0, 0, 0},
      {"4 by 4", {0, 0, 4, 4}, 4, 4, 0},
      {"clipped by the raster to 3 wide", {16.5f, 0, 20, 10}, 0, 0, 0},
      {"clipped by the raster to 4 by 4", {16, 6, 25, 20}, 4, 4, 136},
  };
  for (const Case& c : cases) {
    const auto crop = ocr::crop_box(raster, c.box);
    if (c.w == 0) {
      EXPECT_FALSE(crop) << c.name;
      continue;
    }
    ASSERT_TRUE(crop) << c.name;
    EXPECT_EQ(crop->width, c.w) << c.name;
    EXPECT_EQ(crop->height, c.h) << c.name;
    EXPECT_EQ(crop->pixels[0], c.first) << c.name;
    EXPECT_EQ(crop->pixels[2], 7) << c.name;
    EXPECT_EQ(crop->pixels.size(), size_t{c.w} * c.h * 3) << c.name;
  }
}

TEST(CropArea, GrowsAboveAndBelowWithTheBoxsHeightWithinTheRaster) {
  struct Case {
    const char* name;
    TextBox box;
    ocr::CropMargin margin;
    TextBox expected;
  };
  // In a raster 64 pixels high.
  const Case cases[] = {
      {"a quarter of 30 less 3", {10, 20, 110, 50}, {0.25f, 3}, {10, 15.5f, 110, 54.5f}},
      {"nothing at 12 high", {10, 20, 110, 32}, {0.25f, 3}, {10, 20, 110, 32}},
      {"never less than nothing", {10, 20, 110, 28}, {0.25f, 3}, {10, 20, 110, 28}},
      {"clipped to the raster's top and bottom", {0, 2, 50, 62}, {0.25f, 3}, {0, 0, 50, 64}},
      {"no margin", {10, 20, 110, 50}, {0, 0}, {10, 20, 110, 50}},
  };
  for (const Case& c : cases) {
    const TextBox got = ocr::crop_area(c.box, 64, c.margin);
    EXPECT_EQ((std::array{got.x0, got.y0, got.x1, got.y1}),
              (std::array{c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}))
        << c.name;
  }
}

TEST(FitCropToInk, ACropTooTallForItsLinesInkIsCutToItCentredOnTheInk) {
  // A box from row 20.6 to 50.6 whose line's ink fills rows 25 to 44 of
  // the raster (20 rows) in its inked columns; the column between them
  // holds no ink and its rows count for nothing.
  const TextBox box{10, 20.6f, 13, 50.6f};
  ocr::InkColumns ink;
  ink.left = 10;
  ink.ink = {1, 0, 1};
  ink.top = {7, 0, 5};
  ink.bottom = {24, 0, 20};
  struct Case {
    const char* name;
    TextBox area;
    uint32_t height;  // the raster's
    TextBox expected;
  };
  const Case cases[] = {
      {"35.1 rows is more than 1.75 times 20: cut to 31", {10, 16, 13, 51.1f}, 64, {10, 19.5f, 13, 50.5f}},
      {"35 rows is not", {10, 16, 13, 51}, 64, {10, 16, 13, 51}},
      {"cut within the raster", {10, 16, 13, 51.1f}, 48, {10, 19.5f, 13, 48}},
  };
  for (const Case& c : cases) {
    const TextBox got = ocr::fit_crop_to_ink(c.area, box, ink, c.height, {1.75f, 1.55f});
    EXPECT_EQ((std::array{got.x0, got.y0, got.x1, got.y1}),
              (std::array{c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}))
        << c.name;
  }

  // Ink that could not be told from the paper, or no inked column: the
  // crop stays as it is.
  const TextBox area{10, 16, 13, 51.1f};
  ocr::InkColumns unmeasured;
  unmeasured.left = 10;
  unmeasured.ink = {1, 1, 1};
  ocr::InkColumns blank = ink;
  blank.ink = {0, 0, 0};
  for (const ocr::InkColumns& none : {unmeasured, blank}) {
    const TextBox got = ocr::fit_crop_to_ink(area, box, none, 64, {1.75f, 1.55f});
    EXPECT_EQ((std::array{got.y0, got.y1}), (std::array{area.y0, area.y1}));
  }
}

TEST(RecognitionWidth, ScaledToHeight48Within16To4000) {
  struct Case {
    uint32_t w, h;
    float stretch;
    uint32_t expected;
  };
  const Case cases[] = {{100, 30, 1, 160},   {10, 100, 1, 16},    {5000, 48, 1, 4000}, {47, 48, 1, 47},
                        {90, 29, 1, 148},    {100, 30, 1.3f, 208}, {3500, 48, 1.3f, 4000}, {8, 100, 1.3f, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(ocr::recognition_width(c.w, c.h, c.stretch), c.expected) << c.w << " x " << c.h << " x" << c.stretch;
  }
}

// ---- decoding ----

// Scores [1, T, C] whose best class at step t is classes[t].
Tensor scores_of(const std::vector<int>& classes, size_t count) {
  Tensor t;
  t.type = TensorType::kFloat;
  t.shape = {1, static_cast<int64_t>(classes.size()), static_cast<int64_t>(count)};
  for (int k : classes) {
    for (size_t c = 0; c < count; ++c) t.floats.push_back(static_cast<int>(c) == k ? 0.9f : 0.01f);
  }
  return t;
}

// Classes: 0 blank, 1 "a", 2 "b", 3 an empty entry, 4 "é", 5 U+3000, 6 space.
const std::vector<std::string> kCharset = {"a", "b", "", "\xC3\xA9", "\xE3\x80\x80"};
constexpr TextBox kBox{100, 10, 200, 30};

TEST(DecodeLine, GreedyDecodingWithRepeatsBlanksAndGaps) {
  struct Case {
    const char* name;
    std::vector<int> classes;
    size_t class_count;
    const char* text;  // nullptr: no line
    std::vector<size_t> offsets;
  };
  const Case cases[] = {
      {"a repeat is one character", {1, 1}, 7, "a", {0}},
      {"a blank between repeats makes two", {1, 0, 1}, 7, "aa", {0, 1}},
      {"different classes follow each other", {1, 2, 2, 1}, 7, "aba", {0, 1, 2}},
      {"an empty entry adds nothing, even repeated", {3, 3, 1}, 7, "a", {0}},
      {"an empty entry breaks a repeat of another class", {1, 3, 1}, 7, "aa", {0, 1}},
      {"classes beyond the list add nothing", {7, 7, 1, 6, 2}, 9, "ab", {0, 1}},
      {"the last class is the space", {8, 1, 8}, 9, " a ", {0, 1, 2}},
      {"offsets count bytes", {4, 1, 4, 2}, 7, "\xC3\xA9" "a\xC3\xA9" "b", {0, 2, 3, 5}},
      {"inner and outer spaces are kept", {6, 1, 6, 0, 6, 2, 6}, 7, " a  b ", {0, 1, 2, 3, 4, 5}},
      {"spaces only is no line", {6, 0, 6, 6}, 7, nullptr, {}},
      {"ideographic space only is no line", {5, 6, 5}, 7, nullptr, {}},
      {"an ideographic space is a space", {5, 1, 5}, 7, " a ", {0, 1, 2}},
      {"blanks only is no line", {0, 0, 0}, 7, nullptr, {}},
      {"no time steps is no line", {}, 7, nullptr, {}},
  };
  for (const Case& c : cases) {
    auto line = ocr::decode_line(scores_of(c.classes, c.class_count), kCharset, kBox);
    ASSERT_TRUE(line) << c.name;
    if (c.text == nullptr) {
      EXPECT_FALSE(*line) << c.name << ": " << (*line)->text;
      continue;
    }
    ASSERT_TRUE(*line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
    std::vector<size_t> offsets;
    for (const OcrChar& ch : (*line)->chars) offsets.push_back(ch.offset);
    EXPECT_EQ(offsets, c.offsets) << c.name;
    EXPECT_EQ((*line)->x0, kBox.x0);
    EXPECT_EQ((*line)->y1, kBox.y1);
  }
}

TEST(DecodeLine, FullwidthFormsAreReadAsAscii) {
  // The real recognizer's list holds fullwidth marks, digits and letters
  // beside the ASCII ones; whichever it reads, the rules must see ASCII,
  // one character with its own box for each.
  const std::vector<std::string> charset = {"\xEF\xBC\x88", "\xEF\xBC\x89", "\xEF\xBC\xA0", "\xEF\xBC\x93",
                                            "\xEF\xBD\x9E", "\xEF\xBD\x81", "7"};
  // Classes: 0 blank, 1 "（", 2 "）", 3 "＠", 4 "３", 5 "～", 6 "ａ", 7 "7", 8 space.
  auto line = ocr::decode_line(scores_of({1, 4, 0, 7, 2, 8, 6, 3, 5}, 9), charset, kBox);
  ASSERT_TRUE(line && *line);
  EXPECT_EQ((*line)->text, "(37) a@~");
  ASSERT_EQ((*line)->chars.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ((*line)->chars[i].offset, i);
  // 9 steps over 100 pixels: the "）" read at step 4 sits around its step.
  EXPECT_NEAR((*line)->chars[3].x0, 100 + 4.5f * 100 / 9 - 1.5f * 100 / 9, 1e-3);
}

TEST(DecodeLine, CharacterExtentIsOneAndAHalfStepsEachSideOfItsStepsMiddle) {
  // 10 steps over a 100-pixel box: step 10, step t's middle at 105 + 10 t.
  auto line = ocr::decode_line(scores_of({1, 0, 0, 0, 0, 2, 0, 0, 0, 1}, 7), kCharset, kBox);
  ASSERT_TRUE(line && *line);
  const auto& chars = (*line)->chars;
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_FLOAT_EQ(chars[0].x0, 100);  // 105 - 15, kept in the box
  EXPECT_FLOAT_EQ(chars[0].x1, 120);
  EXPECT_FLOAT_EQ(chars[1].x0, 140);
  EXPECT_FLOAT_EQ(chars[1].x1, 170);
  EXPECT_FLOAT_EQ(chars[2].x0, 180);
  EXPECT_FLOAT_EQ(chars[2].x1, 200);  // 210, kept in the box

  // A box narrower than a pixel still spreads its steps over one pixel.
  auto narrow = ocr::decode_line(scores_of({0, 1}, 7), kCharset, TextBox{50, 0, 50, 10});
  ASSERT_TRUE(narrow && *narrow);
  EXPECT_FLOAT_EQ((*narrow)->chars[0].x0, 50);
  EXPECT_FLOAT_EQ((*narrow)->chars[0].x1, 50);
}

TEST(DecodeLine, TiesAndUnusableScoresFavourTheFirstClass) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> step;  // scores of classes 0..6 at the one step
    const char* text;
  };
  const Case cases[] = {
      {"equal best scores: the earlier class", {0.1f, 0.5f, 0.5f, 0, 0, 0, 0}, "a"},
      {"a tie with the blank is blank", {0.5f, 0.5f, 0, 0, 0, 0, 0}, nullptr},
      {"not-a-number never wins", {nan, nan, 0.2f, nan, nan, nan, nan}, "b"},
      {"all not-a-number is blank", {nan, nan, nan, nan, nan, nan, nan}, nullptr},
      {"minus infinity everywhere is blank", {-inf, -inf, -inf, -inf, -inf, -inf, -inf}, nullptr},
      {"scores are used as they come", {-5, -3, -4, -9, -9, -9, -9}, "a"},
  };
  for (const Case& c : cases) {
    Tensor t;
    t.type = TensorType::kFloat;
    t.shape = {1, 1, 7};
    t.floats = c.step;
    auto line = ocr::decode_line(t, kCharset, kBox);
    ASSERT_TRUE(line) << c.name;
    if (c.text == nullptr) {
      EXPECT_FALSE(*line) << c.name;
    } else {
      ASSERT_TRUE(*line) << c.name;
      EXPECT_EQ((*line)->text, c.text) << c.name;
    }
  }
}

TEST(DecodeLine, WhatTheRecognizerScoredNextIsKeptWhereItWasACharacter) {
  // Classes: 0 blank, 1 "a", 2 "b", 3 fullwidth "a", 4 space.
  const std::vector<std::string> charset = {"a", "b", "\xEF\xBD\x81"};
  struct Step {
    int best;
    int next;
  };
  const Step steps[] = {{2, 1}, {0, 4}, {1, 0}, {0, 4}, {2, 4}, {0, 4}, {1, 3}};
  Tensor t;
  t.type = TensorType::kFloat;
  t.shape = {1, static_cast<int64_t>(std::size(steps)), 5};
  for (const Step& step : steps) {
    for (int c = 0; c < 5; ++c) t.floats.push_back(c == step.best ? 0.6f : c == step.next ? 0.3f : 0.02f);
  }
  auto path = ocr::greedy_path(t, charset, kBox, nullptr);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->chars.size(), 4u);
  const char* expected[] = {"a", "", "", "a"};  // then a blank, a space, a fullwidth form
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(path->chars[i].runner_up, expected[i]) << i;
}

TEST(DecodeLine, UnsuitableScoresAreErrors) {
  Tensor rank2 = scores_of({1, 2}, 7);
  rank2.shape = {2, 7};
  Tensor ints = scores_of({1}, 7);
  ints.type = TensorType::kInt64;
  Tensor short_values = scores_of({1}, 7);
  short_values.shape = {1, 3, 7};
  for (const Tensor* t : {&rank2, &ints, &short_values}) EXPECT_FALSE(ocr::decode_line(*t, kCharset, kBox));
}

// ---- word gaps put back ----

// A line of 10 steps over kBox (centres at 105 + 10 t): the class read at
// each step (as scores_of) with the space class scoring `space[t]`.
Tensor scores_with_space(const std::vector<int>& classes, const std::vector<float>& space) {
  Tensor t = scores_of(classes, 7);
  for (size_t step = 0; step < space.size(); ++step) {
    if (classes[step] != 6) t.floats[step * 7 + 6] = space[step];
  }
  return t;
}

// Ink over the whole of kBox except the columns [from, to) of the raster.
ocr::InkColumns ink_except(uint32_t from, uint32_t to) {
  ocr::InkColumns ink;
  ink.left = 100;
  ink.ink.assign(100, 1);
  for (uint32_t x = from; x < to; ++x) ink.ink[x - 100] = 0;
  return ink;
}

TEST(DecodeLine, AMissedSpaceIsPutBackWhenScoreAndInkGapAgree) {
  // Gaps must be 5 pixels wide (a quarter of kBox's 20-pixel height).
  constexpr ocr::WordGapRule kRule{0.04f, 0.25f};
  const std::vector<int> apart = {0, 1, 0, 0, 0, 2, 0, 0, 0, 0};  // "a" at step 1, "b" at step 5
  struct Case {
    const char* name;
    std::vector<int> classes;
    std::vector<float> space;
    ocr::InkColumns ink;
    const char* text;
  };
  const Case cases[] = {
      {"score and gap: a space", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}, ink_except(130, 140), "a b"},
      {"a score just at the rule is enough", apart, {0, 0, 0.04f, 0, 0, 0, 0, 0, 0, 0}, ink_except(130, 135), "a b"},
      {"a score below the rule is not", apart, {0, 0, 0.039f, 0, 0, 0, 0, 0, 0, 0}, ink_except(130, 140), "ab"},
      {"a gap narrower than the rule is not", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}, ink_except(130, 134), "ab"},
      {"gaps that add up but do not run together are not", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0},
       [] {
         ocr::InkColumns ink = ink_except(120, 124);
         for (uint32_t x = 140; x < 144; ++x) ink.ink[x - 100] = 0;
         return ink;
       }(),
       "ab"},
      {"a gap beyond the second character is not", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}, ink_except(170, 190), "ab"},
      {"a gap a little past a character's middle is", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}, ink_except(156, 163), "a b"},
      {"characters on neighbouring steps have nothing between",
       {0, 1, 2, 0, 0, 0, 0, 0, 0, 0}, {0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0}, ink_except(100, 200), "ab"},
      {"a space read already is not doubled",
       {0, 1, 0, 6, 0, 2, 0, 0, 0, 0}, {0, 0, 0.3f, 0, 0.3f, 0, 0, 0, 0, 0}, ink_except(120, 150), "a b"},
      {"a repeated letter is split too", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0},
       ink_except(130, 140), "a a"},
      {"no space before the first character", {0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.3f, 0, 0, 0, 0, 0, 0},
       ink_except(100, 150), "b"},
      {"a picture of one shade gives no gap", apart, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}, ink_except(0, 0), "ab"},
  };
  for (const Case& c : cases) {
    auto line = ocr::decode_line(scores_with_space(c.classes, c.space), kCharset, kBox, &c.ink, kRule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
    // Without the picture nothing is put back.
    auto plain = ocr::decode_line(scores_with_space(c.classes, c.space), kCharset, kBox, nullptr, kRule);
    ASSERT_TRUE(plain && *plain) << c.name;
    EXPECT_EQ(testing::without_spaces((*plain)->text), testing::without_spaces(c.text)) << c.name;
  }
}

TEST(DecodeLine, AGapMustAlsoBeWideForTheLinesOwnLetterSpacing) {
  // A 10-pixel gap between "a" and "b" is wide against kBox's height (the
  // rule asks a quarter: 5 pixels); against letters 3 pixels apart it is a
  // word gap, against letters 5 pixels apart a wide letter gap.
  // Unless the gap is as wide as `enough_fraction` of the height: half of
  // it, 10 pixels, here.
  struct Case {
    float letter_gap;
    float enough_fraction;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "a b"},   {3, 0, "a b"},   {4, 0, "a b"}, {4.4f, 0, "ab"}, {5, 0, "ab"},
      {5, 0.5f, "a b"}, {5, 0.55f, "ab"}, {5, 0.2f, "a b"},  // never below the share of the height, 5 pixels
  };
  for (const Case& c : cases) {
    ocr::InkColumns ink = ink_except(130, 140);
    ink.letter_gap = c.letter_gap;
    auto line = ocr::decode_line(scores_with_space({0, 1, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0}),
                                 kCharset, kBox, &ink, ocr::WordGapRule{0.04f, 0.25f, 2.5f, c.enough_fraction});
    ASSERT_TRUE(line && *line) << c.letter_gap;
    EXPECT_EQ((*line)->text, c.text) << "letters " << c.letter_gap << " pixels apart, enough " << c.enough_fraction;
  }
}

TEST(DecodeLine, ASurerSpaceScoreNeedsLessGapUnlessBesideANarrowGlyph) {
  // A 10-pixel gap between two characters at steps 1 and 5 of kBox, with
  // letters 5 pixels apart: the first way asks 2.5 letter gaps (12.5
  // pixels) and fails; the second asks 1.5 (7.5 pixels) and a quarter of
  // the height (5 pixels) where the space scores at least 0.08.
  const std::vector<std::string> charset = {"a", "b", ".", "-", "1"};
  constexpr ocr::WordGapRule kRule{0.04f, 0.25f, 2.5f, 0, 0.08f, 1.5f};
  struct Case {
    const char* name;
    int first, second;  // classes of the two characters
    float score;
    float letter_gap;
    ocr::WordGapRule rule;
    const char* text;
  };
  const Case cases[] = {
      {"a sure score and a gap of 2 letter gaps", 1, 2, 0.3f, 5, kRule, "a b"},
      {"a score just at the second way", 1, 2, 0.08f, 5, kRule, "a b"},
      {"a score below it", 1, 2, 0.079f, 5, kRule, "ab"},
      {"a gap under 1.5 letter gaps", 1, 2, 0.3f, 7, kRule, "ab"},
      {"after a full stop", 3, 2, 0.3f, 5, kRule, ".b"},
      {"before a hyphen", 1, 4, 0.3f, 5, kRule, "a-"},
      {"after a one", 5, 2, 0.3f, 5, kRule, "1b"},
      {"before a one", 1, 5, 0.3f, 5, kRule, "a1"},
      {"a one is spaced by the first way still", 5, 2, 0.3f, 4, kRule, "1 b"},
      {"without a second way", 1, 2, 0.3f, 5, ocr::WordGapRule{0.04f, 0.25f, 2.5f}, "ab"},
  };
  for (const Case& c : cases) {
    ocr::InkColumns ink = ink_except(130, 140);
    ink.letter_gap = c.letter_gap;
    Tensor scores = scores_of({0, c.first, 0, 0, 0, c.second, 0, 0, 0, 0}, 7);
    scores.floats[3 * 7 + 6] = c.score;
    auto line = ocr::decode_line(scores, charset, kBox, &ink, c.rule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
  }
}

TEST(DecodeLine, NoSpaceIsPutBackBesideAnAtSignOrBeforeAFullStop) {
  // "a", a middle character and "a" at steps 1, 5 and 9, with wide ink
  // gaps and the space's score high between each two.
  const std::vector<std::string> charset = {"a", "@", "."};
  struct Case {
    int middle;  // class of the middle character
    const char* text;
  };
  const Case cases[] = {{1, "a a a"}, {2, "a@a"}, {3, "a. a"}};
  for (const Case& c : cases) {
    Tensor scores = scores_of({0, 1, 0, 0, 0, c.middle, 0, 0, 0, 1}, 5);
    scores.floats[3 * 5 + 4] = 0.3f;
    scores.floats[7 * 5 + 4] = 0.3f;
    ocr::InkColumns ink = ink_except(120, 140);
    for (uint32_t x = 160; x < 180; ++x) ink.ink[x - 100] = 0;
    auto line = ocr::decode_line(scores, charset, kBox, &ink, ocr::WordGapRule{0.04f, 0.25f});
    ASSERT_TRUE(line && *line) << c.text;
    EXPECT_EQ((*line)->text, c.text);
  }
}

TEST(DecodeLine, ASpaceReadBesideAnAtSignIsKeptOnlyAtAWordGap) {
  // "a", a space, "@", a space, "a" read at steps 1, 3, 5, 7, 9; the ink
  // leaves gaps of `gap` columns around the "@". The rule takes 5 columns
  // (a quarter of kBox's height) for a word gap.
  const std::vector<std::string> charset = {"a", "@", "."};
  struct Case {
    int middle;
    uint32_t gap;
    const char* text;
  };
  const Case cases[] = {
      {2, 4, "a@a"},      // narrower than a word gap: side bearings
      {2, 5, "a @ a"},    // a word gap: as printed
      {3, 4, "a. a"},     // only the space before the full stop goes
      {3, 5, "a . a"},
      {1, 0, "a a a"},    // spaces between other letters stay, whatever the ink
  };
  for (const Case& c : cases) {
    const Tensor scores = scores_of({0, 1, 0, 4, 0, c.middle, 0, 4, 0, 1}, 5);
    ocr::InkColumns ink = ink_except(135 - c.gap, 135);
    for (uint32_t x = 165; x < 165 + c.gap; ++x) ink.ink[x - 100] = 0;
    auto line = ocr::decode_line(scores, charset, kBox, &ink, ocr::WordGapRule{0.04f, 0.25f});
    ASSERT_TRUE(line && *line) << c.text;
    EXPECT_EQ((*line)->text, c.text) << "gaps of " << c.gap << " columns";
  }
  // Without ink to measure, the recognizer's spaces stand.
  auto line = ocr::decode_line(scores_of({0, 1, 0, 4, 0, 2, 0, 4, 0, 1}, 5), charset, kBox);
  ASSERT_TRUE(line && *line);
  EXPECT_EQ((*line)->text, "a @ a");
}

// A box of 16 steps of 10 pixels whose letters stand 4 columns apart: the
// first way asks 10 columns for a word gap, the second 6.
constexpr TextBox kLong{100, 10, 260, 30};
constexpr ocr::WordGapRule kLongRule{0.04f, 0.12f, 2.5f, 0, 0.08f, 1.5f, 0.75f};

// The classes of "a b a" read over kLong at steps 1, 3 (a space), 5, 7 (a
// space, where `both_spaces`) and 9, "a" being class 1, "b" 2 and the
// space `space`; nothing read at its other 16 steps yet.
std::vector<int> a_b_a(bool both_spaces, int space) {
  std::vector<int> classes(16, 0);
  classes[1] = 1;
  classes[3] = space;
  classes[5] = 2;
  if (both_spaces) classes[7] = space;
  classes[9] = 1;
  return classes;
}

// Ink over kLong but `gaps`: (middle column, width).
ocr::InkColumns long_ink(const std::vector<std::pair<uint32_t, uint32_t>>& gaps) {
  ocr::InkColumns ink;
  ink.left = 100;
  ink.ink.assign(160, 1);
  ink.letter_gap = 4;
  for (const auto& [middle, width] : gaps) {
    for (uint32_t x = middle - width / 2; x < middle - width / 2 + width; ++x) ink.ink[x - 100] = 0;
  }
  return ink;
}

TEST(DecodeLine, ASpaceBesideAnAtSignOrAfterAFullStopIsJudgedByTheLinesWordGaps) {
  // "a b a" read at steps 1, 3 (a space), 5, 7 (a space) and 9, its word
  // gaps `words` columns wide (the space at 7 read or not); then "@" or
  // "." at 11, a space at 13 in a gap `gap` columns wide (read, or left
  // out and scored as the first way asks), and "b" (or "1") at 15. Beside
  // "@" a space read must stand in a word gap by the letters (10 columns)
  // and 3/4 of the line's word gaps (1.1 times them beside a one), and none
  // is put back; after "." a space read or put back needs the latter.
  const std::vector<std::string> charset = {"a", "b", "@", ".", "1"};
  struct Case {
    const char* name;
    int mark;  // 3 "@", 4 "."
    bool read;
    bool both_spaces;
    uint32_t words, gap;
    const char* text;
    bool one_after = false;
  };
  const Case cases[] = {
      {"after an at sign, a word gap both ways", 3, true, true, 12, 10, "a b a@ b"},
      {"by its letters only", 3, true, true, 14, 10, "a b a@b"},
      {"the line's word gaps not known", 3, true, false, 14, 10, "a ba@ b"},
      {"left out after an at sign", 3, false, true, 12, 10, "a b a@b"},
      {"after a full stop, 3/4 of the word gaps", 4, true, true, 12, 9, "a b a. b"},
      {"narrower", 4, true, true, 12, 8, "a b a.b"},
      {"the line's word gaps not known", 4, true, false, 12, 4, "a ba. b"},
      {"left out after a full stop, 3/4 of the word gaps", 4, false, true, 12, 10, "a b a. b"},
      {"left out, a word gap by the letters only", 4, false, true, 14, 10, "a b a.b"},
      {"left out, the line's word gaps not known", 4, false, false, 14, 10, "a ba. b"},
      {"before a one, 3/4 of the word gaps", 3, true, true, 12, 10, "a b a@1", true},
      {"before a one, 1.1 times the word gaps", 3, true, true, 12, 14, "a b a@ 1", true},
  };
  ocr::WordGapRule rule = kLongRule;
  rule.one_run_gap_share = 1.1f;
  for (const Case& c : cases) {
    std::vector<int> classes = a_b_a(c.both_spaces, 6);
    classes[11] = c.mark;
    classes[13] = c.read ? 6 : 0;
    classes[15] = c.one_after ? 5 : 2;
    Tensor scores = scores_of(classes, 7);
    if (!c.read) scores.floats[13 * 7 + 6] = 0.05f;
    std::vector<std::pair<uint32_t, uint32_t>> gaps = {{135, c.words}, {225, c.gap}};
    if (c.both_spaces) gaps.emplace_back(175, c.words);
    const ocr::InkColumns ink = long_ink(gaps);
    auto line = ocr::decode_line(scores, charset, kLong, &ink, rule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
  }
}

TEST(DecodeLine, AGapAsWideAsTheLinesWordGapsIsOneThoughTheSpaceScoresLittle) {
  // "a b a" read at steps 1, 3 (a space), 5, 7 (a space) and 9, its word
  // gaps `words` columns wide (the space at 7 read or not), and "b" at 13,
  // the space scored `score` at step 11 in a gap of `gap` columns. The
  // letters are 4 columns apart: a word gap by them is 10 columns, by the
  // second way 6.
  constexpr ocr::WordGapRule kRule{0.04f, 0.12f, 2.5f, 0, 0.08f, 1.5f, 0.75f, 0.01f};
  const std::vector<std::string> charset = {"a", "b"};
  struct Case {
    const char* name;
    bool both_spaces;
    uint32_t words;
    float score;
    uint32_t gap;
    const char* text;
    float unread_space = 0;  // the space at 7 not read, but scored so in a gap of `words` columns
  };
  const Case cases[] = {
      {"as wide as the word gaps", true, 12, 0.02f, 12, "a b a b"},
      {"narrower", true, 12, 0.02f, 11, "a b ab"},
      {"the space scored below the third way", true, 12, 0.005f, 12, "a b ab"},
      {"the line's word gaps not known", false, 12, 0.02f, 12, "a bab"},
      {"word gaps narrower than the letters ask, scored as the first way asks", true, 8, 0.05f, 8, "a b a b"},
      {"word gaps narrower than the letters ask, scored less", true, 8, 0.02f, 8, "a b ab"},
      {"narrower than those word gaps", true, 8, 0.05f, 7, "a b ab"},
      {"word gaps under the second way's width", true, 5, 0.05f, 5, "a b ab"},
      // One word gap read, one put back by the first way: the line's word
      // gaps are known from the two.
      {"word gaps known from a space put back", false, 12, 0.02f, 12, "a b a b", 0.05f},
      {"narrower than those", false, 12, 0.02f, 11, "a b ab", 0.05f},
      {"the space at 7 scored too little to put back", false, 12, 0.02f, 12, "a bab", 0.03f},
  };
  for (const Case& c : cases) {
    std::vector<int> classes = a_b_a(c.both_spaces, 3);
    classes[13] = 2;
    Tensor scores = scores_of(classes, 4);
    for (size_t t = 0; t < 16; ++t) {
      if (classes[t] != 3) scores.floats[t * 4 + 3] = 0;
    }
    scores.floats[11 * 4 + 3] = c.score;
    if (c.unread_space > 0) scores.floats[7 * 4 + 3] = c.unread_space;
    std::vector<std::pair<uint32_t, uint32_t>> gaps = {{135, c.words}, {215, c.gap}};
    if (c.both_spaces || c.unread_space > 0) gaps.emplace_back(175, c.words);
    const ocr::InkColumns ink = long_ink(gaps);
    auto line = ocr::decode_line(scores, charset, kLong, &ink, kRule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
  }
}

TEST(DecodeLine, ASureSpaceNeedsTwoThirdsOfTheLinesWordGapsWhateverTheBoxsHeight) {
  // "a b a" read at steps 1, 3 (a space), 5, 7 (a space) and 9, its word
  // gaps 12 columns wide, and "b" or "1" at 13, the space scored `score`
  // at step 11 in a gap of `gap` columns. The rule asks half the box's
  // height (10 columns) of every other way: a slanted face's word gaps
  // measure narrower than the height makes them.
  constexpr ocr::WordGapRule kRule{0.04f, 0.5f, 2.5f, 0, 0.08f, 1.5f, 0.75f, 0.01f, 0, 0, 0.08f, 0.65f};
  struct Case {
    const char* name;
    float score;
    uint32_t gap;
    const char* text;
    float letter_gap = 4;
    const char* last = "b";
    ocr::WordGapRule rule = kRule;
  };
  const Case cases[] = {
      {"a sure space in 2/3 of the word gaps", 0.3f, 8, "a b a b"},
      {"narrower", 0.3f, 7, "a b ab"},
      {"scored under the sure score", 0.07f, 8, "a b ab"},
      {"narrower than 1.5 letter gaps", 0.3f, 8, "a b ab", 6},
      {"before a one", 0.3f, 8, "a 1 a1", 4, "1"},
      {"without the fifth way", 0.3f, 8, "a b ab", 4, "b", ocr::WordGapRule{0.04f, 0.5f, 2.5f, 0, 0.08f, 1.5f, 0.75f}},
  };
  for (const Case& c : cases) {
    std::vector<int> classes = a_b_a(true, 3);
    classes[13] = 2;
    Tensor scores = scores_of(classes, 4);
    for (size_t t = 0; t < 16; ++t) {
      if (classes[t] != 3) scores.floats[t * 4 + 3] = 0;
    }
    scores.floats[11 * 4 + 3] = c.score;
    ocr::InkColumns ink = long_ink({{135, 12}, {175, 12}, {215, c.gap}});
    ink.letter_gap = c.letter_gap;
    auto line = ocr::decode_line(scores, {"a", c.last}, kLong, &ink, c.rule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
  }
}

// Glyphs over kLong, rows 0-19, in columns [first, first + width) of the
// raster each: runs of ink with paper between, the letters `letter_gap`
// apart.
ocr::InkColumns glyphs_at(const std::vector<std::pair<uint32_t, uint32_t>>& spans, float letter_gap = 4) {
  ocr::InkColumns ink;
  ink.left = 100;
  ink.ink.assign(160, 0);
  ink.top.assign(160, 0);
  ink.bottom.assign(160, 0);
  ink.letter_gap = letter_gap;
  for (const auto& [first, width] : spans) {
    for (uint32_t x = first; x < first + width; ++x) {
      ink.ink[x - 100] = 1;
      ink.bottom[x - 100] = 19;
    }
  }
  return ink;
}

// Every way of putting a space back, the fourth's shares as ocr_image's.
constexpr ocr::WordGapRule kFourWays{0.04f, 0.12f, 2.5f, 0, 0.08f, 1.5f, 0.75f, 0.01f,
                                     ocr::kWordGapRule.run_gap_share, ocr::kWordGapRule.one_run_gap_share};

// The text of `classes` (1 "a", 2 `second`, 3 a space) read over kLong with
// `ink`, the space scoring nothing where it was not read.
std::string read_scoring_no_spaces(const std::vector<int>& classes, const ocr::InkColumns& ink,
                                   ocr::WordGapRule rule, const std::string& second = "b") {
  Tensor scores = scores_of(classes, 4);
  for (size_t t = 0; t < classes.size(); ++t) {
    if (classes[t] != 3) scores.floats[t * 4 + 3] = 0;
  }
  auto line = ocr::decode_line(scores, {"a", second}, kLong, &ink, rule);
  return line && *line ? (*line)->text : "(nothing)";
}

TEST(DecodeLine, AGapBetweenTheRunsOfTwoCharactersAsWideAsTheLinesWordGapsIsOneWhateverItScored) {
  // "a b a" read at steps 1, 3 (a space), 5, 7 (a space) and 9, each in a
  // glyph of 7 columns about its step's centre (105 + 10 t): word gaps of
  // 33 columns. Then "b" at step 13, the space scoring nothing, its glyph
  // from column `b`; `extra` adds what else the line holds, and `second`
  // is what the recognizer read for each "b".
  struct Case {
    const char* name;
    uint32_t b;
    std::vector<uint32_t> extra;
    int also_read_at;  // a step where "a" is read too, or -1
    bool fourth_way;
    const char* second;
    const char* text;
  };
  const Case cases[] = {
      {"as wide as the word gaps", 232, {}, -1, true, "b", "a b a b"},
      {"a little narrower, as word gaps vary", 228, {}, -1, true, "b", "a b a b"},
      {"narrower than word gaps vary", 225, {}, -1, true, "b", "a b ab"},
      {"a glyph nothing was read in between", 232, {215}, -1, true, "b", "a b ab"},
      {"a run holding two characters", 232, {}, 14, true, "b", "a b aba"},
      {"no such way", 232, {}, -1, false, "b", "a b ab"},
      {"before a colon", 240, {}, -1, true, ":", "a : a:"},
      {"beside a one, as wide as the word gaps", 232, {}, -1, true, "1", "a 1 a1"},
      {"beside a one, a tenth wider than the word gaps", 237, {}, -1, true, "1", "a 1 a 1"},
      {"beside a hyphen, however wide", 240, {}, -1, true, "-", "a - a-"},
  };
  for (const Case& c : cases) {
    std::vector<int> classes = a_b_a(true, 3);
    classes[13] = 2;
    if (c.also_read_at >= 0) classes[static_cast<size_t>(c.also_read_at)] = 1;
    std::vector<std::pair<uint32_t, uint32_t>> spans = {{112, 7}, {152, 7}, {192, 7}, {c.b, 7}};
    for (uint32_t first : c.extra) spans.emplace_back(first, 7);
    ocr::WordGapRule rule = kFourWays;
    if (!c.fourth_way) rule.run_gap_share = 0;
    EXPECT_EQ(read_scoring_no_spaces(classes, glyphs_at(spans), rule, c.second), c.text) << c.name;
  }
}

TEST(DecodeLine, AGapInsideANumberAsWideAsTheLinesWordGapsIsToldByWhatStandsOnEitherSide) {
  // Runs of ink 8 columns apart on a line 36 high whose letter gaps measure
  // 2 and word gaps 7: "+1 (227)" in a scan of Liberation Serif Italic at
  // 37 pixels, 300 dpi, the space scored 0.009 (up to 0.09 on other
  // scans); "111-69-1468" in Noto Sans Italic at 28 pixels, 200 dpi, the
  // space between the first two ones scored 0.000.
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    bool sign;
    float score;
    bool space;
  };
  const Case cases[] = {
      {"a number's plus before a one", "+", "1", true, 0.009f, false},
      {"before another figure", "+", "4", true, 0.009f, false},
      {"a sum's plus", "+", "1", false, 0.009f, true},
      {"a letter before the one", "a", "1", false, 0.009f, true},
      {"a number's plus before a letter", "+", "a", true, 0.009f, true},
      {"the recognizer scored the space a little", "+", "1", true, 0.09f, false},
      {"a sum's plus, the space so scored", "+", "1", false, 0.09f, true},
      {"two ones, the space scored nothing", "1", "1", false, 0.0f, false},
      {"two ones, the space scored a little", "1", "1", false, 0.03f, true},
      {"a one beside another figure", "1", "4", false, 0.0f, true},
      {"another figure beside a one", "4", "1", false, 0.0f, true},
  };
  for (const Case& c : cases) {
    const ocr::GapCandidate gap{0, 0, c.score, 8, 8u};
    EXPECT_EQ(ocr::puts_space(gap, c.before, c.after, 36.1f, 2.0f, ocr::kWordGapRule, false, 7.0f, c.sign), c.space)
        << c.what;
  }
}

TEST(DecodeLine, AGroupGapInsideANumberIsToldByTheNumbersOwnGaps) {
  // A number read with no space, each figure alone in its run of ink, on a
  // line 52 high whose letter gaps measure 3 and word gaps 9: "27644187" in
  // a scan of Noto Sans at 25 pixels, 200 dpi, the gap between the two 4's
  // 7 columns, the space scored 0.026. `runs` are the gaps between the
  // figures' runs (-1: not measured), `scores` the space's scores where
  // they are not 0.026.
  struct Case {
    const char* what;
    const char* figures;
    std::vector<int> runs;
    const char* text;
    float score = 0.026f;
    float word_gap = 9;
  };
  const Case cases[] = {
      {"twice as wide as the others", "27644187", {2, 2, 2, 7, 4, 6, 1}, "2764 4187"},
      {"the gaps beside a one left out", "27644187", {2, 2, 2, 7, 7, 7, 1}, "2764 4187"},
      {"one of the others wider, beside a 7's foot", "63747534", {1, 2, 3, 7, 4, 2, 2}, "6374 7534"},
      {"under twice the others", "27644187", {4, 4, 4, 7, 2, 2, 1}, "27644187"},
      {"two groups gaps", "276441873", {2, 2, 2, 7, 2, 2, 2, 8}, "2764 4187 3"},
      {"too few gaps measured to know the number's spacing", "27644187", {2, -1, 2, 7, 4, 6, -1}, "27644187"},
      {"too few figures", "2764", {2, 2, 7}, "2764"},
      {"figures all set wide apart", "276441", {7, 7, 7, 7, 7}, "276441"},
      {"the space scored nothing", "27644187", {2, 2, 2, 7, 4, 6, 1}, "27644187", 0.0f},
      {"narrow for the line's word gaps", "27644187", {1, 1, 1, 4, 1, 1, 1}, "27644187", 0.026f, 9},
      {"without the line's word gaps", "27644187", {2, 2, 2, 7, 4, 6, 1}, "27644187", 0.026f, 0},
      {"in a host name", "@27644187", {0, 2, 2, 2, 7, 4, 6, 1}, "@27644187"},
  };
  for (const Case& c : cases) {
    ocr::GreedyPath path;
    path.steps = 100;
    path.letter_gap = 3;
    path.word_gap = c.word_gap;
    for (size_t i = 0; c.figures[i] != 0; ++i) {
      path.chars.push_back(ocr::PathChar{4 * i, std::string_view(c.figures + i, 1), std::nullopt, {}});
      if (i == 0) continue;
      ocr::GapCandidate gap{i, 4 * i - 2, c.score, 0};
      if (c.runs[i - 1] >= 0) gap.run_gap = static_cast<uint32_t>(c.runs[i - 1]);
      path.gaps.push_back(gap);
    }
    const auto line = ocr::line_from_path(path, TextBox{0, 0, 400, 51.9f});
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(line->text, c.text) << c.what;
  }
}

TEST(DecodeLine, ANumbersPlusSignIsToldFromASumsByTheFigureBeforeIt) {
  // `first` twice, "+" and "4" read over kLong at steps 1, 5, 9 and 13, a
  // space read at 3 and 7, each glyph 7 columns about its step's centre:
  // the gap after the plus as wide as the line's word gaps (the fourth
  // way's), the space there scoring nothing.
  const std::pair<const char*, const char*> cases[] = {{"a", "a a +4"}, {"7", "7 7 + 4"}};
  for (const auto& [first, text] : cases) {
    std::vector<int> classes(16, 0);
    classes[1] = classes[5] = 1;
    classes[3] = classes[7] = 4;
    classes[9] = 2;
    classes[13] = 3;
    Tensor scores = scores_of(classes, 5);
    for (size_t t = 0; t < classes.size(); ++t) {
      if (classes[t] != 4) scores.floats[t * 5 + 4] = 0;
    }
    const ocr::InkColumns ink = glyphs_at({{112, 7}, {152, 7}, {192, 7}, {232, 7}});
    const auto line = ocr::decode_line(scores, {first, "+", "4"}, kLong, &ink, kFourWays);
    ASSERT_TRUE(line && *line);
    EXPECT_EQ((*line)->text, text) << first;
  }
}

TEST(DecodeLine, TwoCharactersReadInNeighbouringStepsAreJudgedByTheirRunsOfInkOnly) {
  // "a b a" read at steps 1, 3 (a space), 5, 7 (a space) and 9 in wide
  // glyphs with word gaps of 6 columns between, the letters 2 apart (a word
  // gap by them 5 columns); then "b" read at step `b_step` (its centre at
  // 105 + 10 t), its glyph in columns [b, end). Nothing scores a space
  // after the last "a".
  struct Case {
    const char* name;
    size_t b_step;
    uint32_t b, end;
    const char* text;
  };
  const Case cases[] = {
      {"the next step, a word gap between their runs", 10, 203, 211, "a b a b"},
      {"the next step, a narrower gap", 10, 201, 211, "a b ab"},
      {"read within half a step past its glyph", 12, 203, 221, "a b a b"},
      {"read further past it", 12, 203, 219, "a b ab"},
  };
  for (const Case& c : cases) {
    std::vector<int> classes = a_b_a(true, 3);
    classes[c.b_step] = 2;
    const ocr::InkColumns ink = glyphs_at({{101, 18}, {125, 34}, {165, 32}, {c.b, c.end - c.b}}, 2);
    EXPECT_EQ(read_scoring_no_spaces(classes, ink, kFourWays), c.text) << c.name;
  }
}

TEST(DecodeLine, NoSpaceIsPutBackInAHostNameByASurerScoreAlone) {
  // "a", then "@" or "b", "b" and "a" read at steps 1, 3, 5 and 9; a space
  // scored 0.3 at step 7 in a gap of `gap` columns between "b" and "a".
  const std::vector<std::string> charset = {"a", "b", "@"};
  struct Case {
    const char* name;
    int second;
    uint32_t gap;
    const char* text;
  };
  const Case cases[] = {
      {"after a word, by the second way", 2, 8, "abb a"},
      {"after an at sign", 3, 8, "a@ba"},
      {"after an at sign, by the first way", 3, 10, "a@b a"},
  };
  for (const Case& c : cases) {
    std::vector<int> classes(16, 0);
    classes[1] = 1;
    classes[3] = c.second;
    classes[5] = 2;
    classes[9] = 1;
    Tensor scores = scores_of(classes, 5);
    scores.floats[7 * 5 + 4] = 0.3f;
    const ocr::InkColumns ink = long_ink({{175, c.gap}});
    auto line = ocr::decode_line(scores, charset, kLong, &ink, kLongRule);
    ASSERT_TRUE(line && *line) << c.name;
    EXPECT_EQ((*line)->text, c.text) << c.name;
  }
}

TEST(DecodeLine, APutBackSpaceSitsWhereItsScorePeakedAndMovesNothing) {
  const ocr::InkColumns ink = ink_except(120, 150);
  auto line = ocr::decode_line(scores_with_space({0, 1, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0.1f, 0.2f, 0.05f, 0, 0, 0, 0, 0}),
                               kCharset, kBox, &ink, ocr::WordGapRule{0.04f, 0.25f});
  ASSERT_TRUE(line && *line);
  ASSERT_EQ((*line)->text, "a b");
  const auto& chars = (*line)->chars;
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[1].offset, 1u);
  EXPECT_EQ(chars[2].offset, 2u);
  EXPECT_FLOAT_EQ(chars[0].x0, 100);  // "a" at step 1, as without the space
  EXPECT_FLOAT_EQ(chars[0].x1, 130);
  EXPECT_FLOAT_EQ(chars[1].x0, 120);  // the space at step 3, its peak
  EXPECT_FLOAT_EQ(chars[1].x1, 150);
  EXPECT_FLOAT_EQ(chars[2].x0, 140);  // "b" at step 5
  EXPECT_FLOAT_EQ(chars[2].x1, 170);
}

// A raster of `width` x 6 whose column x has shade shade(x, y) in all three channels.
template <typename Shade>
RgbRaster shaded(uint32_t width, Shade shade) {
  RgbRaster r{width, 6, std::vector<uint8_t>(size_t{width} * 6 * 3)};
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = static_cast<uint8_t>(shade(x, y));
      for (int c = 0; c < 3; ++c) r.pixels[(size_t{y} * width + x) * 3 + c] = v;
    }
  }
  return r;
}

TEST(InkColumns, InkIsWhatStandsOutFromThePaperOnEitherSide) {
  // Noisy grey paper (200 to 230) with strokes in columns 3-4 and 10-12; one
  // stroke pixel of column 16 is enough to make it ink.
  auto noise = [](uint32_t x, uint32_t y) { return 200 + static_cast<int>((x * 7 + y * 13) % 31); };
  auto stroke = [](uint32_t x, uint32_t y) { return (x >= 3 && x <= 4) || (x >= 10 && x <= 12) || (x == 16 && y == 2); };
  const std::vector<uint8_t> want = {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0};
  const RgbRaster dark = shaded(20, [&](uint32_t x, uint32_t y) { return stroke(x, y) ? 45 : noise(x, y); });
  const RgbRaster light = shaded(20, [&](uint32_t x, uint32_t y) { return stroke(x, y) ? 235 : noise(x, y) - 170; });
  for (const RgbRaster* r : {&dark, &light}) {
    const ocr::InkColumns ink = ocr::ink_columns(*r, TextBox{0, 0, 20, 6});
    EXPECT_EQ(ink.left, 0u);
    EXPECT_EQ(ink.ink, want) << (r == &dark ? "dark ink" : "light ink");
    // Runs of 5 and 3 blank columns lie between ink: their median.
    EXPECT_FLOAT_EQ(ink.letter_gap, 4.0f);
  }
  // Only the box's own columns, from its first.
  const ocr::InkColumns part = ocr::ink_columns(dark, TextBox{8.6f, 0, 14.2f, 6});
  EXPECT_EQ(part.left, 8u);
  EXPECT_EQ(part.ink, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_FLOAT_EQ(part.letter_gap, 0.0f);  // blank only at the edges: no spacing between letters
  // Paper alone, however noisy, has no gap to offer: all of it counts as ink.
  const ocr::InkColumns paper = ocr::ink_columns(shaded(20, noise), TextBox{0, 0, 20, 6});
  EXPECT_EQ(paper.ink, std::vector<uint8_t>(20, 1));
  EXPECT_FLOAT_EQ(paper.letter_gap, 0.0f);
  // A box beyond the raster has no columns.
  EXPECT_TRUE(ocr::ink_columns(dark, TextBox{25, 0, 40, 6}).ink.empty());
}

TEST(InkColumns, TheBodyLeavesOutTheInkBelowTheBaseline) {
  // Three glyphs standing on row 7 (columns 2-6, 10-14 and 18-22, from row
  // 2); a hook two rows deep under the gap before the second, from column
  // 8, and an arm over the gap after it (rows 0-1, columns 15-17).
  const uint32_t w = 30, h = 10;
  RgbRaster r{w, h, std::vector<uint8_t>(size_t{w} * h * 3, 255)};
  auto ink_at = [&](uint32_t x, uint32_t y) {
    for (int c = 0; c < 3; ++c) r.pixels[(size_t{y} * w + x) * 3 + c] = 0;
  };
  for (uint32_t y = 2; y <= 7; ++y) {
    for (uint32_t x : {2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u, 14u, 18u, 19u, 20u, 21u, 22u}) ink_at(x, y);
  }
  for (uint32_t x = 8; x <= 12; ++x) ink_at(x, 8), ink_at(x, 9);
  for (uint32_t x = 15; x <= 17; ++x) ink_at(x, 0), ink_at(x, 1);
  const ocr::InkColumns ink = ocr::ink_columns(r, TextBox{0, 0, static_cast<float>(w), static_cast<float>(h)});
  std::vector<uint8_t> all(w, 0), body(w, 0);
  for (uint32_t x = 2; x <= 22; ++x) all[x] = x != 7;
  for (uint32_t x = 2; x <= 22; ++x) body[x] = x != 7 && x != 8 && x != 9;
  EXPECT_EQ(ink.ink, all);
  EXPECT_EQ(ink.body, body);
}

TEST(DecodeLine, ASpaceTheRecognizerIsSureOfIsMeasuredAboveTheBaseline) {
  // "GB50 JZTA" in Noto Sans Italic at 29 pixels, 300 dpi: a line 42 high
  // whose letter gaps measure 3 and word gaps 10; the J's hook under the 0
  // leaves 4 columns, above the baseline they stand 10 apart.
  struct Case {
    const char* what;
    float score;
    uint32_t body_gap;
    bool space;
  };
  const Case cases[] = {
      {"a sure space over a hook", 0.47f, 10, true},
      {"a sure space, as narrow above the baseline", 0.47f, 4, false},
      {"the space scored as the first way asks", 0.05f, 10, false},
  };
  for (const Case& c : cases) {
    ocr::GapCandidate gap{0, 0, c.score, 4, std::nullopt};
    gap.body_gap = c.body_gap;
    EXPECT_EQ(ocr::puts_space(gap, "0", "J", 42.3f, 3.0f, ocr::kWordGapRule, false, 10.0f, false), c.space)
        << c.what;
  }
}

// ---- the second read of an unsure line ----

TEST(SecondRead, ReplacesTheFirstOnlyWhenItReadSomethingAndWasSurer) {
  auto reading = [](const char* text, float confidence) {
    ocr::Reading r;
    if (text != nullptr) r.line = OcrLine{text, {}, 0, 0, 10, 10};
    r.confidence = confidence;
    return r;
  };
  struct Case {
    const char* name;
    ocr::Reading second;
    bool wins;
  };
  const ocr::Reading first = reading("maria.novak@example.org", 0.80f);
  const Case cases[] = {
      {"surer and read something", reading("maria.novak@example.org", 0.95f), true},
      {"less sure", reading("maria.novak@exarnple.org", 0.70f), false},
      {"as sure", reading("maria.novak@exarnple.org", 0.80f), false},
      // Both come back scored 1: a read of nothing, and a crop that could
      // not be made. Neither may drop the line the first read found.
      {"read nothing (blanks or white space only)", reading(nullptr, 1.0f), false},
      {"no crop to read", ocr::Reading{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ocr::second_read_wins(first, c.second), c.wins) << c.name;
}

// A second read's path of `read` (its characters, " " a space it read),
// one character a step, with a place a space may be missing between every
// two characters where it read none.
ocr::GreedyPath second_path(const std::vector<std::string_view>& read) {
  ocr::GreedyPath path;
  for (size_t i = 0; i < read.size(); ++i) {
    path.chars.push_back(ocr::PathChar{i * 2, read[i], std::nullopt, {}});
    if (i > 0 && read[i] != " " && read[i - 1] != " ") {
      path.gaps.push_back(ocr::GapCandidate{i, i * 2 - 1, 0.0f, 0, std::nullopt});
    }
  }
  return path;
}

TEST(SecondRead, TheFirstReadsSpacesAreMarkedWhereBothReadTheSameCharacters) {
  struct Case {
    const char* name;
    const char* first;
    std::vector<std::string_view> second;
    std::vector<size_t> marked;  // the `before` of each gap marked
  };
  const Case cases[] = {
      {"the same characters, spaces lost", "YRGP 9001 9008",
       {"Y", "R", "G", "P", "9", "0", "0", "1", "9", "0", "0", "8"}, {4, 8}},
      {"a space both read is no place a space is missing", "ab cd ef", {"a", "b", " ", "c", "d", "e", "f"}, {5}},
      {"a space only the second read", "abcd", {"a", "b", " ", "c", "d"}, {}},
      {"characters of more than one byte", "\xc3\xa9t\xc3\xa9 ici", {"\xc3\xa9", "t", "\xc3\xa9", "i", "c", "i"}, {3}},
      {"a character read otherwise", "YRGP 9001", {"Y", "R", "G", "P", "9", "0", "0", "I"}, {}},
      {"a character more", "YRGP 9001", {"Y", "R", "G", "P", "P", "9", "0", "0", "1"}, {}},
  };
  for (const Case& c : cases) {
    ocr::GreedyPath path = second_path(c.second);
    OcrLine first{c.first, {}, 0, 0, 10, 10};
    const bool any = ocr::carry_first_read_spaces(first, path);
    std::vector<size_t> marked;
    for (const ocr::GapCandidate& gap : path.gaps) {
      if (gap.spaced_in_first_read) marked.push_back(gap.before);
    }
    EXPECT_EQ(marked, c.marked) << c.name;
    EXPECT_EQ(any, !c.marked.empty()) << c.name;
  }
}

TEST(SecondRead, ASpaceTheFirstReadReadIsKeptWhereTheGapIsNearlyAWordGap) {
  // Two characters of a line 20 pixels high whose letters stand 3 columns
  // apart (the first way's width is 7 columns), the space between them
  // scored nothing by the second read: only the first read's space can put
  // one there.
  struct Case {
    const char* name;
    std::string_view before, after;
    float word_gap;  // the line's own word gaps; 0: unknown
    uint32_t ink_gap;
    bool marked;
    bool spaced;
  };
  const Case cases[] = {
      {"read by the first, three quarters of the word gaps", "P", "9", 8, 6, true, true},
      {"read by the first, narrower", "P", "9", 8, 5, true, false},
      {"not read by the first", "P", "9", 8, 8, false, false},
      {"beside a one, a little wider than the word gaps", "1", "9", 14, 15, true, true},
      {"word gaps unknown: the first way's width", "P", "9", 0, 7, true, true},
      {"word gaps unknown, narrower", "P", "9", 0, 6, true, false},
      {"beside an at sign", "a", "@", 8, 8, true, false},
  };
  for (const Case& c : cases) {
    ocr::GreedyPath path = second_path({c.before, c.after});
    path.letter_gap = 3;
    path.word_gap = c.word_gap;
    path.gaps[0].ink_gap = c.ink_gap;
    path.gaps[0].spaced_in_first_read = c.marked;
    const std::vector<uint8_t> spaced = ocr::spaces_put_back(path, TextBox{0, 0, 100, 20});
    EXPECT_EQ(spaced[1] != 0, c.spaced) << c.name;
  }
}

TEST(SecondRead, ConfidenceIsTheMeanBestScoreWhereSomethingWasRead) {
  // Blank steps do not count; a line of blanks scores 1.
  Tensor t = scores_of({1, 0, 2, 0}, 7);
  t.floats[2 * 7 + 2] = 0.5f;
  EXPECT_FLOAT_EQ(ocr::reading_confidence(t), (0.9f + 0.5f) / 2);
  EXPECT_FLOAT_EQ(ocr::reading_confidence(scores_of({0, 0, 0}, 7)), 1.0f);
}

// ---- reading order ----

OcrLine line_at(const char* name, float x0, float y0, float height) {
  OcrLine line;
  line.text = name;
  line.x0 = x0;
  line.y0 = y0;
  line.x1 = x0 + 50;
  line.y1 = y0 + height;
  return line;
}

TEST(ReadingOrder, CloseTopsLeftToRightOthersTopToBottom) {
  struct Case {
    const char* name;
    std::vector<OcrLine> detected;
    std::string expected;
  };
  const Case cases[] = {
      {"one row, detected right first", {line_at("R", 300, 12, 20), line_at("L", 10, 10, 20)}, "LR"},
      {"two rows, detected lower first", {line_at("D", 10, 100, 20), line_at("U", 300, 10, 20)}, "UD"},
      {"tops apart by 0.6 of the height are rows", {line_at("A", 300, 0, 20), line_at("B", 10, 12, 20)}, "AB"},
      {"tops apart by less are one row", {line_at("A", 300, 0, 20), line_at("B", 10, 11.9f, 20)}, "BA"},
      {"the smaller height decides", {line_at("T", 300, 0, 40), line_at("s", 10, 10, 10)}, "Ts"},
      // B sorts before A, C sorts before B but not before A: the insertion
      // stops at A.
      {"a chain of close tops", {line_at("A", 100, 0, 10), line_at("B", 50, 5, 10), line_at("C", 0, 10, 10)}, "BAC"},
      {"equal keys keep detection order", {line_at("1", 10, 10, 20), line_at("2", 10, 10, 20)}, "12"},
  };
  for (const Case& c : cases) {
    std::vector<OcrLine> lines = c.detected;
    ocr::sort_reading_order(lines);
    std::string order;
    for (const OcrLine& l : lines) order += l.text;
    EXPECT_EQ(order, c.expected) << c.name;
  }
}

// ---- the whole pipeline through ONNX Runtime, with stand-in models ----

RgbRaster black(uint32_t w, uint32_t h) { return RgbRaster{w, h, std::vector<uint8_t>(size_t{w} * h * 3, 0)}; }

// Paints [x0, x1) x [y0, y1) white.
void white(RgbRaster& r, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      uint8_t* p = &r.pixels[(size_t{y} * r.width + x) * 3];
      p[0] = p[1] = p[2] = 255;
    }
  }
}

class StubPipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models_ = new testing::TempDir();
    ASSERT_TRUE(testing::make_fixtures("make_ocr_stub_models.py", {models_->path().string()}));
  }
  static void TearDownTestSuite() { delete models_; }

  static OcrEngine engine(const char* det = "det_mean.onnx", const char* rec = "rec_columns.onnx") {
    auto loaded = testing::stub_engine(models_->path(), det, rec);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().root_text());
    return std::move(*loaded);
  }

  // Three white teeth on a white bar: one region whose crop reads "aaa".
  static RgbRaster comb() {
    RgbRaster r = black(96, 64);
    white(r, 16, 28, 80, 32);
    white(r, 16, 12, 24, 32);
    white(r, 40, 12, 48, 32);
    white(r, 72, 12, 80, 32);
    return r;
  }

  static testing::TempDir* models_;
};

testing::TempDir* StubPipelineTest::models_ = nullptr;

TEST_F(StubPipelineTest, ReadsARegionIntoALineWithCharactersOverTheirShapes) {
  auto lines = ocr_image(engine(), comb());
  ASSERT_TRUE(lines) << lines.error().root_text();
  ASSERT_EQ(lines->size(), 1u);
  const OcrLine& line = lines->front();
  EXPECT_EQ(line.text, "aaa");
  // The region x 16..79, y 12..31 grown by d = 1.6 * 64 * 20 / 168.
  const float d = 1.6f * 64 * 20 / 168;
  EXPECT_NEAR(line.x0, 16 - d, 1e-3);
  EXPECT_EQ(line.y0, 0.0f);
  EXPECT_NEAR(line.x1, 80 + d, 1e-3);
  EXPECT_NEAR(line.y1, 32 + d, 1e-3);
  const float teeth[3] = {16, 40, 72};
  ASSERT_EQ(line.chars.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const float centre = (line.chars[i].x0 + line.chars[i].x1) / 2;
    EXPECT_GE(centre, teeth[i] - 2) << i;
    EXPECT_LE(centre, teeth[i] + 8) << i;
  }
}

TEST_F(StubPipelineTest, LinesComeInReadingOrderNotDetectionOrder) {
  RgbRaster r = black(128, 64);
  white(r, 72, 18, 120, 34);  // found first: its top row comes first
  white(r, 8, 20, 40, 36);    // same row, further left
  white(r, 8, 50, 40, 58);    // the row below
  auto lines = ocr_image(engine(), r);
  ASSERT_TRUE(lines) << lines.error().root_text();
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_LT((*lines)[0].x0, 8.0f);
  EXPECT_GT((*lines)[1].x0, 60.0f);
  EXPECT_GT((*lines)[2].y0, 40.0f);
  for (const OcrLine& l : *lines) EXPECT_EQ(l.text, "a");
}

TEST_F(StubPipelineTest, LargeRastersAreDetectedScaledAndCroppedAtFullSize) {
  // 3000 x 64 is detected at 2400 x 32; the box comes back in raster pixels
  // and the crop is taken from the raster itself.
  RgbRaster r = black(3000, 64);
  white(r, 1000, 16, 2000, 48);
  auto lines = ocr_image(engine(), r);
  ASSERT_TRUE(lines) << lines.error().root_text();
  ASSERT_EQ(lines->size(), 1u);
  const OcrLine& line = lines->front();
  EXPECT_EQ(line.text, "a");
  EXPECT_GT(line.x0, 975.0f);
  EXPECT_LT(line.x0, 1000.0f);
  EXPECT_GT(line.x1, 2000.0f);
  EXPECT_LT(line.x1, 2025.0f);
  EXPECT_EQ(line.y0, 0.0f);
  EXPECT_EQ(line.y1, 64.0f);
  const float centre = (line.chars[0].x0 + line.chars[0].x1) / 2;
  EXPECT_NEAR(centre, 1000.0f, 10.0f);
}

TEST_F(StubPipelineTest, UnsuitableModelOutputsAreErrors) {
  struct Case {
    const char* det;
    const char* rec;
  };
  const Case cases[] = {{"det_rank2.onnx", "rec_columns.onnx"},
                        {"det_mean.onnx", "rec_rank2.onnx"},
                        {"det_mean.onnx", "rec_int.onnx"}};
  for (const Case& c : cases) {
    auto lines = ocr_image(engine(c.det, c.rec), comb());
    EXPECT_FALSE(lines) << c.det << " + " << c.rec;
  }
  // Without a text region the recognizer never runs, so its fault is unseen.
  auto none = ocr_image(engine("det_mean.onnx", "rec_rank2.onnx"), black(64, 64));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(StubPipelineTest, FailureOfTheEarliestBoxIsTheOneReported) {
  // Two boxes the recognizer fails on, each with its own error text. The
  // wider, lower one is detected second but recognised first; the error
  // returned must still be the first detected box's, as in a plain loop.
  const OcrEngine e = engine("det_mean.onnx", "rec_width16.onnx");
  RgbRaster upper = black(256, 128);
  white(upper, 16, 12, 64, 28);
  RgbRaster lower = black(256, 128);
  white(lower, 16, 84, 240, 100);
  RgbRaster both = upper;
  white(both, 16, 84, 240, 100);

  auto upper_only = ocr_image(e, upper);
  auto lower_only = ocr_image(e, lower);
  ASSERT_FALSE(upper_only);
  ASSERT_FALSE(lower_only);
  ASSERT_NE(error_text(upper_only.error()), error_text(lower_only.error()));
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto lines = ocr_image(e, both);
    ASSERT_FALSE(lines);
    EXPECT_EQ(error_text(lines.error()), error_text(upper_only.error()));
  }
}

TEST_F(StubPipelineTest, ManyLinesComeBackInBoxOrderWhateverTheThreads) {
  // Twenty rows of one to five teeth: each line's text tells which row it
  // came from, so any mix-up between the threads shows.
  RgbRaster r = black(200, 20 * 24);
  for (uint32_t row = 0; row < 20; ++row) {
    const uint32_t y = row * 24 + 6;
    const uint32_t teeth = row % 5 + 1;
    white(r, 8, y + 8, 8 + teeth * 24, y + 12);
    for (uint32_t t = 0; t < teeth; ++t) white(r, 8 + t * 24, y, 16 + t * 24, y + 12);
  }
  auto lines = ocr_image(engine(), r);
  ASSERT_TRUE(lines) << lines.error().root_text();
  ASSERT_EQ(lines->size(), 20u);
  for (size_t row = 0; row < 20; ++row) {
    EXPECT_EQ((*lines)[row].text, std::string(row % 5 + 1, 'a')) << row;
    if (row > 0) {
      EXPECT_GT((*lines)[row].y0, (*lines)[row - 1].y0) << row;
    }
  }
}

TEST_F(StubPipelineTest, EmptyAndInconsistentRasters) {
  const OcrEngine e = engine();
  for (const RgbRaster& r : {RgbRaster{0, 10, {}}, RgbRaster{10, 0, {}}}) {
    auto lines = ocr_image(e, r);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->empty());
  }
  EXPECT_FALSE(ocr_image(e, RgbRaster{10, 10, std::vector<uint8_t>(10)}));
}

}  // namespace
}  // namespace nuvrel
