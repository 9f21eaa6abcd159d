#include "core/ocr/ocr_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "core/base/raster_resize.h"
#include "core/ocr/ascii_forms.h"
#include "core/ocr/cut_glyphs.h"
#include "core/ocr/crowded_lines.h"
#include "core/ocr/ink_runs.h"
#include "core/ocr/left_out_marks.h"
#include "core/ocr/letter_case.h"
#include "core/ocr/ocr_stages.h"
#include "core/ocr/one_or_letter.h"
#include "core/ocr/other_lines_ink.h"
#include "core/ocr/path_characters.h"
#include "core/ocr/skipped_glyphs.h"
#include "core/ocr/unread_glyphs.h"
#include "core/ocr/zero_or_o.h"
#include "platform/cpu_count.h"
#include "platform/huge_pages.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace ocr {
namespace {

constexpr float kMaxDetectorSide = 2400.0f;
// The most rounding to a multiple of 32 may take off a side of the
// detector's picture, as a share of it: a few hundredths of a page.
constexpr float kMostDetectorShrink = 1.0f / 8.0f;
constexpr float kTextThreshold = 0.3f;
constexpr size_t kMinRegionPixels = 12;
constexpr float kMinRegionMean = 0.5f;
constexpr float kBoxExpansion = 1.6f;
constexpr uint32_t kMinCropSide = 4;
constexpr uint32_t kMinRecognitionWidth = 16;
constexpr uint32_t kMaxRecognitionWidth = 4000;
constexpr float kCharExtentSteps = 1.5f;
constexpr float kSameLineFactor = 0.6f;
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
constexpr std::string_view kInputName = "x";
// Shades of paper and print closer than this (of 255) are not told apart.
constexpr int kMinInkContrast = 40;

// Drops the fraction; negative values and NaN give 0, values beyond the
// range the largest value.
uint32_t truncate(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

Result<const std::vector<float>*> float_values(const Tensor& tensor, const char* what, size_t rank) {
  if (tensor.type != TensorType::kFloat) return fail("{} output is not 32-bit floats", what);
  if (tensor.shape.size() < rank) {
    return fail("{} output has {} dimensions, expected {}", what, tensor.shape.size(), rank);
  }
  for (int64_t d : tensor.shape) {
    if (d < 0) return fail("{} output has a negative dimension", what);
  }
  return &tensor.floats;
}

Tensor planar_input(const RgbRaster& raster, const float* mean, const float* scale) {
  Tensor t{std::string(kInputName), TensorType::kFloat, {1, 3, raster.height, raster.width}, {}, {}, {}};
  const size_t plane = size_t{raster.width} * raster.height;
  platform::resize_with_huge_pages(t.floats, plane * 3);
  // A channel holds one of 256 values, so each plane's arithmetic is done
  // once per value and looked up per pixel: the same floats, a page's
  // millions of divisions saved.
  for (size_t c = 0; c < 3; ++c) {
    float table[256];
    for (int v = 0; v < 256; ++v) table[v] = (static_cast<float>(v) / 255.0f - mean[c]) / scale[c];
    float* out = &t.floats[c * plane];
    const uint8_t* in = raster.pixels.data() + c;
    for (size_t i = 0; i < plane; ++i) out[i] = table[in[i * 3]];
  }
  return t;
}

}  // namespace

DetectorFrame detector_frame(uint32_t width, uint32_t height) {
  const uint32_t longer = std::max(width, height);
  const float scale = static_cast<float>(longer) <= kMaxDetectorSide ? 1.0f : kMaxDetectorSide / static_cast<float>(longer);
  // A side's drawn and input lengths.
  auto side = [scale](uint32_t v) -> std::pair<uint32_t, uint32_t> {
    const uint32_t scaled = truncate(static_cast<float>(v) * scale);
    if (scaled < 33) return {32, 32};
    const uint32_t down = scaled / 32 * 32;
    if (static_cast<float>(scaled - down) <= kMostDetectorShrink * static_cast<float>(scaled)) return {down, down};
    return {scaled, down + 32};  // at most 2400, itself a multiple of 32
  };
  const auto [drawn_width, input_width] = side(width);
  const auto [drawn_height, input_height] = side(height);
  return DetectorFrame{Size{drawn_width, drawn_height}, Size{input_width, input_height}};
}

Tensor drawn_part(Tensor map, const DetectorFrame& frame) {
  if (frame.drawn == frame.input || map.shape.size() != 4 || map.shape[2] <= 0 || map.shape[3] <= 0) return map;
  const auto rows = static_cast<size_t>(map.shape[2]);
  const auto columns = static_cast<size_t>(map.shape[3]);
  if (rows > map.floats.size() / columns) return map;  // find_text_boxes refuses it
  // The map may be of another resolution than the input: its share.
  auto kept = [](size_t map_side, uint32_t drawn, uint32_t input) {
    return std::max<size_t>(1, map_side * drawn / input);
  };
  const size_t kept_rows = kept(rows, frame.drawn.height, frame.input.height);
  const size_t kept_columns = kept(columns, frame.drawn.width, frame.input.width);
  std::vector<float> part(kept_rows * kept_columns);
  for (size_t y = 0; y < kept_rows; ++y) {
    std::copy_n(map.floats.begin() + static_cast<std::ptrdiff_t>(y * columns), kept_columns,
                part.begin() + static_cast<std::ptrdiff_t>(y * kept_columns));
  }
  map.floats = std::move(part);
  map.shape[2] = static_cast<int64_t>(kept_rows);
  map.shape[3] = static_cast<int64_t>(kept_columns);
  return map;
}

Tensor detector_input(const RgbRaster& resized) { return planar_input(resized, kMean, kStd); }

Tensor recognizer_input(const RgbRaster& resized) {
  // (v / 255 - 0.5) * 2 is (v / 255 - 0.5) / 0.5.
  constexpr float kHalf[3] = {0.5f, 0.5f, 0.5f};
  return planar_input(resized, kHalf, kHalf);
}

Result<std::vector<TextBox>> find_text_boxes(const Tensor& map, uint32_t width, uint32_t height) {
  auto values = float_values(map, "text detection", 4);
  if (!values) return std::unexpected(std::move(values.error()));
  const size_t map_h = static_cast<size_t>(map.shape[2]);
  const size_t map_w = static_cast<size_t>(map.shape[3]);
  const std::vector<float>& prob = **values;
  if (map_w == 0 || map_h == 0) return std::vector<TextBox>{};
  if (map_h > prob.size() / map_w) return fail("text detection output holds fewer values than its shape");

  const size_t n = map_w * map_h;
  std::vector<uint8_t> marked(n);
  for (size_t i = 0; i < n; ++i) marked[i] = prob[i] > kTextThreshold ? 1 : 0;
  std::vector<uint8_t> taken(n, 0);
  std::vector<size_t> stack;
  std::vector<TextBox> boxes;
  const float sx = static_cast<float>(width) / static_cast<float>(map_w);
  const float sy = static_cast<float>(height) / static_cast<float>(map_h);

  for (size_t start = 0; start < n; ++start) {
    if (!marked[start] || taken[start]) continue;
    size_t count = 0;
    float sum = 0.0f;
    size_t min_x = map_w, max_x = 0, min_y = map_h, max_y = 0;
    taken[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      const size_t x = i % map_w, y = i / map_w;
      ++count;
      sum += prob[i];
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
      auto visit = [&](size_t j) {
        if (marked[j] && !taken[j]) {
          taken[j] = 1;
          stack.push_back(j);
        }
      };
      if (x > 0) visit(i - 1);
      if (x + 1 < map_w) visit(i + 1);
      if (y > 0) visit(i - map_w);
      if (y + 1 < map_h) visit(i + map_w);
    }
    if (count < kMinRegionPixels || !(sum / static_cast<float>(count) > kMinRegionMean)) continue;

    const float bw = static_cast<float>(max_x - min_x + 1);
    const float bh = static_cast<float>(max_y - min_y + 1);
    const float d = kBoxExpansion * bw * bh / (2.0f * (bw + bh));
    TextBox box;
    box.x0 = std::max(0.0f, (static_cast<float>(min_x) - d) * sx);
    box.y0 = std::max(0.0f, (static_cast<float>(min_y) - d) * sy);
    box.x1 = std::min(static_cast<float>(width), (static_cast<float>(max_x) + 1.0f + d) * sx);
    box.y1 = std::min(static_cast<float>(height), (static_cast<float>(max_y) + 1.0f + d) * sy);
    boxes.push_back(box);
  }
  return boxes;
}

TextBox crop_area(const TextBox& box, uint32_t height, CropMargin margin) {
  const float grow = std::max(0.0f, margin.fraction * (box.y1 - box.y0) - margin.less);
  return TextBox{box.x0, std::max(0.0f, box.y0 - grow), box.x1, std::min(static_cast<float>(height), box.y1 + grow)};
}

TextBox fit_crop_to_ink(const TextBox& area, const TextBox& box, const InkColumns& ink, uint32_t height,
                        InkCrop rule) {
  if (ink.top.empty()) return area;
  uint32_t top = std::numeric_limits<uint32_t>::max();
  uint32_t bottom = 0;
  for (size_t x = 0; x < ink.ink.size(); ++x) {
    if (!ink.ink[x]) continue;
    top = std::min(top, ink.top[x]);
    bottom = std::max(bottom, ink.bottom[x]);
  }
  if (top > bottom) return area;
  // The rows of InkColumns count from the box's first whole row.
  const float first = static_cast<float>(truncate(box.y0));
  const float ink_top = first + static_cast<float>(top);
  const float ink_height = static_cast<float>(bottom - top + 1);
  if (!(area.y1 - area.y0 > rule.most * ink_height)) return area;
  const float middle = ink_top + ink_height / 2;
  const float half = rule.height * ink_height / 2;
  return TextBox{area.x0, std::max(0.0f, middle - half), area.x1, std::min(static_cast<float>(height), middle + half)};
}

std::optional<RgbRaster> crop_box(const RgbRaster& raster, const TextBox& box) {
  const uint32_t left = truncate(box.x0);
  const uint32_t top = truncate(box.y0);
  if (left >= raster.width || top >= raster.height) return std::nullopt;
  const uint32_t w = std::min(raster.width - left, truncate(box.x1 - box.x0));
  const uint32_t h = std::min(raster.height - top, truncate(box.y1 - box.y0));
  if (w < kMinCropSide || h < kMinCropSide) return std::nullopt;
  RgbRaster crop{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = &raster.pixels[(size_t{top + y} * raster.width + left) * 3];
    std::copy(src, src + size_t{w} * 3, &crop.pixels[size_t{y} * w * 3]);
  }
  return crop;
}

uint32_t recognition_width(uint32_t crop_width, uint32_t crop_height, float stretch) {
  const uint32_t w = truncate(static_cast<float>(crop_width) * static_cast<float>(kRecognitionHeight) * stretch /
                              static_cast<float>(crop_height));
  return std::clamp(w, kMinRecognitionWidth, kMaxRecognitionWidth);
}

namespace {

// InkColumns::body of a mask `w` columns wide and `h` rows high.
std::vector<uint8_t> body_columns(const std::vector<uint8_t>& mask, uint32_t w, uint32_t h) {
  std::vector<uint32_t> per_row(h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) per_row[y] += mask[size_t{y} * w + x];
  }
  const uint32_t fullest = h == 0 ? 0 : *std::ranges::max_element(per_row);
  std::vector<uint8_t> body(w, 0);
  if (fullest == 0) return body;
  uint32_t baseline = h - 1;
  while (2 * per_row[baseline] < fullest) --baseline;
  for (uint32_t y = 0; y <= baseline; ++y) {
    for (uint32_t x = 0; x < w; ++x) body[x] |= mask[size_t{y} * w + x];
  }
  return body;
}

}  // namespace

