/*
 * Checks the codec against files with known pixels and against its own output. A script writes the
 * fixtures once into a temporary folder that the whole suite shares, and the tests add copies and
 * encoded files beside them. PNG results are compared exactly, JPEG pixels within a tolerance
 * because the format is lossy. Failure cases compare the root message, and the encoder test also
 * looks inside the JPEG at its tables and sampling factors.
 */
#include "core/image/image_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/jpeg_markers.h"
#include "core/tests/ocr_fixtures.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The folder outlives the single tests, so a file that one test adds is still there for the next.
// New files need names of their own, since fs::copy_file fails when the target exists.
class ImageCodecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the folder is created and removed with the suite, not during static
    // initialisation and exit.
    dir_ = new TempDir();
    ASSERT_TRUE(testing::make_fixtures("make_ocr_images.py", {"decode", dir_->path().string()}));
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path fixture(const std::string& name) { return dir_->path() / name; }

  static TempDir* dir_;
};

TempDir* ImageCodecTest::dir_ = nullptr;

TEST_F(ImageCodecTest, PngSamplesBecomeEightBitRgb) {
  struct Case {
    const char* file;
    uint32_t w, h;
    std::vector<uint8_t> pixels;
  };
  // Grey files expect each sample three times, and files with alpha expect no trace of it. The
  // 1-bit samples must be stretched to 0 and 255 instead of staying 0 and 1.
  const Case cases[] = {
      {"grey8.png", 2, 1, {0, 0, 0, 200, 200, 200}},
      {"grey1.png", 3, 1, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
      // 128 / 257 rounds to 0, 129 / 257 to 1.
      {"grey16.png", 4, 1, {0, 0, 0, 1, 1, 1, 128, 128, 128, 255, 255, 255}},
      {"grey_alpha8.png", 2, 1, {50, 50, 50, 90, 90, 90}},
      {"rgb8.png", 2, 1, {1, 2, 3, 250, 251, 252}},
      {"rgba16.png", 2, 1, {1, 0, 255, 18, 171, 127}},
      // A fully transparent pixel keeps its stored colour: nothing is blended.
      {"rgba8_transparent.png", 1, 1, {10, 20, 30}},
      {"palette_trns.png", 2, 1, {10, 20, 30, 40, 50, 60}},
  };
  for (const Case& c : cases) {
    auto raster = decode_image_file(fixture(c.file));
    ASSERT_TRUE(raster) << c.file << ": " << raster.error().root_text();
    EXPECT_EQ(raster->width, c.w) << c.file;
    EXPECT_EQ(raster->height, c.h) << c.file;
    EXPECT_EQ(raster->pixels, c.pixels) << c.file;
  }
}

TEST_F(ImageCodecTest, InterlacedPngDecodesLikeThePlainOne) {
  auto plain = decode_image_file(fixture("rgb8_plain.png"));
  auto interlaced = decode_image_file(fixture("rgb8_interlaced.png"));
  ASSERT_TRUE(plain && interlaced);
  // Interlacing works on tiles of 8 x 8 pixels, so a width of 9 leaves a partly filled tile at the
  // right edge.
  EXPECT_EQ(plain->width, 9u);
  EXPECT_EQ(interlaced->pixels, plain->pixels);
}

TEST_F(ImageCodecTest, DecoderFollowsTheExtensionInAnyCase) {
  // The copy has the same content under an upper-case extension, so only the handling of the name
  // can make this fail.
  fs::copy_file(fixture("rgb8.png"), fixture("upper.PNG"));
  auto upper = decode_image_file(fixture("upper.PNG"));
  ASSERT_TRUE(upper) << upper.error().root_text();
  EXPECT_EQ(upper->pixels, (std::vector<uint8_t>{1, 2, 3, 250, 251, 252}));

  fs::copy_file(fixture("grey.jpg"), fixture("grey.JPEG"));
  auto grey = decode_image_file(fixture("grey.JPEG"));
  ASSERT_TRUE(grey) << grey.error().root_text();
  ASSERT_EQ(grey->width, 16u);
  ASSERT_EQ(grey->height, 8u);
  for (size_t i = 0; i < grey->pixels.size(); i += 3) {
    // The level may drift a little through JPEG compression, but the three channels are copies of
    // one sample and must agree exactly.
    EXPECT_NEAR(grey->pixels[i], 77, 2);
    EXPECT_EQ(grey->pixels[i + 1], grey->pixels[i]);
    EXPECT_EQ(grey->pixels[i + 2], grey->pixels[i]);
  }
}

TEST_F(ImageCodecTest, CmykJpegBecomesRgb) {
  auto raster = decode_image_file(fixture("cmyk.jpg"));
  ASSERT_TRUE(raster) << raster.error().root_text();
  ASSERT_EQ(raster->width, 16u);
  // Both samples lie in row 2 of a picture 16 wide, at x = 2 and x = 12, which gives byte offsets
  // 102 and 132. The bounds leave room for compression loss.
  const uint8_t* red = &raster->pixels[(2 * 16 + 2) * 3];
  const uint8_t* black = &raster->pixels[(2 * 16 + 12) * 3];
  EXPECT_GT(red[0], 245);
  EXPECT_LT(red[1], 10);
  EXPECT_LT(red[2], 10);
  EXPECT_LT(black[0] + black[1] + black[2], 15);
}

// The stored picture is 64 x 32: red, blue over green, yellow. Decoding
// applies the orientation tag, so each file comes out as viewers show it;
// tags outside 1 to 8 and damaged Exif blocks leave the picture as stored.
TEST_F(ImageCodecTest, OrientationTagIsApplied) {
  enum Colour { kRed, kBlue, kGreen, kYellow };
  struct Case {
    const char* file;
    uint32_t width, height;
    std::array<Colour, 4> corners;  // top left, top right, bottom left, bottom right
  };
  // Each row follows from where the displayed corners are stored. For orientation 6 the top left
  // comes from the stored bottom left, green, and the top right from the stored top left, red.
  // Orientations 5 to 8 also swap the sides to 32 x 64.
  const Case cases[] = {
      {"oriented1.jpg", 64, 32, {kRed, kBlue, kGreen, kYellow}},
      {"oriented2.jpg", 64, 32, {kBlue, kRed, kYellow, kGreen}},
      {"oriented3.jpg", 64, 32, {kYellow, kGreen, kBlue, kRed}},
      {"oriented4.jpg", 64, 32, {kGreen, kYellow, kRed, kBlue}},
      {"oriented5.jpg", 32, 64, {kRed, kGreen, kBlue, kYellow}},
      {"oriented6.jpg", 32, 64, {kGreen, kRed, kYellow, kBlue}},
      {"oriented7.jpg", 32, 64, {kYellow, kBlue, kGreen, kRed}},
      {"oriented8.jpg", 32, 64, {kBlue, kYellow, kRed, kGreen}},
      {"oriented6_motorola.jpg", 32, 64, {kGreen, kRed, kYellow, kBlue}},
      {"oriented9.jpg", 64, 32, {kRed, kBlue, kGreen, kYellow}},
      {"oriented_damaged.jpg", 64, 32, {kRed, kBlue, kGreen, kYellow}},
  };
  // Yellow has to be tested before red, because both have a high red value. Blue is what remains
  // when neither red nor green is high.
  const auto colour_of = [](const uint8_t* p) {
    if (p[0] > 180 && p[1] > 180) return kYellow;
    if (p[0] > 180) return kRed;
    return p[1] > 180 ? kGreen : kBlue;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto raster = decode_image_file(fixture(c.file));
    ASSERT_TRUE(raster) << raster.error().root_text();
    ASSERT_EQ(raster->width, c.width);
    ASSERT_EQ(raster->height, c.height);
    // Samples four pixels in from the edges, clear of the borders between colours. For 64 x 32
    // that is x = 4 or 59 and y = 4 or 27.
    const uint32_t x[] = {4, c.width - 5, 4, c.width - 5}, y[] = {4, 4, c.height - 5, c.height - 5};
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(colour_of(&raster->pixels[(size_t{y[k]} * c.width + x[k]) * 3]), c.corners[k]) << "corner " << k;
    }
  }
}

