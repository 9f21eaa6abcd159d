#include "core/ocr/other_lines_ink.h"

#include <algorithm>
#include <cstddef>

#include "core/ocr/ink_runs.h"

namespace nuvrel::ocr {
namespace {

struct Piece {
  std::vector<size_t> pixels;
  size_t first_row = 0;
  size_t last_row = 0;
};

Piece measured(std::vector<size_t> pixels, uint32_t width) {
  const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
  // A pixel's index grows with its row.
  const size_t first = *low / width, last = *high / width;
  return Piece{std::move(pixels), first, last};
}

bool ends_in_upper_half(const Piece& p, uint32_t height) { return 2 * (p.last_row + 1) <= height; }
bool begins_in_lower_half(const Piece& p, uint32_t height) { return 2 * p.first_row >= height; }

}  // namespace

void clear_other_lines_ink(std::vector<uint8_t>& mask, uint32_t width, uint32_t height) {
  if (width == 0 || height < 2 || mask.size() != size_t{width} * height) return;
  std::vector<uint8_t> seen(mask.size(), 0);
  std::vector<Piece> outside;  // pieces crossing an edge that stay in its half
  for (const uint32_t row : {0u, height - 1}) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t start = size_t{row} * width + x;
      if (!mask[start] || seen[start]) continue;
      Piece p = measured(ink_piece_at(mask, width, height, start, seen), width);
      if (row == 0 ? ends_in_upper_half(p, height) : begins_in_lower_half(p, height)) outside.push_back(std::move(p));
    }
  }
  if (outside.empty()) return;
  // The rows of the line's own letters: the pieces reaching into both
  // halves. A piece level with them is the line's own too: the dot of an
  // "i" that the box's top edge cuts stands as high as the tops of capitals.
  std::vector<uint8_t> own_row(height, 0);
  std::vector<uint8_t> reached(mask.size(), 0);
  const uint32_t middle = (height - 1) / 2;  // a row every such piece holds
  for (uint32_t x = 0; x < width; ++x) {
    const size_t start = size_t{middle} * width + x;
    if (!mask[start] || reached[start]) continue;
    const Piece p = measured(ink_piece_at(mask, width, height, start, reached), width);
    if (ends_in_upper_half(p, height) || begins_in_lower_half(p, height)) continue;
    // A piece of joined pixels holds every row between its first and last.
    std::fill(own_row.begin() + static_cast<std::ptrdiff_t>(p.first_row),
              own_row.begin() + static_cast<std::ptrdiff_t>(p.last_row) + 1, 1);
  }
  for (const Piece& p : outside) {
    if (std::any_of(own_row.begin() + static_cast<std::ptrdiff_t>(p.first_row),
                    own_row.begin() + static_cast<std::ptrdiff_t>(p.last_row) + 1, [](uint8_t r) { return r != 0; })) {
      continue;
    }
    for (size_t i : p.pixels) mask[i] = 0;
  }
}

}  // namespace nuvrel::ocr