InkColumns ink_columns(const RgbRaster& raster, const TextBox& box) {
  InkColumns out;
  out.left = truncate(box.x0);
  const uint32_t top = truncate(box.y0);
  const uint32_t right = std::min(raster.width, truncate(std::ceil(box.x1)));
  const uint32_t bottom = std::min(raster.height, truncate(std::ceil(box.y1)));
  if (out.left >= right || top >= bottom || raster.pixels.size() < size_t{raster.width} * raster.height * 3) return out;
  const uint32_t w = right - out.left;
  const uint32_t h = bottom - top;
  std::vector<uint8_t> grey(size_t{w} * h);
  std::array<uint32_t, 256> histogram{};
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* p = &raster.pixels[(size_t{top + y} * raster.width + out.left) * 3];
    for (uint32_t x = 0; x < w; ++x, p += 3) {
      const uint8_t v = static_cast<uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
      grey[size_t{y} * w + x] = v;
      ++histogram[v];
    }
  }
  // A line's box is mostly paper, so its middle shade is the paper's; the
  // ink is the far end of the shades, away from the paper on whichever
  // side it lies (dark print, or light print on a dark ground).
  const size_t count = grey.size();
  auto shade_at = [&](size_t rank) {
    size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += histogram[static_cast<size_t>(v)];
      if (seen > rank) return v;
    }
    return 255;
  };
  const int paper = shade_at(count / 2);
  const int darkest = shade_at(count / 50);
  const int lightest = shade_at(count - 1 - count / 50);
  const bool dark_ink = paper - darkest >= lightest - paper;
  const int contrast = dark_ink ? paper - darkest : lightest - paper;
  out.ink.assign(w, 1);
  if (contrast < kMinInkContrast) return out;
  const int threshold = dark_ink ? paper - contrast / 2 : paper + contrast / 2;
  out.mask.resize(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    out.mask[i] = (dark_ink ? grey[i] < threshold : grey[i] > threshold) ? 1 : 0;
  }
  clear_other_lines_ink(out.mask, w, h);
  auto is_ink = [&](uint32_t x, uint32_t y) { return out.mask[size_t{y} * w + x] != 0; };
  out.body = body_columns(out.mask, w, h);
  out.top.assign(w, 0);
  out.bottom.assign(w, 0);
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t y = 0;
    while (y < h && !is_ink(x, y)) ++y;
    out.ink[x] = y < h ? 1 : 0;
    if (y == h) continue;
    out.top[x] = y;
    uint32_t last = h - 1;
    while (!is_ink(x, last)) --last;
    out.bottom[x] = last;
  }
  std::vector<uint32_t> runs;
  uint32_t run = 0;
  bool inked = false;
  for (uint8_t column : out.ink) {
    if (column) {
      if (inked && run > 0) runs.push_back(run);
      inked = true;
      run = 0;
    } else {
      ++run;
    }
  }
  if (!runs.empty()) {
    std::sort(runs.begin(), runs.end());
    const size_t half = runs.size() / 2;
    out.letter_gap = runs.size() % 2 == 1 ? static_cast<float>(runs[half])
                                          : static_cast<float>(runs[half - 1] + runs[half]) / 2.0f;
  }
  return out;
}