TEST_F(ImageCodecTest, FailuresCarryTheSystemOrDecoderMessage) {
  // One BMP file under three other extensions shows that the message follows the name and not the
  // content.
  fs::copy_file(fixture("picture.bmp"), fixture("picture.TIFF"));
  fs::copy_file(fixture("picture.bmp"), fixture("picture.webp"));
  fs::copy_file(fixture("picture.bmp"), fixture("picture.gif"));
  struct Case {
    const char* file;
    const char* message;  // the root description, or a part of it
    bool exact;
  };
  const Case cases[] = {
      {"missing.png", "No such file or directory (os error 2)", true},
      {"jpeg_named.png", "", false},  // a JPEG is not sniffed: the PNG decoder rejects it
      {"png_named.jpg", "Not a JPEG file", false},
      {"truncated.png", "", false},
      {"huge_rgba16.png", "Memory limit exceeded", true},
      {"huge.jpg", "Memory limit exceeded", true},
      {"picture.bmp", "The image format Bmp is not supported", true},
      {"picture.TIFF", "The image format Tiff is not supported", true},
      {"picture.webp", "The image format WebP is not supported", true},
      {"picture.gif", "The image format could not be determined", true},
  };
  for (const Case& c : cases) {
    auto raster = decode_image_file(fixture(c.file));
    ASSERT_FALSE(raster) << c.file;
    const std::string& root = raster.error().root_text();
    EXPECT_FALSE(root.empty()) << c.file;
    if (c.exact) {
      EXPECT_EQ(root, c.message) << c.file;
    } else {
      // An empty expected text is found in any message, so for those cases only the check above,
      // that there is a message at all, has an effect.
      EXPECT_NE(root.find(c.message), std::string::npos) << c.file << ": " << root;
    }
  }
}

