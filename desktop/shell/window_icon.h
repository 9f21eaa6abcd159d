// The window's icon: a page with blacked-out lines on the program's dark
// tile, 32 x 32 pixels of 8-bit RGBA, drawn by code at compile time.
#ifndef NUVREL_DESKTOP_SHELL_WINDOW_ICON_H_
#define NUVREL_DESKTOP_SHELL_WINDOW_ICON_H_

#include <array>
#include <cstdint>

namespace nuvrel::desktop {

inline constexpr int kIconSize = 32;

namespace icon_detail {

struct Rgba {
  uint8_t r, g, b, a;
};

constexpr Rgba pixel_at(int x, int y) {
  constexpr Rgba kClear{0, 0, 0, 0};
  constexpr Rgba kTile{0x1b, 0x1f, 0x26, 0xff};
  constexpr Rgba kEdge{0x4d, 0x84, 0xc4, 0xff};
  constexpr Rgba kPaper{0xe6, 0xe9, 0xee, 0xff};
  constexpr Rgba kFold{0xb8, 0xc0, 0xcc, 0xff};
  constexpr Rgba kInk{0x8f, 0x99, 0xa6, 0xff};
  constexpr Rgba kBar{0x10, 0x13, 0x18, 0xff};
  // The tile: a square with rounded corners (radius 5) and a 1-pixel edge.
  auto outside_round = [](int px, int py, int lo, int hi, int radius) {
    int cx = px < lo + radius ? lo + radius : (px > hi - radius ? hi - radius : px);
    int cy = py < lo + radius ? lo + radius : (py > hi - radius ? hi - radius : py);
    int dx = px - cx;
    int dy = py - cy;
    return dx * dx + dy * dy > radius * radius;
  };
  if (outside_round(x, y, 0, 31, 5)) return kClear;
  if (outside_round(x, y, 1, 30, 4)) return kEdge;
  // The page, with a folded top-right corner.
  if (x >= 8 && x <= 23 && y >= 5 && y <= 26) {
    int fold = (x - 19) + (9 - y);
    if (x >= 19 && y <= 9) return fold > 0 ? kTile : (fold == 0 ? kFold : kFold);
    bool text_row = (y == 12 || y == 16 || y == 20 || y == 23);
    bool bar_row = (y >= 11 && y <= 13) || (y >= 19 && y <= 21);
    if (bar_row && x >= 10 && x <= 21 && !(y == 11 && x > 18)) return kBar;
    if (text_row && x >= 10 && x <= 21) return kInk;
    return kPaper;
  }
  return kTile;
}

constexpr std::array<uint8_t, kIconSize * kIconSize * 4> draw() {
  std::array<uint8_t, kIconSize * kIconSize * 4> out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      Rgba p = pixel_at(x, y);
      size_t at = static_cast<size_t>((y * kIconSize + x) * 4);
      out[at] = p.r;
      out[at + 1] = p.g;
      out[at + 2] = p.b;
      out[at + 3] = p.a;
    }
  }
  return out;
}

}  // namespace icon_detail

inline constexpr std::array<uint8_t, kIconSize * kIconSize * 4> kWindowIconRgba = icon_detail::draw();

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_WINDOW_ICON_H_