namespace {

// The widest run of columns without ink in `columns` (one per column of
// `ink`) between raster x positions `from` and `to`; columns outside the
// box count as ink.
uint32_t widest_gap(const InkColumns& ink, const std::vector<uint8_t>& columns, float from, float to) {
  const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(from)) - ink.left);
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(columns.size()), static_cast<int64_t>(std::ceil(to)) - ink.left);
  uint32_t run = 0, widest = 0;
  for (int64_t c = first; c < last; ++c) {
    run = columns[static_cast<size_t>(c)] ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

uint32_t widest_gap(const InkColumns& ink, float from, float to) { return widest_gap(ink, ink.ink, from, to); }

}  // namespace

namespace {

// The ink gaps of the spaces the recognizer read between two glyphs, none
// of them beside "@" or after ".".
std::vector<uint32_t> read_space_gaps(const GreedyPath& path) {
  std::vector<uint32_t> gaps;
  for (size_t i = 1; i + 1 < path.chars.size(); ++i) {
    const PathChar& c = path.chars[i];
    const std::string_view before = path.chars[i - 1].text, after = path.chars[i + 1].text;
    if (c.text == " " && c.ink_gap && joins_words(before, after) && before != ".") gaps.push_back(*c.ink_gap);
  }
  return gaps;
}

// The lower middle of at least two gaps; 0 for fewer.
float middle_gap(std::vector<uint32_t> gaps) {
  if (gaps.size() < 2) return 0;
  std::ranges::sort(gaps);
  return static_cast<float>(gaps[(gaps.size() - 1) / 2]);
}

// GreedyPath::word_gap of `path`.
float own_word_gap(const GreedyPath& path) { return middle_gap(read_space_gaps(path)); }

}  // namespace

