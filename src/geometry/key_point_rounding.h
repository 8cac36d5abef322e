// Key-point rounding (round_key_points): the points of an octant cycle where x or y turns back,
// and at the higher level the diagonal transitions, are moved onto the pixel grid with the pen's
// edge in view, and the pieces between them are stretched to follow. Owns KeyPointRoundingState
// g_key_points (the rounding tables). Called by build_octant_cycle (octants.h) between its
// passes; relies on the octant frames and knot axes (octants.h), the pens' offset lists
// (pens.h), the fixed-point arithmetic and the capacity error.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "geometry/octants.h"

namespace zv {

// What a rounding rounds for, set by build_octant_cycle.
struct RoundingSetup {
  NodeRef pen;        // the pen whose edges the key points make room for; NULL_REF: none
  int path_kind;      // PATH_KIND_CONTOUR or PATH_KIND_DOUBLE
  Fix16 grain;        // the grid's spacing (> 0; see rounding_grain)
  Fix16 coord_limit;  // the extremes are moved no farther out than this
};

// ---- module state -------------------------------------------------------------------------------
// One table per pass: entry k is a transition point of the cycle, its coordinate before and after
// rounding (in the frame that does not negate it) and the node it belongs to. The slot after
// the last entry repeats the first, so that interval k runs from entry k to entry k + 1.
struct KeyPointRoundingState {
  int32_t entries;                           // entries in use, at most ROUNDING_TABLE_SIZE
  Fix16 before[ROUNDING_TABLE_SIZE + 1];     // the coordinate as the subdivision left it
  Fix16 after[ROUNDING_TABLE_SIZE + 1];      // where rounding puts it
  NodeRef node_of[ROUNDING_TABLE_SIZE + 1];  // the node whose point it is
};
extern KeyPointRoundingState g_key_points;

void init_key_point_rounding();  // empty tables

// The grid's spacing for the granularity internal quantity g: |g|, or one pixel when g is 0.
Fix16 rounding_grain(Fix16 g);

// Rounds the x extremes, then the y extremes, of a cycle after quadrant subdivision (every
// piece of code 1..4, in its own frame).
void round_extremes(NodeRef head, const RoundingSetup& setup);
// Rounds the diagonal transitions of a cycle after octant subdivision (codes 1..8, skewed).
void round_diagonals(NodeRef head, const RoundingSetup& setup);

}  // namespace zv
