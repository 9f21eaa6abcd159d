#include "core/base/raster_resize.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/huge_pages.h"

namespace nuvrel {
namespace {

// The taps of every target pixel along one axis: source indices
// [first, first + count) with their normalised weights at `offset` in a
// shared weight list.
struct AxisTaps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<size_t> offset;
  std::vector<float> weights;
};

AxisTaps axis_taps(uint32_t source_size, uint32_t target_size) {
  AxisTaps taps;
  taps.first.resize(target_size);
  taps.count.resize(target_size);
  taps.offset.resize(target_size);
  const float ratio = static_cast<float>(source_size) / static_cast<float>(target_size);
  const float support = std::max(1.0f, ratio);
  const int64_t last = static_cast<int64_t>(source_size);
  for (uint32_t i = 0; i < target_size; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    const int64_t left = std::clamp(static_cast<int64_t>(std::floor(centre - support)), int64_t{0}, last - 1);
    const int64_t right = std::clamp(static_cast<int64_t>(std::ceil(centre + support)), left + 1, last);
    // The kernel is centred on the pixel's left edge in source coordinates.
    const float origin = centre - 0.5f;
    taps.first[i] = static_cast<uint32_t>(left);
    taps.count[i] = static_cast<uint32_t>(right - left);
    taps.offset[i] = taps.weights.size();
    float sum = 0.0f;
    for (int64_t j = left; j < right; ++j) {
      const float w = std::max(0.0f, 1.0f - std::fabs((static_cast<float>(j) - origin) / support));
      taps.weights.push_back(w);
      sum += w;
    }
    if (sum != 0.0f) {
      for (size_t k = taps.offset[i]; k < taps.weights.size(); ++k) taps.weights[k] /= sum;
    }
  }
  return taps;
}

// Rounds half away from zero like std::round, without the library call: for
// a value in 0..255 the difference from its integer part is exact.
uint8_t to_channel(float value) {
  const float v = std::clamp(value, 0.0f, 255.0f);
  const auto whole = static_cast<uint8_t>(v);
  return v - static_cast<float>(whole) >= 0.5f ? static_cast<uint8_t>(whole + 1) : whole;
}

}  // namespace

RgbRaster resize_triangle(const RgbRaster& source, uint32_t width, uint32_t height) {
  if (source.width == width && source.height == height) return source;
  RgbRaster out{width, height, {}};
  platform::resize_with_huge_pages(out.pixels, size_t{width} * height * 3);
  if (source.width == 0 || source.height == 0 || width == 0 || height == 0) return out;

  // Each target row is filtered vertically into a row of floats, which the
  // horizontal pass then turns into pixels: the arithmetic of two whole
  // passes without holding the intermediate picture.
  const size_t row_values = size_t{source.width} * 3;
  std::vector<float> row(row_values);
  const AxisTaps rows = axis_taps(source.height, height);
  const AxisTaps cols = axis_taps(source.width, width);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (uint32_t k = 0; k < rows.count[y]; ++k) {
      const float w = rows.weights[rows.offset[y] + k];
      const uint8_t* src = &source.pixels[(rows.first[y] + k) * row_values];
      for (size_t v = 0; v < row_values; ++v) row[v] += static_cast<float>(src[v]) * w;
    }
    uint8_t* dst = &out.pixels[size_t{y} * width * 3];
    for (uint32_t x = 0; x < width; ++x) {
      float r = 0.0f, g = 0.0f, b = 0.0f;
      const float* w = &cols.weights[cols.offset[x]];
      const float* p = row.data() + size_t{cols.first[x]} * 3;
      for (uint32_t k = 0; k < cols.count[x]; ++k, p += 3) {
        r += p[0] * w[k];
        g += p[1] * w[k];
        b += p[2] * w[k];
      }
      dst[x * 3 + 0] = to_channel(r);
      dst[x * 3 + 1] = to_channel(g);
      dst[x * 3 + 2] = to_channel(b);
    }
  }
  return out;
}

}  // namespace nuvrel