Result<GreedyPath> greedy_path(const Tensor& scores, const std::vector<std::string>& charset, const TextBox& box,
                               const InkColumns* ink) {
  auto values = float_values(scores, "text recognition", 3);
  if (!values) return std::unexpected(std::move(values.error()));
  const size_t steps = static_cast<size_t>(scores.shape[1]);
  const size_t classes = static_cast<size_t>(scores.shape[2]);
  const std::vector<float>& s = **values;
  if (classes != 0 && steps > s.size() / classes) return fail("text recognition output holds fewer values than its shape");

  GreedyPath path;
  path.steps = steps;
  if (ink != nullptr) path.letter_gap = ink->letter_gap;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(steps);
  auto centre = [&](size_t t) { return box.x0 + (static_cast<float>(t) + 0.5f) * step; };
  auto space_score = [&](size_t t) { return s[t * classes + classes - 1]; };
  // The step of the last character added when it was not a space.
  constexpr size_t kNoGlyph = std::numeric_limits<size_t>::max();
  size_t after_glyph = kNoGlyph;
  // The step of the last glyph, and the index of a space read after it.
  size_t last_glyph = kNoGlyph;
  size_t space_after = kNoGlyph;
  size_t previous = 0;
  for (size_t t = 0; t < steps; ++t) {
    size_t k = 0;
    size_t next = 0;  // the class scored second
    float best = std::numeric_limits<float>::lowest();
    float second = best;
    for (size_t c = 0; c < classes; ++c) {
      const float v = s[t * classes + c];
      if (v > best) {
        second = best;
        next = k;
        best = v;
        k = c;
      } else if (v > second) {
        second = v;
        next = c;
      }
    }
    if (k != 0 && k != previous) {
      std::optional<std::string_view> character;
      if (k == classes - 1) {
        character = " ";
      } else if (k - 1 < charset.size() && !charset[k - 1].empty()) {
        character = ascii_form(charset[k - 1]);
      }
      if (character == " ") {
        after_glyph = kNoGlyph;
        if (space_after == kNoGlyph) space_after = path.chars.size();
      } else if (character) {
        if (ink != nullptr && space_after != kNoGlyph && last_glyph != kNoGlyph) {
          path.chars[space_after].ink_gap = widest_gap(*ink, centre(last_glyph) - step, centre(t) + step);
        }
        space_after = kNoGlyph;
        last_glyph = t;
        if (ink != nullptr && after_glyph != kNoGlyph && t > after_glyph + 1) {
          size_t peak = after_glyph + 1;
          for (size_t u = peak + 1; u < t; ++u) {
            if (space_score(u) > space_score(peak)) peak = u;
          }
          const float from = centre(after_glyph) - step, to = centre(t) + step;
          GapCandidate& gap = path.gaps.emplace_back(GapCandidate{path.chars.size(), peak, space_score(peak),
                                                                  widest_gap(*ink, from, to), std::nullopt});
          if (!ink->body.empty()) gap.body_gap = widest_gap(*ink, ink->body, from, to);
        } else if (ink != nullptr && after_glyph != kNoGlyph) {
          // Read in neighbouring steps, with no step between for a space to
          // score in ("Tel:(444)" in Liberation Sans at 21 pixels, 300
          // dpi): only the gap between the two characters' runs of ink can
          // show a word gap there.
          path.gaps.push_back(GapCandidate{path.chars.size(), t, 0.0f, 0, std::nullopt});
        }
        after_glyph = t;
      }
      if (character) {
        std::string_view runner_up;
        if (next != 0 && next != classes - 1 && next - 1 < charset.size()) runner_up = ascii_form(charset[next - 1]);
        path.chars.push_back(PathChar{t, *character, std::nullopt, runner_up});
      }
    }
    previous = k;
  }
  if (ink != nullptr) {
    read_case_by_height(path, box, *ink);
    put_back_left_out_marks(path, box, *ink);
    measure_run_gaps(path, box, *ink);
  }
  path.word_gap = own_word_gap(path);
  return path;
}

float word_gap_width(float box_height, float letter_gap, WordGapRule rule) {
  float by_letters = rule.letter_gaps * letter_gap;
  if (rule.enough_fraction > 0) by_letters = std::min(by_letters, rule.enough_fraction * box_height);
  return std::max(rule.gap_fraction * box_height, by_letters);
}

namespace {

bool narrow_between_bearings(std::string_view c) { return c == "." || c == "-" || c == "1"; }

}  // namespace

