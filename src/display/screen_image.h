// The kept copy of the screen: one bit per pixel, rows top to bottom, the leftmost pixel of a
// byte in its high bit, 1 = ink and 0 = background. Owns ScreenImageState g_screen_image. The
// screen driver writes it through the two drawing operations; the window and PNG back ends read
// it (the X back end repaints exposed parts from it, the PNG back end writes it to a file).
// Relies on nothing but the standard library.
#pragma once
#include <cstdint>
#include <vector>

namespace zv {

struct ScreenImageState {
  int width;                    // pixels per row, 0 when no image was made
  int height;                   // rows
  int bytes_per_row;            // (width + 7) / 8
  std::vector<uint8_t> pixels;  // height * bytes_per_row bytes; padding bits of a row stay 0
  int changed_top;              // first row changed since the last take_changed_rows ...
  int changed_bottom;           // ... and one past the last; changed_top >= changed_bottom: none
  bool changed_since_saved;     // some pixel changed since mark_image_saved
};
extern ScreenImageState g_screen_image;

// An image of width x height pixels (each at least 1), all background, nothing changed yet.
// Called when the screen starts, and by test fixtures.
void init_screen_image(int width, int height);

// Columns left..right-1 of rows top..bottom-1 become background; clipped to the image.
void image_blank_rectangle(int left, int right, int top, int bottom);
// Row r: columns a[k]..a[k+1]-1 for k = 0..n-1, the first run in colour start (1 ink,
// 0 background), the colours alternating; runs are clipped to the image, a row outside it
// draws nothing, n < 1 draws nothing.
void image_paint_row(int r, int start, const int16_t* a, int n);

// The pixel at column x of row y: 1 ink, 0 background (0 outside the image).
int image_pixel(int x, int y);
// Row y's bytes.
const uint8_t* image_row(int y);

// The band of rows changed since the previous call, as [*top, *bottom); false (and nothing
// set) when none changed. The band is then forgotten.
bool take_changed_rows(int* top, int* bottom);
// The image was written out: changed_since_saved is cleared.
void mark_image_saved();
// The image counts as changed, so that the next update writes it even when it stays blank.
void mark_image_unsaved();

}  // namespace zv
