#include "display/row_transitions.h"

namespace zv {

// From a row's transitions to painted runs
//
// A picture row stores where its pixel value changes; its reader (TransitionWalk) delivers
// them column by column with the changes of a column summed. A pixel is ink when its value is
// positive. The window shows screen columns left..right-1; the caller has added the window's
// column offset, so m below is a screen column.
//
// The scan walks the columns once, summing the value w. When the column changes (m != pm),
// the column pm just completed is examined: the value before it was pw and after it is w.
//   - ink ends at pm (pw > 0, w <= 0): a transition at pm; when it is the first one, the row
//     starts with ink at a[0] = left (the ink began left of the window or at its edge);
//   - ink starts at pm (pw <= 0, w > 0): if transitions exist, one more at pm. If it is the
//     first one and the window was blanked for this display (not already there), the row
//     starts with ink at a[0] = pm and nothing is painted left of it; if the window still
//     shows the picture, the part left of pm must be painted background: start colour
//     background, a[1] = pm.
// Only columns pm > left count; columns left of the window only sum into w. The row ends at
// the first column m >= right (a column m = right with no change is fed at the end), so every
// transition lies below right. Feeding the entries one by one, each with its own weight, or
// summed per column, or without the columns whose sum is 0, gives the same runs: a column is
// judged only when the next one begins, by the values before and after it.
//
// Finishing: when the window is already there (every pixel of the row must be repainted) or
// the row ends in ink, one more transition a[n+1] = right closes the last run; with no
// transition at all the one run left..right has the colour of w. Otherwise a row without
// transitions paints nothing: n = 0 and the caller skips it.
//
// Invariants: a[0] < a[1] < ... < a[n] <= right, all in left..right, so n <= right - left
// and the array of SCREEN_COLUMNS_MAX + 2 entries cannot overflow (right <= the screen width).

void begin_row_scan(RowScan& s, int left, int right, bool already_there) {
  s.left = left;
  s.right = right;
  s.already_there = already_there;
  s.start_colour = 0;
  s.n = 0;
  s.weight = 0;
  s.prev_weight = 0;
  s.prev_column = -1;
  s.finished = false;
  s.a[0] = static_cast<int16_t>(left);
}

bool scan_row_column(RowScan& s, int32_t m, int32_t change) {
  if (s.finished) return false;
  if (m != s.prev_column) {
    const int32_t pm = s.prev_column;
    if (s.prev_weight > 0 && s.weight <= 0 && pm > s.left) {  // ink ends at pm
      if (s.n == 0) s.start_colour = 1;
      s.a[++s.n] = static_cast<int16_t>(pm);
    }
    if (s.prev_weight <= 0 && s.weight > 0 && pm > s.left) {  // ink starts at pm
      if (s.n > 0) {
        ++s.n;
      } else if (!s.already_there) {
        s.start_colour = 1;
      } else {
        s.start_colour = 0;
        s.n = 1;
      }
      s.a[s.n] = static_cast<int16_t>(pm);
    }
    s.prev_column = m;
    s.prev_weight = s.weight;
  }
  if (m >= s.right) {
    s.finished = true;
    return false;
  }
  s.weight += change;
  return true;
}

int finish_row_scan(RowScan& s) {
  if (!s.finished) scan_row_column(s, s.right, 0);
  if (s.already_there || s.weight > 0) {
    if (s.n == 0) s.start_colour = s.weight > 0 ? 1 : 0;
    s.a[++s.n] = static_cast<int16_t>(s.right);
  }
  return s.n;
}

}  // namespace zv
