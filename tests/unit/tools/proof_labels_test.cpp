// Labelled points on zvread's proof sheet: a text special "label NAME" followed by two numeric
// specials (x and y in pixels) marks the point with an orange cross; a label without its two
// numbers, or any other text, marks nothing. A text special "height NAME" followed by one
// numeric special (a height in pixels) is a dotted line across the cell at that height.
#include "zvread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t POINT_MARK = 0xE06000;  // the colour of a labelled point's cross
constexpr int32_t ONE = 65536;             // a pixel as a numeric special (Fix16)

zvread::Special text_special(const char* s) { return {0, false, 0, s}; }
zvread::Special number_special(int32_t v) { return {0, true, v, ""}; }

// One glyph, a 10 x 10 square, with the given specials before it.
zvread::GlyphFile square_with(std::vector<zvread::Special> specials) {
  zvread::GlyphFile g;
  zvread::GlyphRecord r{};
  r.code = 65;
  r.back_pointer = -1;
  r.min_col = 0, r.max_col = 10, r.min_row = 0, r.max_row = 9;
  for (int32_t row = 0; row <= 9; ++row) r.runs.push_back({row, 0, 10});
  r.specials = std::move(specials);
  g.glyphs.push_back(r);
  return g;
}

int marked_pixels(const std::vector<uint32_t>& rgb) {
  int n = 0;
  for (uint32_t c : rgb) n += c == POINT_MARK;
  return n;
}

TEST(ProofLabels, ALabelledPointIsCrossedWhereItLies) {
  const zvread::GlyphFile g = square_with(
      {text_special("label 7"), number_special(2 * ONE), number_special(3 * ONE)});
  std::vector<uint32_t> rgb;
  int32_t w = 0, h = 0;
  std::string why;
  ASSERT_TRUE(zvread::proof_sheet_pixels(g, 4, rgb, w, h, why)) << why;
  // The cell's origin: 4 pixels of margin, 14 of code label above the frame, whose top row is
  // row 10; so the point (2, 3) at scale 4 lies at (4 + 8, 18 + 40 - 12).
  EXPECT_EQ(rgb[static_cast<size_t>(46 * w + 12)], POINT_MARK);
  EXPECT_GT(marked_pixels(rgb), 30);  // the cross and the digit 7
}

TEST(ProofLabels, IncompleteOrOtherSpecialsMarkNothing) {
  const std::vector<std::vector<zvread::Special>> cases = {
      {text_special("label 7"), number_special(ONE)},                  // one number only
      {text_special("label 7"), text_special("x"), number_special(ONE)},  // a text between
      {text_special("title 7"), number_special(ONE), number_special(ONE)},  // not a label
      {number_special(ONE), number_special(ONE), number_special(ONE)},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<uint32_t> rgb;
    int32_t w = 0, h = 0;
    std::string why;
    ASSERT_TRUE(zvread::proof_sheet_pixels(square_with(cases[k]), 4, rgb, w, h, why)) << why;
    EXPECT_EQ(marked_pixels(rgb), 0) << "case " << k;
  }
}

TEST(ProofLabels, AHeightIsADottedLineAcrossTheCell) {
  constexpr uint32_t HEIGHT_LINE = 0x80A8E0;
  zvread::GlyphFile g = square_with({text_special("height x"), number_special(8 * ONE),
                                     text_special("height cap"), number_special(40 * ONE)});
  g.glyphs[0].runs.resize(5);  // black in rows 0..4 only, so row 8 is white
  std::vector<uint32_t> rgb;
  int32_t w = 0, h = 0;
  std::string why;
  ASSERT_TRUE(zvread::proof_sheet_pixels(g, 4, rgb, w, h, why)) << why;
  // Height 8 lies 8 * 4 pixels above the baseline (the red line); the height 40 lies beyond
  // the frame and is left out.
  constexpr uint32_t RED = 0xE02020;
  int32_t baseline = -1;
  for (int32_t y = 0; y < h && baseline < 0; ++y)
    if (rgb[static_cast<size_t>(y * w + 10)] == RED) baseline = y;
  ASSERT_GT(baseline, 32);
  int on_line = 0, elsewhere = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rgb[static_cast<size_t>(y * w + x)] == HEIGHT_LINE)
        ++(y == baseline - 32 ? on_line : elsewhere);
  EXPECT_GE(on_line, 15);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
