// The conversion of one picture row into the runs the screen paints: the row's transitions
// (screen column and summed change of the pixel value, left to right) go in one by one, and out
// come the start colour and the columns where the painted colour changes inside a window. No
// state beyond the RowScan record the caller owns. Called by paint_picture_in_window
// (windows.cpp) with the columns of a TransitionWalk (geometry/edge_struct.h) and by tests.
#pragma once
#include <cstdint>

#include "display/screen_driver.h"

namespace zv {

// One row's scan. The caller fills it with begin_row_scan, feeds the transitions with
// scan_row_column while it returns true, and ends with finish_row_scan.
struct RowScan {
  int left;              // the window's left column
  int right;             // the window's right column (one past the last)
  bool already_there;    // the window still shows this picture: background runs are needed
  int start_colour;      // 1 ink, 0 background: the colour of the run from a[0]
  int n;                 // transitions a[1..n] found so far
  int32_t weight;        // the pixel value after the columns seen so far (w)
  int32_t prev_weight;   // the pixel value before column prev_column (pw)
  int32_t prev_column;   // the column being summed (pm); -1 at first
  bool finished;         // a column at or right of the right edge ended the row
  int16_t a[SCREEN_COLUMNS_MAX + 2];  // a[0] and the transitions; strictly increasing
};

void begin_row_scan(RowScan& s, int left, int right, bool already_there);
// The pixel value changes by change at screen column m (columns in non-decreasing order; one
// column may come several times). False once the row is finished (m >= right).
bool scan_row_column(RowScan& s, int32_t m, int32_t change);
// The end of the row: returns n, the number of runs to paint (0: nothing is painted); the
// runs are a[k]..a[k+1]-1 for k = 0..n-1, the first in start_colour, alternating.
int finish_row_scan(RowScan& s);

}  // namespace zv
