/*
 * Paints and blanks small in-memory images and checks the pixels, the clipping and the record of
 * changes. The tests work on one global image, so each begins with init_screen_image, which sets
 * the size and leaves the image all background. Most checks compare a row as text, and one reads
 * the stored byte directly.
 */
#include "display/screen_image.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// Row y as '#' for ink and '.' for background.
std::string row_text(int y) {
  std::string s;
  for (int x = 0; x < g_screen_image.width; ++x) s += image_pixel(x, y) ? '#' : '.';
  return s;
}

TEST(ScreenImage, PaintRowAlternatesColoursAndClips) {
  init_screen_image(20, 3);
  // Five runs use all six edges, and the colour flips at each one. Clipping to 20 columns leaves
  // ink at 0..1, 5..8 and 17..19.
  const int16_t a[] = {-4, 2, 5, 9, 17, 30};
  image_paint_row(1, 1, a, 5);  // ink -4..1, background 2..4, ink 5..8, bg 9..16, ink 17..29
  EXPECT_EQ(row_text(0), "....................");
  EXPECT_EQ(row_text(1), "##...####........###");
  EXPECT_EQ(row_text(2), "....................");
  image_paint_row(-1, 1, a, 5);  // outside the image: nothing
  image_paint_row(3, 1, a, 5);
  image_paint_row(2, 1, a, 0);   // no runs: nothing
  EXPECT_EQ(row_text(2), "....................");
}

TEST(ScreenImage, SpansWithinOneByteAndAcrossMany) {
  init_screen_image(40, 1);
  const int16_t inside[] = {3, 6};
  image_paint_row(0, 1, inside, 1);
  EXPECT_EQ(row_text(0), "...###..................................");
  const int16_t across[] = {7, 33};
  image_paint_row(0, 1, across, 1);
  EXPECT_EQ(row_text(0), "...###.##########################.......");
  // Painting colour 0 clears columns 4..29 across several bytes; the ink at 3 and at 30..32 must
  // survive in the partly covered bytes.
  const int16_t clear[] = {4, 30};
  image_paint_row(0, 0, clear, 1);
  EXPECT_EQ(row_text(0), "...#..........................###.......");
  init_screen_image(13, 1);
  const int16_t wide[] = {0, 20};
  image_paint_row(0, 1, wide, 1);
  EXPECT_EQ(image_row(0)[1], 0xF8);  // columns 8..12; the padding bits stay clear
}

TEST(ScreenImage, BlankRectangleClearsTheClippedRectangle) {
  init_screen_image(8, 4);
  const int16_t all[] = {0, 8};
  for (int y = 0; y < 4; ++y) image_paint_row(y, 1, all, 1);
  // The arguments are left, right, top and bottom, with right and bottom exclusive. Clipping
  // leaves columns 0..2 of rows 1..3.
  image_blank_rectangle(-3, 3, 1, 9);
  EXPECT_EQ(row_text(0), "########");
  EXPECT_EQ(row_text(1), "...#####");
  EXPECT_EQ(row_text(3), "...#####");
  image_blank_rectangle(5, 5, 0, 4);  // empty: nothing
  EXPECT_EQ(row_text(0), "########");
}

TEST(ScreenImage, ChangedRowsAreOnlyRowsWhosePixelsChanged) {
  init_screen_image(16, 10);
  int top = -1, bottom = -1;
  EXPECT_FALSE(take_changed_rows(&top, &bottom));
  image_blank_rectangle(0, 16, 0, 10);  // already background
  EXPECT_FALSE(take_changed_rows(&top, &bottom));
  EXPECT_FALSE(g_screen_image.changed_since_saved);
  const int16_t a[] = {2, 4};
  // The rows are painted out of order, yet the result is one range from 3 up to but not including
  // 8, which also spans the untouched rows between them.
  image_paint_row(7, 1, a, 1);
  image_paint_row(3, 1, a, 1);
  ASSERT_TRUE(take_changed_rows(&top, &bottom));
  EXPECT_EQ(top, 3);
  EXPECT_EQ(bottom, 8);
  EXPECT_FALSE(take_changed_rows(&top, &bottom));
  // Taking the changed rows empties that range but leaves the saved state alone; mark_image_saved
  // is what resets it.
  EXPECT_TRUE(g_screen_image.changed_since_saved);
  mark_image_saved();
  image_paint_row(3, 1, a, 1);  // the same pixels again
  EXPECT_FALSE(g_screen_image.changed_since_saved);
}

}  // namespace
}  // namespace zv
