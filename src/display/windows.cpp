#include "display/windows.h"

#include <algorithm>

#include "arith/fixed_point.h"
#include "display/png_screen.h"
#include "display/row_transitions.h"
#include "display/screen_driver.h"
#include "display/screen_image.h"
#include "display/x11_screen.h"

namespace zv {

WindowsState g_windows;

namespace {

// Rounds the bounds lo..hi of one axis and clamps them to 0..limit: lo below 0 becomes 0, hi
// at most limit; reversed bounds collapse to one edge (onto hi when lo lies beyond the
// screen, else onto lo), so lo <= hi <= limit afterwards, and lo >= 0 unless the bounds were
// reversed from beyond the screen to below 0 (an empty window all the same).
void clamp_axis(Fix16 lo_in, Fix16 hi_in, int limit, int* lo, int* hi) {
  *lo = lo_in < 0 ? 0 : round_fix16_to_int(lo_in);
  *hi = std::min(round_fix16_to_int(hi_in), limit);
  if (*hi < *lo) {
    if (*lo > limit) {
      *lo = *hi;
    } else {
      *hi = *lo;
    }
  }
}

}  // namespace

void init_windows() {
  for (ScreenWindow& w : g_windows.windows) w = ScreenWindow{};
}

void init_display() {
  init_windows();
  init_screen_driver();
  init_screen_image(1, 1);
  init_png_screen();
  init_x11_screen();
}

void set_window(int k, Fix16 r0, Fix16 c0, Fix16 r1, Fix16 c1, Fix16 x, Fix16 y) {
  ScreenWindow& w = g_windows.windows[k];
  clamp_axis(r0, r1, g_screen_driver.rows, &w.top, &w.bottom);
  clamp_axis(c0, c1, g_screen_driver.columns, &w.left, &w.right);
  w.open = true;
  ++w.uses;
  // the offsets follow the clamped corner, so a window cut at the screen's top or left edge
  // moves its picture with it
  w.col_offset = w.left - round_fix16_to_int(x);
  w.row_offset = w.top + round_fix16_to_int(y) - 1;
  if (start_screen()) {
    blank_rectangle(w.left, w.right, w.top, w.bottom);
    update_screen();
  }
}

}  // namespace zv
