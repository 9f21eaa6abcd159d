#include "core/base/raster_resize.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvrel {
namespace {

// A raster whose three channels hold the same value, one per pixel, rows
// from the top.
RgbRaster grey(uint32_t w, uint32_t h, const std::vector<uint8_t>& values) {
  RgbRaster r{w, h, {}};
  for (uint8_t v : values) r.pixels.insert(r.pixels.end(), {v, v, v});
  return r;
}

std::vector<uint8_t> red_channel(const RgbRaster& r) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < r.pixels.size(); i += 3) out.push_back(r.pixels[i]);
  return out;
}

TEST(ResizeTriangle, WeightsFollowTheTriangleOverTheWidenedSupport) {
  struct Case {
    const char* name;
    RgbRaster source;
    uint32_t w, h;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      // Halving: support 2, weights 3/7, 3/7, 1/7 about each centre:
      // (0*3 + 100*3 + 200) / 7 = 71.4 and (100 + 200*3 + 255*3) / 7 = 209.3.
      {"halving a row", grey(4, 1, {0, 100, 200, 255}), 2, 1, {71, 209}},
      {"halving a column", grey(1, 4, {0, 100, 200, 255}), 1, 2, {71, 209}},
      // Doubling: support 1, the edge pixels copy their neighbour, the inner
      // ones mix 3:1 (63.75 and 191.25).
      {"doubling a row", grey(2, 1, {0, 255}), 4, 1, {0, 64, 191, 255}},
      {"both axes at once", grey(2, 2, {0, 100, 50, 250}), 1, 1, {100}},
      {"a single pixel spread", grey(1, 1, {77}), 3, 2, {77, 77, 77, 77, 77, 77}},
  };
  for (const Case& c : cases) {
    const RgbRaster out = resize_triangle(c.source, c.w, c.h);
    EXPECT_EQ(out.width, c.w) << c.name;
    EXPECT_EQ(out.height, c.h) << c.name;
    EXPECT_EQ(red_channel(out), c.expected) << c.name;
    EXPECT_EQ(out.pixels.size(), size_t{c.w} * c.h * 3) << c.name;
  }
}

TEST(ResizeTriangle, ChannelsAreResampledApart) {
  const RgbRaster source{2, 1, {255, 0, 10, 0, 255, 30}};
  const RgbRaster out = resize_triangle(source, 1, 1);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{128, 128, 20}));  // 127.5 rounds away from zero
}

TEST(ResizeTriangle, SameSizeCopiesAndEmptySourceGivesBlack) {
  const RgbRaster source = grey(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(resize_triangle(source, 3, 2).pixels, source.pixels);
  const RgbRaster empty{0, 5, {}};
  const RgbRaster out = resize_triangle(empty, 4, 2);
  EXPECT_EQ(out.width, 4u);
  EXPECT_EQ(out.pixels, std::vector<uint8_t>(4 * 2 * 3, 0));
}

}  // namespace
}  // namespace nuvrel
