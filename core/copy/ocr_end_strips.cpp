#include "core/copy/ocr_end_strips.h"

#include <algorithm>

namespace nuvrel {
namespace {

bool has_area(const CharBox& box) { return box.r > box.l && box.t > box.b; }

// Characters that OCR read on one line: the same line box, nothing but the
// line's own text between them.
bool on_one_line(std::string_view text, const CharBox& left, const CharBox& right) {
  if (left.b != right.b || left.t != right.t || !has_area(left) || !has_area(right)) return false;
  const size_t lf = text.find('\n', left.offset);
  return lf == std::string_view::npos || lf >= right.offset;
}

float centre(const CharBox& box) { return (box.l + box.r) / 2; }

enum class Side { kLeft, kRight };

// The character next to boxes[i] on `side` on the same line, if any.
const CharBox* neighbour(std::string_view text, const std::vector<CharBox>& boxes, size_t i, Side side) {
  if (side == Side::kLeft) return i > 0 && on_one_line(text, boxes[i - 1], boxes[i]) ? &boxes[i - 1] : nullptr;
  return i + 1 < boxes.size() && on_one_line(text, boxes[i], boxes[i + 1]) ? &boxes[i + 1] : nullptr;
}

bool is_space(std::string_view text, const CharBox& box) {
  return box.offset < text.size() && text[box.offset] == ' ';
}

// How far the black must reach from boxes[i] towards `side`.
float reach_towards(std::string_view text, const std::vector<CharBox>& boxes, size_t i, Side side) {
  const CharBox& box = boxes[i];
  const float half_line = (box.t - box.b) / 2;
  const float past_line = side == Side::kLeft ? box.l - half_line : box.r + half_line;
  const CharBox* next = neighbour(text, boxes, i, side);
  if (next == nullptr) return past_line;
  if (!is_space(text, *next)) return (centre(box) + centre(*next)) / 2;
  if (side == Side::kLeft) return centre(*next);
  // OCR places a character a little before the middle of its glyph, and a
  // space a little before the middle of its gap, which can leave the right
  // edge of a wide glyph ("m", "w") beyond the space's centre. Halfway to
  // the glyph beyond the space, both placed alike, is where the gap's middle
  // lies; the black goes on to the further of the two. On the left the
  // early placing errs outwards already.
  const CharBox* beyond = neighbour(text, boxes, static_cast<size_t>(next - boxes.data()), side);
  const float gap = beyond != nullptr && !is_space(text, *beyond) ? (centre(box) + centre(*beyond)) / 2 : past_line;
  return std::max(centre(*next), gap);
}

}  // namespace

std::vector<Rect> ocr_end_strips(std::string_view text, const std::vector<CharBox>& boxes, size_t from, size_t to) {
  std::vector<Rect> strips;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const CharBox& box = boxes[i];
    if (box.offset < from || box.offset >= to || !has_area(box)) continue;
    const CharBox* before = neighbour(text, boxes, i, Side::kLeft);
    const CharBox* after = neighbour(text, boxes, i, Side::kRight);
    if (before == nullptr || before->offset < from) {
      const float l = reach_towards(text, boxes, i, Side::kLeft);
      if (l < box.l) strips.push_back(Rect{l, box.b, box.l, box.t});
    }
    if (after == nullptr || after->offset >= to) {
      const float r = reach_towards(text, boxes, i, Side::kRight);
      if (r > box.r) strips.push_back(Rect{box.r, box.b, r, box.t});
    }
  }
  return strips;
}

}  // namespace nuvrel