bool puts_space(const GapCandidate& gap, std::string_view before, std::string_view after, float box_height,
                float letter_gap, WordGapRule rule, bool in_host, float word_gap, bool after_sign) {
  const auto ink_gap = static_cast<float>(gap.ink_gap);
  const float word_width = word_gap_width(box_height, letter_gap, rule);
  // A number's plus sign binds to the figure after it ("+1 (227)"), and a
  // serif italic face sets the two as far apart as its word gaps.
  if (after_sign && is_digit(after)) return false;
  // Where the recognizer is sure of the space, the first way measures the
  // gap above the baseline: a slanted face's descenders and hooks reach
  // under the glyph before ("GB50 JZTA" in Noto Sans Italic at 29 pixels,
  // 300 dpi: the J's hook under the 0 leaves 4 columns, the space scored
  // 0.47).
  const bool sure = rule.sure_score > 0 && gap.space_score >= rule.sure_score;
  const float first_gap = sure ? static_cast<float>(std::max(gap.ink_gap, gap.body_gap)) : ink_gap;
  if (gap.space_score >= rule.space_score && first_gap >= word_width) return true;
  if (in_host) return false;
  // The fourth way: the gap between the two characters' own runs of ink.
  auto runs_apart = [&](float share) {
    if (share <= 0 || !gap.run_gap || word_gap <= 0 || after == ":") return false;
    const auto run_gap = static_cast<float>(*gap.run_gap);
    return run_gap >= share * word_gap && run_gap >= word_width;
  };
  if (narrow_between_bearings(before) || narrow_between_bearings(after)) {
    const bool beside_stop_or_hyphen = before == "." || before == "-" || after == "." || after == "-";
    // Between two ones both glyphs' bearings lie in the gap, and a sans
    // face's ones stand inside a number as far apart as its word gaps.
    const bool between_ones = before == "1" && after == "1";
    if (between_ones && gap.space_score < rule.own_gap_score) return false;
    return !beside_stop_or_hyphen && runs_apart(rule.one_run_gap_share);
  }
  const float sure_width = std::max(rule.gap_fraction * box_height, rule.sure_letter_gaps * letter_gap);
  if (rule.sure_score > 0 && gap.space_score >= rule.sure_score && ink_gap >= sure_width) return true;
  if (runs_apart(rule.run_gap_share)) return true;
  // The fifth way: a sure space in a gap a slanted face narrows.
  if (rule.word_gap_score > 0 && word_gap > 0 && gap.space_score >= rule.word_gap_score &&
      ink_gap >= rule.word_gap_share * word_gap && ink_gap >= rule.sure_letter_gaps * letter_gap) {
    return true;
  }
  if (rule.own_gap_score <= 0 || word_gap <= 0 || ink_gap < word_gap) return false;
  if (gap.space_score >= rule.own_gap_score && ink_gap >= word_width) return true;
  // The line's own word gaps vouch for a gap the letter spacing calls too
  // narrow where the recognizer scores the space as the first way asks.
  return gap.space_score >= rule.space_score && ink_gap >= sure_width;
}

bool joins_words(std::string_view before, std::string_view after) {
  return before != "@" && after != "@" && after != ".";
}

