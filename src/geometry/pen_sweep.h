// Drawing with a pen: the envelope that a pen polygon sweeps along an octant cycle, added to
// current_picture with current_weight. Owns PenSweepState g_pen_sweep (the envelope profile of
// one octant run). Called by the add-to statement for pens with extent; relies on the octant
// cycle (octants.h), the pens (pens.h), the move generator and edge writer of contour filling
// (fill_contour.h) and the edge structures (edge_struct.h).
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

constexpr int32_t SWEEP_PROFILE_SIZE = MOVE_TABLE_ROWS + 1;  // one row more for the dual rule

struct PenSweepState {
  int32_t profile[SWEEP_PROFILE_SIZE];  // column of the envelope's edge in each row of the run
  int32_t smooth_bottom;                // first move entry inside the run proper (smoothing)
  int32_t smooth_top;                   // last one
};
extern PenSweepState g_pen_sweep;

void init_pen_sweep();

// Adds the envelope of octant cycle h (built with the current pen's largest coordinate as its
// safety margin) drawn with g_octants.current_pen, and frees the cycle.
void fill_pen_sweep(NodeRef h);

// ---- the steps, exported for the tests -----------------------------------------------------------
// Splits the pieces of the octant run from c so that each uses one offset of the pen's list h
// for the run's octant, and stamps each piece's right kind with the offset's index 1..n.
// Returns the run's last knot.
NodeRef assign_pen_offsets(NodeRef c, NodeRef h, int32_t n);
// The edges of the straight line between two true points, with current_weight.
void straight_line_edges(Fix16 x0, Fix16 y0, Fix16 x1, Fix16 y1);

// Where a line with differences (delx, dely) crosses the row at height y above its start, as an
// offset in x: FLOOR rounds delx * y / dely down (dely > 0), CEILING up (dely < 0), BELOW takes
// the largest integer below it (dely > 0). One division where that is exact, the loop form
// elsewhere.
enum class CrossingForm { FLOOR, CEILING, BELOW };
int32_t line_crossing(CrossingForm form, int32_t delx, int32_t y, int32_t dely);

// The columns where a line crosses rows: for the heights y = first, first + FIX_ONE, ... (rows
// of them), the column of x plus the crossing line_crossing(form, delx, y, dely) (minus it for
// CEILING, where the line runs down), floored, or rounded to the nearest. One 64-bit division
// per height where line_crossing divides at all of them and |x| < 2^30, line_crossing itself
// otherwise.
class CrossingColumns {
 public:
  CrossingColumns(CrossingForm form, bool rounded, Fix16 x, int32_t delx, int32_t dely,
                  int32_t first, int64_t rows);
  int32_t at(int32_t y) const {
    if (!divides_) return by_crossing(y);
    const int64_t n = xb_ + a_ * y, q = n / d_;
    return static_cast<int32_t>(n % d_ < 0 ? q - 1 : q);
  }

 private:
  int32_t by_crossing(int32_t y) const;  // line_crossing, then the column
  CrossingForm form_;
  bool rounded_;
  Fix16 x_;
  int32_t delx_, dely_;
  bool divides_;  // the divisor b is positive, |delx| < 2^28, |x| < 2^30, 0 <= y <= b throughout
  int64_t a_;     // delx
  int64_t xb_;    // (x [+ 1/2]) * b, less 1 for BELOW
  int64_t d_;     // 65536 b
};

// The crossing as the product of a rounded quotient corrected by one, as the edge writers took
// it: what line_crossing is held to.
namespace loop_form {
int32_t line_crossing(CrossingForm form, int32_t delx, int32_t y, int32_t dely);
}  // namespace loop_form

}  // namespace zv
