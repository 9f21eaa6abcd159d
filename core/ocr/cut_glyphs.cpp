#include "core/ocr/cut_glyphs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nuvrel::ocr {
namespace {

// The whole pixel at or before `value`; 0 for what lies before the raster.
int64_t column_at(float value) { return value > 0.0f ? static_cast<int64_t>(value) : 0; }

std::vector<std::string_view> characters_of(const OcrLine& line) {
  std::vector<std::string_view> out;
  out.reserve(line.chars.size());
  const std::string_view text = line.text;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const size_t start = std::min(line.chars[i].offset, text.size());
    const size_t end = i + 1 < line.chars.size() ? std::min(line.chars[i + 1].offset, text.size()) : text.size();
    out.push_back(text.substr(start, end > start ? end - start : 0));
  }
  return out;
}

bool other_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return a.size() == 1 && b.size() == 1 && a != b && lower(a[0]) == lower(b[0]);
}

}  // namespace

WidenedBox widen_over_cut_glyphs(const RgbRaster& raster, const TextBox& box) {
  WidenedBox out{box};
  if (!(box.x1 > box.x0) || !(box.y1 > box.y0) || raster.width == 0) return out;
  const auto width = static_cast<int64_t>(raster.width);
  // The columns the box's crop holds, [first, end), as the crop takes them.
  const int64_t first = column_at(box.x0);
  const int64_t end = std::min(width, first + column_at(box.x1 - box.x0));
  if (first >= end) return out;
  const auto reach = static_cast<int64_t>(std::ceil(box.y1 - box.y0));
  TextBox around = box;
  around.x0 = static_cast<float>(std::max<int64_t>(0, first - reach));
  around.x1 = static_cast<float>(std::min(width, end + reach));
  const InkColumns ink = ink_columns(raster, around);
  if (ink.mask.empty()) return out;  // no ink told from paper
  const auto left = static_cast<int64_t>(ink.left);
  const auto columns = static_cast<int64_t>(ink.ink.size());
  auto inked = [&](int64_t x) { return x - left >= 0 && x - left < columns && ink.ink[static_cast<size_t>(x - left)]; };

  if (inked(end - 1) && inked(end)) {
    int64_t x = end;
    while (inked(x)) ++x;
    if (x - left < columns) {  // paper within reach
      out.box.x1 = static_cast<float>(x + 1);
      out.right = true;
    }
  }
  if (inked(first) && inked(first - 1)) {
    int64_t x = first - 1;
    while (inked(x)) --x;
    if (x >= left) {
      out.box.x0 = static_cast<float>(x);
      out.left = true;
    }
  }
  // Whole columns at both ends, so that the crop holds exactly these.
  if (out.left != out.right) {
    if (!out.left) out.box.x0 = static_cast<float>(first);
    if (!out.right) out.box.x1 = static_cast<float>(end);
  }
  return out;
}

bool reads_only_cut_glyphs_anew(const OcrLine& read, const OcrLine& wider, bool left, bool right) {
  const std::vector<std::string_view> before = characters_of(read);
  const std::vector<std::string_view> after = characters_of(wider);
  const size_t cut_left = left ? 1 : 0;
  const size_t cut_right = right ? 1 : 0;
  const size_t n = before.size();
  const size_t m = after.size();
  // A crop holding more of the line reads no fewer characters.
  if (n < cut_left + cut_right + 1 || m < n || m > n + cut_left + cut_right || before == after) return false;
  const std::span<const std::string_view> kept(before.data() + cut_left, n - cut_left - cut_right);
  for (size_t k = cut_left; k <= 2 * cut_left && k + kept.size() <= m; ++k) {
    const size_t tail = m - k - kept.size();
    if (tail < cut_right || tail > 2 * cut_right ||
        !std::equal(kept.begin(), kept.end(), after.begin() + static_cast<std::ptrdiff_t>(k))) {
      continue;
    }
    // A glyph seen whole is no taller than it was cut: a letter read in
    // the other case is the recognizer's whim, not the cut glyph's reading.
    return !(left && k == 1 && other_case(before.front(), after.front())) &&
           !(right && tail == 1 && other_case(before.back(), after.back()));
  }
  return false;
}

}  // namespace nuvrel::ocr