namespace {

// A gap after a full stop narrower than the line's own word gaps make a
// word gap: a space there, read or put back, would split "nadia.silva".
bool narrow_after_stop(std::string_view before, float ink_gap, float word_gap, WordGapRule rule) {
  return before == "." && ink_gap < rule.own_gap_share * word_gap;
}

bool keeps_first_read_space(const GapCandidate& gap, float box_height, const GreedyPath& path, WordGapRule rule) {
  if (!gap.spaced_in_first_read) return false;
  const float least = path.word_gap > 0 ? rule.own_gap_share * path.word_gap
                                        : word_gap_width(box_height, path.letter_gap, rule);
  return static_cast<float>(gap.ink_gap) >= least;
}

// The line's own word gaps where the recognizer read too few spaces to
// show them (GreedyPath::word_gap is 0): those of the spaces it read and of
// the gaps the first way alone puts a space back in, at least two in all.
// Lines read with one space or none are common, and without their word
// gaps the third and fourth ways cannot judge a gap whose space scored a
// little under the first way's score ("74155214" in Liberation Sans Italic
// at 22 pixels, 300 dpi: 8 columns, the widest of its line, whose word
// gaps put back measure 6 and 7, the space scored 0.035).
float word_gap_put_back(const GreedyPath& path, float box_height, WordGapRule rule) {
  const float word_width = word_gap_width(box_height, path.letter_gap, rule);
  std::vector<uint32_t> gaps = read_space_gaps(path);
  for (const GapCandidate& gap : path.gaps) {
    if (gap.before == 0 || gap.before >= path.chars.size()) continue;
    const std::string_view before = path.chars[gap.before - 1].text, after = path.chars[gap.before].text;
    if (gap.space_score >= rule.space_score && static_cast<float>(gap.ink_gap) >= word_width &&
        joins_words(before, after) && before != ".") {
      gaps.push_back(gap.ink_gap);
    }
  }
  return middle_gap(std::move(gaps));
}

// Whether character `i` of `path` is a plus sign that follows no figure,
// across a space read or none: a number's sign ("Tel: +1"), not a sum's
// ("5 + 3").
bool number_sign(const GreedyPath& path, size_t i) {
  if (path.chars[i].text != "+") return false;
  if (i > 0 && path.chars[i - 1].text == " ") --i;
  return i == 0 || !is_digit(path.chars[i - 1].text);
}

// The sixth way (WordGapRule): marks in `spaced` the group gaps of each
// number read with no space, outside a host name.
void put_back_group_gaps(const GreedyPath& path, WordGapRule rule, float word_gap, const std::vector<uint8_t>& in_host,
                         std::vector<uint8_t>& spaced) {
  if (rule.group_gap_times <= 0 || word_gap <= 0) return;
  const size_t n = path.chars.size();
  std::vector<const GapCandidate*> gap_before(n, nullptr);
  for (const GapCandidate& gap : path.gaps) {
    if (gap.before < n) gap_before[gap.before] = &gap;
  }
  auto figure = [&](size_t i) { return is_digit(path.chars[i].text) && !in_host[i]; };
  for (size_t first = 0; first < n;) {
    if (!figure(first)) {
      ++first;
      continue;
    }
    size_t end = first + 1;
    while (end < n && figure(end) && !spaced[end]) ++end;
    // The gaps between the runs of two figures, neither a one.
    std::vector<const GapCandidate*> measured;
    for (size_t i = first + 1; i < end; ++i) {
      const GapCandidate* gap = gap_before[i];
      if (gap != nullptr && gap->run_gap && path.chars[i - 1].text != "1" && path.chars[i].text != "1") {
        measured.push_back(gap);
      }
    }
    first = end;
    // The gaps too narrow to part groups set the number's spacing: their
    // middle, a figure's bearings varying with its shape (the foot of a 7
    // leaves more paper beside it than a 5's).
    auto wide = [&](const GapCandidate* gap) {
      const auto width = static_cast<float>(*gap->run_gap);
      return width >= rule.word_gap_share * word_gap && width >= rule.sure_letter_gaps * path.letter_gap;
    };
    std::vector<uint32_t> narrow;
    for (const GapCandidate* gap : measured) {
      if (!wide(gap)) narrow.push_back(*gap->run_gap);
    }
    if (narrow.size() < kLeastFigureGaps) continue;
    const float spacing = std::max(1.0f, middle_gap(std::move(narrow)));
    for (const GapCandidate* gap : measured) {
      if (wide(gap) && static_cast<float>(*gap->run_gap) >= rule.group_gap_times * spacing &&
          gap->space_score >= rule.own_gap_score) {
        spaced[gap->before] = 1;
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> spaces_put_back(const GreedyPath& path, const TextBox& box, WordGapRule rule) {
  std::vector<uint8_t> spaced(path.chars.size(), 0);
  // Whether character i stands after an "@" with no space read between.
  std::vector<uint8_t> in_host(path.chars.size(), 0);
  for (size_t i = 1; i < path.chars.size(); ++i) {
    const std::string_view c = path.chars[i - 1].text;
    in_host[i] = c == "@" || (in_host[i - 1] && c != " ");
  }
  const float height = box.y1 - box.y0;
  const float word_gap = path.word_gap > 0 ? path.word_gap : word_gap_put_back(path, height, rule);
  for (const GapCandidate& gap : path.gaps) {
    if (gap.before == 0 || gap.before >= path.chars.size()) continue;
    const std::string_view before = path.chars[gap.before - 1].text, after = path.chars[gap.before].text;
    const bool put_back =
        puts_space(gap, before, after, height, path.letter_gap, rule, in_host[gap.before], word_gap,
                   number_sign(path, gap.before - 1)) ||
        keeps_first_read_space(gap, height, path, rule);
    spaced[gap.before] =
        put_back && joins_words(before, after) && !narrow_after_stop(before, gap.ink_gap, path.word_gap, rule);
    // A space put back ends the host name.
    if (spaced[gap.before]) {
      for (size_t i = gap.before; i < path.chars.size() && in_host[i]; ++i) in_host[i] = 0;
    }
  }
  put_back_group_gaps(path, rule, word_gap, in_host, spaced);
  return spaced;
}

std::optional<OcrLine> line_from_path(const GreedyPath& path, const TextBox& box, WordGapRule rule) {
  OcrLine line;
  line.x0 = box.x0;
  line.y0 = box.y0;
  line.x1 = box.x1;
  line.y1 = box.y1;
  const float step = std::max(box.x1 - box.x0, 1.0f) / static_cast<float>(std::max<size_t>(path.steps, 1));
  // Step t spans [t, t + 1) steps of the crop: its middle, not its start,
  // is where a character was read.
  auto add = [&](size_t t, std::string_view character) {
    const float centre = box.x0 + (static_cast<float>(t) + 0.5f) * step;
    line.chars.push_back(OcrChar{line.text.size(), std::max(box.x0, centre - kCharExtentSteps * step),
                                 std::min(box.x1, centre + kCharExtentSteps * step)});
    line.text += character;
  };
  const std::vector<uint8_t> spaced = spaces_put_back(path, box, rule);
  auto gap = path.gaps.begin();
  for (size_t i = 0; i < path.chars.size(); ++i) {
    while (gap != path.gaps.end() && gap->before < i) ++gap;
    if (spaced[i]) add(gap->step, " ");  // the gap standing before character i
    const PathChar& c = path.chars[i];
    if (c.text == " " && c.ink_gap && i > 0 && i + 1 < path.chars.size()) {
      const std::string_view before = path.chars[i - 1].text, after = path.chars[i + 1].text;
      const auto ink_gap = static_cast<float>(*c.ink_gap);
      // Beside a one, whose narrow stroke stands on a figure's full width,
      // its bearings lie in the gap as well ("keller41 @" in a scan of Noto
      // Sans at 35 pixels, 300 dpi: 9 columns on a line whose word gaps
      // measure 12).
      const bool beside_one = before == "1" || after == "1";
      const float share = beside_one && rule.one_run_gap_share > 0 ? rule.one_run_gap_share : rule.own_gap_share;
      const bool narrow_for_line = ink_gap < share * path.word_gap;
      if (!joins_words(before, after) &&
          (ink_gap < word_gap_width(box.y1 - box.y0, path.letter_gap, rule) || narrow_for_line)) {
        continue;
      }
      if (narrow_after_stop(before, ink_gap, path.word_gap, rule)) continue;
    }
    add(c.step, c.text);
  }
  if (platform::trim_unicode_white_space(line.text).empty()) return std::nullopt;
  return line;
}

Result<std::optional<OcrLine>> decode_line(const Tensor& scores, const std::vector<std::string>& charset,
                                           const TextBox& box, const InkColumns* ink, WordGapRule gaps) {
  auto path = greedy_path(scores, charset, box, ink);
  if (!path) return std::unexpected(std::move(path.error()));
  return line_from_path(*path, box, gaps);
}

float reading_confidence(const Tensor& scores) {
  if (scores.shape.size() < 3 || scores.shape[2] <= 0) return 1.0f;
  const size_t steps = static_cast<size_t>(scores.shape[1]);
  const size_t classes = static_cast<size_t>(scores.shape[2]);
  if (steps > scores.floats.size() / classes) return 1.0f;
  float sum = 0.0f;
  size_t read = 0;
  for (size_t t = 0; t < steps; ++t) {
    const float* row = &scores.floats[t * classes];
    const size_t k = static_cast<size_t>(std::max_element(row, row + classes) - row);
    if (k == 0) continue;
    sum += row[k];
    ++read;
  }
  return read == 0 ? 1.0f : sum / static_cast<float>(read);
}

bool second_read_wins(const Reading& first, const Reading& second) {
  return second.line.has_value() && second.confidence > first.confidence;
}

bool carry_first_read_spaces(const OcrLine& first, GreedyPath& second) {
  // Where the first read's spaces stand, as offsets into its text without them.
  std::string characters;
  std::vector<size_t> spaced_at;
  for (const char c : first.text) {
    if (c == ' ') {
      spaced_at.push_back(characters.size());
    } else {
      characters += c;
    }
  }
  // The offset in that text of each of the second path's characters.
  std::vector<size_t> offset(second.chars.size(), 0);
  std::string second_characters;
  for (size_t i = 0; i < second.chars.size(); ++i) {
    offset[i] = second_characters.size();
    if (second.chars[i].text != " ") second_characters += second.chars[i].text;
  }
  if (second_characters != characters) return false;
  bool marked = false;
  for (GapCandidate& gap : second.gaps) {
    if (gap.before >= second.chars.size()) continue;
    gap.spaced_in_first_read = std::binary_search(spaced_at.begin(), spaced_at.end(), offset[gap.before]);
    marked = marked || gap.spaced_in_first_read;
  }
  return marked;
}

void sort_reading_order(std::vector<OcrLine>& lines) {
  auto sorts_before = [](const OcrLine& a, const OcrLine& b) {
    const float smaller = std::min(a.y1 - a.y0, b.y1 - b.y0);
    if (std::fabs(a.y0 - b.y0) < kSameLineFactor * smaller) return a.x0 < b.x0;
    return a.y0 < b.y0;
  };
  // The comparison is not a strict weak order (closeness of tops does not
  // chain), which std::stable_sort may not be given; an insertion sort is
  // stable and well-defined with any comparison.
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t j = i;
    while (j > 0 && sorts_before(lines[i], lines[j - 1])) --j;
    if (j != i) std::rotate(lines.begin() + j, lines.begin() + i, lines.begin() + i + 1);
  }
}

namespace {

Result<Reading> read_box(const OcrEngine& engine, const RgbRaster& raster, const TextBox& box, CropMargin margin,
                         float stretch, const InkColumns& ink, RecognitionScratch& scratch) {
  const TextBox area = fit_crop_to_ink(crop_area(box, raster.height, margin), box, ink, raster.height);
  const std::optional<RgbRaster> crop = crop_box(raster, area);
  Reading reading;
  reading.box = box;
  if (!crop) return reading;
  const uint32_t width = recognition_width(crop->width, crop->height, stretch);
  scratch.input.clear();
  scratch.input.push_back(recognizer_input(resize_triangle(*crop, width, kRecognitionHeight)));
  if (auto ran = engine.rec.run_into(scratch.input, scratch.scores); !ran) return std::unexpected(std::move(ran.error()));
  if (scratch.scores.empty()) return fail("text recognition model returned no output");
  auto path = greedy_path(scratch.scores.front(), engine.charset, box, &ink);
  if (!path) return std::unexpected(std::move(path.error()));
  reading.line = line_from_path(*path, box, kWordGapRule);
  reading.confidence = reading_confidence(scratch.scores.front());
  reading.path = std::move(*path);
  return reading;
}

}  // namespace

Result<Reading> read_line(const OcrEngine& engine, const RgbRaster& raster, const TextBox& box,
                          RecognitionScratch& scratch) {
  InkColumns ink = ink_columns(raster, box);
  CropMargin margin = kRecognitionMargin;
  float stretch = 1.0f;
  auto first = read_box(engine, raster, box, margin, stretch, ink, scratch);
  if (!first) return std::unexpected(std::move(first.error()));
  if (first->confidence < kRereadBelow) {
    auto second = read_box(engine, raster, box, kRereadMargin, kRereadStretch, ink, scratch);
    if (!second) return std::unexpected(std::move(second.error()));
    if (second_read_wins(*first, *second)) {
      // The line's word gaps are a measure of its ink, whichever read found
      // them. Stretched, the recognizer spreads a gap over more steps and can
      // read no space in it at all ("Visa4311520239466538every"), leaving
      // the put-back rule only the space scores, which the stretch lowers.
      // Where both read the same characters, the first read's spaces are
      // such a measure too.
      bool remade = false;
      if (second->path.word_gap <= 0 && first->path.word_gap > 0) {
        second->path.word_gap = first->path.word_gap;
        remade = true;
      }
      if (first->line && carry_first_read_spaces(*first->line, second->path)) remade = true;
      if (remade) second->line = line_from_path(second->path, second->box, kWordGapRule);
      first = std::move(second);
      margin = kRereadMargin;
      stretch = kRereadStretch;
    }
  }
  if (const WidenedBox widened = widen_over_cut_glyphs(raster, box); first->line && (widened.left || widened.right)) {
    InkColumns wider_ink = ink_columns(raster, widened.box);
    auto wider = read_box(engine, raster, widened.box, margin, stretch, wider_ink, scratch);
    if (!wider) return std::unexpected(std::move(wider.error()));
    if (wider->line && reads_only_cut_glyphs_anew(*first->line, *wider->line, widened.left, widened.right)) {
      first = std::move(wider);
      ink = std::move(wider_ink);
    }
  }
  // The recognizer runs the double letters of a crowded line into one and
  // loses narrow glyphs between others; read stretched, it reads them.
  if (first->line && crowded(first->path)) {
    auto again = read_box(engine, raster, first->box, margin, stretch * kCrowdedStretch, ink, scratch);
    if (!again) return std::unexpected(std::move(again.error()));
    if (put_in_lost_letters(first->path, first->box, again->path) > 0) {
      first->line = line_from_path(first->path, first->box, kWordGapRule);
    }
  }
  first->round_glyphs = measure_round_glyphs(first->path, first->box, ink);
  first->stroke_glyphs = measure_stroke_glyphs(first->path, first->box, ink);
  first->ink_glyphs = measure_ink_glyphs(first->path, first->box, ink);
  first->glyph_stretches = measure_glyph_stretches(first->path, first->box, ink);
  return first;
}

namespace {

// `drawn` at the top left of white paper of `size`, which holds it.
RgbRaster on_paper(const RgbRaster& drawn, Size size) {
  RgbRaster paper{size.width, size.height, std::vector<uint8_t>(size_t{size.width} * size.height * 3, 255)};
  const size_t row = size_t{drawn.width} * 3;
  for (size_t y = 0; y < drawn.height; ++y) {
    std::copy_n(drawn.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                paper.pixels.begin() + static_cast<std::ptrdiff_t>(y * size.width * 3));
  }
  return paper;
}

}  // namespace

Result<std::vector<TextBox>> detect_boxes(const OcrEngine& engine, const RgbRaster& raster) {
  const DetectorFrame frame = detector_frame(raster.width, raster.height);
  std::optional<RgbRaster> scaled;  // none when the raster is already the detector's size
  if (frame.drawn != Size{raster.width, raster.height}) {
    scaled = resize_triangle(raster, frame.drawn.width, frame.drawn.height);
  }
  if (frame.input != frame.drawn) scaled = on_paper(scaled ? *scaled : raster, frame.input);
  std::vector<Tensor> input;
  input.push_back(detector_input(scaled ? *scaled : raster));
  scaled.reset();
  auto detected = engine.det.run(input);
  input.clear();
  if (!detected) return std::unexpected(std::move(detected.error()));
  if (detected->empty()) return fail("text detection model returned no output");
  return find_text_boxes(drawn_part(std::move(detected->front()), frame), raster.width, raster.height);
}

}  // namespace ocr

namespace {

// At most this many boxes are recognised at once; each holds a crop, its
// tensor and the run's own buffers.
constexpr unsigned kMaxRecognitionThreads = 16;

using RecognizedBox = Result<ocr::Reading>;

// Every box is recognised in a run of its own, and the runs do not depend on
// each other, so several go side by side, one per processor, the widest
// boxes first so that no thread is left with a long line at the end. The
// lines come back in box order, and a failure is reported as if the boxes
// had been read one after another: after a failure only boxes before it are
// still read, so the failure of the earliest box is the one returned.
Result<std::vector<OcrLine>> recognize_boxes(const OcrEngine& engine, const RgbRaster& raster,
                                             const std::vector<ocr::TextBox>& boxes) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return boxes[a].x1 - boxes[a].x0 > boxes[b].x1 - boxes[b].x0;
  });

  // A box never read (only boxes after a failure) stays "no line".
  std::vector<RecognizedBox> results(boxes.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> first_failed{boxes.size()};
  auto work = [&]() noexcept {
    ocr::RecognitionScratch scratch;
    for (size_t k; (k = next.fetch_add(1)) < order.size();) {
      const size_t i = order[k];
      if (i > first_failed.load()) continue;
      RecognizedBox result = ocr::Reading{};
      try {
        result = ocr::read_line(engine, raster, boxes[i], scratch);
      } catch (const std::exception& e) {
        result = fail("text recognition: {}", e.what());
      } catch (...) {
        result = fail("text recognition failed");
      }
      if (!result) {
        size_t seen = first_failed.load();
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
      }
      results[i] = std::move(result);
    }
  };

  const size_t wanted = std::min<size_t>({platform::available_cpu_count(), boxes.size(), kMaxRecognitionThreads});
  std::vector<std::jthread> helpers;
  for (size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the boxes
    }
  }
  work();
  helpers.clear();  // joins

  // Every box before the first failure has been read; none after it matters.
  std::vector<ocr::Reading*> page;
  for (RecognizedBox& result : results) {
    if (!result) return std::unexpected(std::move(result.error()));
    page.push_back(&*result);
  }
  // Characters read against the page's own glyphs: the lines they change
  // are made again from their paths.
  std::vector<size_t> changed = ocr::read_zero_or_o_by_shape(page);
  std::ranges::copy(ocr::read_one_or_letter_by_shape(page), std::back_inserter(changed));
  // Last: it puts characters into paths, which moves the places the
  // others measured.
  std::ranges::copy(ocr::read_skipped_glyphs(page), std::back_inserter(changed));
  std::ranges::sort(changed);
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (size_t k : changed) page[k]->line = ocr::line_from_path(page[k]->path, page[k]->box, ocr::kWordGapRule);
  std::vector<OcrLine> lines;
  for (ocr::Reading* reading : page) {
    if (reading->line) lines.push_back(std::move(*reading->line));
  }
  return lines;
}

}  // namespace

Result<std::vector<OcrLine>> ocr_image(const OcrEngine& engine, const RgbRaster& raster) {
  if (raster.width == 0 || raster.height == 0) return std::vector<OcrLine>{};
  if (raster.pixels.size() != size_t{raster.width} * raster.height * 3) {
    return fail("raster of {} x {} pixels holds {} bytes", raster.width, raster.height, raster.pixels.size());
  }

  auto boxes = ocr::detect_boxes(engine, raster);
  if (!boxes) return std::unexpected(std::move(boxes.error()));
  auto lines = recognize_boxes(engine, raster, *boxes);
  if (!lines) return std::unexpected(std::move(lines.error()));
  ocr::sort_reading_order(*lines);
  return lines;
}

}  // namespace nuvrel
