// The drawing surface of the images zvread makes (the proof sheet, the specimens): RGB pixels,
// clipped boxes, and digits in a small 3 x 5 font drawn here. For render.cpp and sample.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zvread {

// A 3 x 5 digit font, one row per byte, bit 2 = left column.
inline constexpr uint8_t DIGITS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

inline constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0xE02020, GREEN = 0x20A020,
                          BLUE = 0x2040E0, GREY = 0xC0C0C0, LABEL = 0x404040;

struct Canvas {
  std::vector<uint32_t>& rgb;
  int32_t width, height;
  void put(int64_t x, int64_t y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) rgb[static_cast<size_t>(y * width + x)] = c;
  }
  void box(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t c) {
    for (int64_t j = 0; j < h; ++j)
      for (int64_t i = 0; i < w; ++i) put(x + i, y + j, c);
  }
  void number(int64_t x, int64_t y, int32_t n, int dot) { digits(x, y, std::to_string(n), dot, LABEL); }
  // The digits of s in the 3 x 5 font (other characters leave their place empty).
  void digits(int64_t x, int64_t y, const std::string& s, int dot, uint32_t colour) {
    for (size_t k = 0; k < s.size(); ++k) {
      if (s[k] < '0' || s[k] > '9') continue;
      const uint8_t* d = DIGITS[s[k] - '0'];
      for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
          if (d[r] & (4 >> col)) box(x + (static_cast<int64_t>(k) * 4 + col) * dot, y + r * dot, dot, dot, colour);
    }
  }
};

}  // namespace zvread
