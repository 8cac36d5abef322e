#include "display/windows.h"

#include <algorithm>
#include <cstdint>

#include "arith/fixed_point.h"
#include "display/png_screen.h"
#include "display/row_transitions.h"
#include "display/screen_driver.h"
#include "display/screen_image.h"
#include "display/x11_screen.h"
#include "geometry/edge_struct.h"
#include "memory/word_memory.h"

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

// Advances the display clock and returns its new value, 1..INT32_MAX: after the largest value it
// starts again at 1 (two thousand million openings and displays later, far beyond any run).
int32_t next_use() {
  const int32_t last = read_first_half(DISPLAY_CLOCK_LOC);
  const int32_t next = last >= INT32_MAX || last < 0 ? 1 : last + 1;
  write_first_half(DISPLAY_CLOCK_LOC, next);
  return next;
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
  w.uses = next_use();
  // the offsets follow the clamped corner, so a window cut at the screen's top or left edge
  // moves its picture with it
  w.col_offset = w.left - round_fix16_to_int(x);
  w.row_offset = w.top + round_fix16_to_int(y) - 1;
  if (start_screen()) {
    blank_rectangle(w.left, w.right, w.top, w.bottom);
    update_screen();
  }
}

// Displaying a picture
//
// The window knows how its raster maps to the screen (col_offset, row_offset) and the display
// clock's value at its last use (each opening and each display takes a new value); a picture
// remembers the window it was last shown in and that window's use value then. Clock values
// are never given out twice, in this run or in an earlier one whose memory image was loaded
// (DISPLAY_CLOCK_LOC is part of the image), so a picture shown before the image was dumped
// never passes for one on the screen now. When both still agree, the window shows this
// picture as it was, and only the rows changed since need painting: a row still marked shown
// (its unsorted slot is UNSORTED_SHOWN) has not been touched since it was shown (every change
// of a row goes through its unsorted list or resets the mark).
// Otherwise the window is blanked and every row with ink is painted.
//
// Rows are walked bottom to top; the bottom row lands on screen row row_offset - row_min, and
// each row up is one screen row higher (smaller). The walk stops above the window's top;
// rows below its bottom are passed over without being marked. Each row inside is sorted if it
// has unsorted entries, marked shown, and turned into runs by the row scan (row_transitions.h);
// a row that paints nothing makes no call.
void paint_picture_in_window(int k) {
  ScreenWindow& w = g_windows.windows[k];
  if (!g_screen_driver.usable || w.left >= w.right || w.top >= w.bottom) return;
  const NodeRef h = g_edge_struct.current_picture;
  const bool already_there = last_shown_window(h) == k && last_shown_stamp(h) == w.uses;
  if (!already_there) blank_rectangle(w.left, w.right, w.top, w.bottom);
  int32_t r = w.row_offset - (row_min(h) - EDGE_ZERO);
  for (NodeRef row = first_row(h); row != h && r >= w.top; row = row_up(row), --r) {
    if (r >= w.bottom) continue;
    if (has_unsorted(row)) {
      sort_row(row);
    } else if (row_marked_shown(row) && already_there) {
      continue;
    }
    mark_row_shown(row);
    RowScan scan;
    begin_row_scan(scan, w.left, w.right, already_there);
    TransitionWalk t = transitions_of(h, row);
    int32_t column, change;
    while (next_transition(t, column, change) &&
           scan_row_column(scan, column + w.col_offset, change)) {
    }
    if (finish_row_scan(scan) > 0) paint_row(r, scan.start_colour, scan.a, scan.n);
  }
  update_screen();
  w.uses = next_use();
  mark_picture_shown(h, k, w.uses);
}

}  // namespace zv
