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
void assign_pen_offsets(NodeRef c, NodeRef h, int32_t n);
// The edges of the straight line between two true points, with current_weight.
void straight_line_edges(Fix16 x0, Fix16 y0, Fix16 x1, Fix16 y1);

}  // namespace zv