// Changes by 8 from pixel to pixel, smooth enough for JPEG to keep closely. Sides must not exceed
// 32, or the values wrap round at 256; the 24 x 16 raster used here reaches 184 and 120.
RgbRaster gradient(uint32_t w, uint32_t h) {
  RgbRaster r{w, h, {}};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) r.pixels.insert(r.pixels.end(), {uint8_t(x * 8), uint8_t(y * 8), 128});
  }
  return r;
}

TEST_F(ImageCodecTest, EncodersWriteWhatTheDecodersReadBack) {
  const RgbRaster raster = gradient(24, 16);
  auto png = encode_png(raster);
  ASSERT_TRUE(png);
  const fs::path png_path = dir_->write("round.png", *png);
  auto png_back = decode_image_file(png_path);
  ASSERT_TRUE(png_back);
  EXPECT_EQ(png_back->pixels, raster.pixels);  // lossless

  auto jpeg = encode_jpeg(raster, 75);
  ASSERT_TRUE(jpeg);
  auto jpeg_back = decode_image_file(dir_->write("round.jpg", *jpeg));
  ASSERT_TRUE(jpeg_back);
  ASSERT_EQ(jpeg_back->pixels.size(), raster.pixels.size());
  for (size_t i = 0; i < raster.pixels.size(); ++i) EXPECT_NEAR(jpeg_back->pixels[i], raster.pixels[i], 12) << i;

  // Quality 75 halves the standard luminance table (zig-zag order).
  const std::vector<int> standard = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                                     26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                                     56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                                     95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
  std::vector<int> halved;
  // libjpeg scales the table by 200 - 2 x 75 = 50 percent and rounds: 16 becomes 850 / 100 = 8,
  // and 11 becomes 600 / 100 = 6.
  for (int q : standard) halved.push_back((q * 50 + 50) / 100);
  EXPECT_EQ(testing::luminance_table(*jpeg), halved);
  // Each value packs the horizontal factor in the high half and the vertical in the low half, so
  // 0x22 is brightness at twice the colour resolution both ways.
  EXPECT_EQ(testing::jpeg_sampling_factors(*jpeg), (std::vector<int>{0x22, 0x11, 0x11})) << "4:2:0 by default";

  auto full = encode_jpeg(raster, 85, ChromaSampling::kFull);
  ASSERT_TRUE(full);
  EXPECT_EQ(testing::jpeg_sampling_factors(*full), (std::vector<int>{0x11, 0x11, 0x11}));
  auto full_back = decode_image_file(dir_->write("full.jpg", *full));
  ASSERT_TRUE(full_back);
  EXPECT_EQ(full_back->width, 24u);

  // Five bytes where 48 are needed fail the size check. The two empty rasters pass it, as 0 equals
  // 0, and are refused by libpng and libjpeg instead.
  EXPECT_FALSE(encode_png(RgbRaster{4, 4, std::vector<uint8_t>(5)}));
  EXPECT_FALSE(encode_png(RgbRaster{0, 0, {}}));
  EXPECT_FALSE(encode_jpeg(RgbRaster{0, 3, {}}, 75));
}

}  // namespace
}  // namespace nuvrel
