#include "core/copy/rgb_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

namespace nuvrel {
namespace {

// A picture whose fourth bytes are noise, so that any of them leaking into
// the samples shows.
RgbxRaster picture(uint32_t width, uint32_t height, bool noisy) {
  RgbxRaster p;
  p.width = width;
  p.height = height;
  p.capacity = size_t{width} * height * 4;
  p.pixels.reset(new uint8_t[p.capacity]);
  std::mt19937 random(width * 31 + height);
  for (size_t i = 0; i < p.capacity; ++i) {
    const bool fourth = i % 4 == 3;
    p.pixels[i] = fourth || noisy ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((i / 4 % 97 < 5) ? 0 : 255);
  }
  return p;
}

std::string rgb_of(const RgbxRaster& p) {
  std::string rgb;
  for (size_t i = 0; i < size_t{p.width} * p.height; ++i) rgb.append(reinterpret_cast<const char*>(&p.pixels[4 * i]), 3);
  return rgb;
}

std::string compressed_whole(const std::string& rgb) {
  uLongf size = compressBound(rgb.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rgb.data()), rgb.size()),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(DeflateRgbSamples, GivesTheBytesOfCompressingTheWholePictureAtOnce) {
  // Fed in bands of rows, the stream must still be the one zlib's compress()
  // makes of all the samples: the copy's size and bytes stay as they were.
  struct Case {
    const char* name;
    uint32_t width, height;
    bool noisy;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, false},
      {"a page of text", 1700, 220, false},
      {"rows longer than a band", 40000, 3, false},
      {"band rows not dividing the height", 1000, 77, false},
      {"noise, larger compressed than expected", 600, 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbxRaster p = picture(c.width, c.height, c.noisy);
    auto deflated = deflate_rgb_samples(p);
    ASSERT_TRUE(deflated) << deflated.error();
    const std::string rgb = rgb_of(p);
    EXPECT_TRUE(*deflated == compressed_whole(rgb));

    std::string back(rgb.size(), '\0');
    uLongf size = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                         reinterpret_cast<const Bytef*>(deflated->data()), deflated->size()),
              Z_OK);
    EXPECT_EQ(size, rgb.size());
    EXPECT_TRUE(back == rgb);
  }
}

}  // namespace
}  // namespace nuvrel
