// Path queries: the point, precontrol and postcontrol of a path at a time, the piece of a path
// between two times, the first time a path travels in a direction, and the times where two
// paths meet. Owns PathQueriesState g_path_queries (the bisection stack of the intersection
// search). Called by the operations (point, pre_control, post_control, subpath,
// direction_time, intersection_times); relies on the knots of path_choices.h, the cubic
// splitting of octants.h and the fixed-point and angle arithmetic.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

constexpr Fix16 NO_TIME = -FIX_ONE;             // a direction never taken, paths that never meet
constexpr int32_t BISECTION_LEVELS = 18;        // levels 0..17 of the intersection search
constexpr int32_t INTERSECTION_PATIENCE = 5000; // rejected pairs of halves before giving up

// One coordinate of one cubic at one level of the bisection: the differences of consecutive
// control points (scaled by 2^level) and the extremes of their partial sums 0, c1, c1 + c2,
// c1 + c2 + c3. Kept in 64 bits so that sums and the doubled offsets never overflow.
struct BisectionPacket {
  int64_t c1, c2, c3;
  int64_t lo, hi;
};
enum { PACKET_U = 0, PACKET_V = 1, PACKET_X = 2, PACKET_Y = 3 };  // x, y of the first; of the second

struct PathQueriesState {
  // [level][half: 0 left, 1 right][u, v of the first cubic; x, y of the second]; level 0 uses
  // only its right half (the whole cubics).
  BisectionPacket halves[BISECTION_LEVELS][2][4];
  int64_t saved_dx[BISECTION_LEVELS];   // offset of the start points when the level was split
  int64_t saved_dy[BISECTION_LEVELS];
  int64_t saved_tol[BISECTION_LEVELS];  // tolerance at that moment
  int32_t tol_step;                     // tolerance step of the current pass (0 or 3)
  int32_t cur_t;   // time on the first cubic, a leading 1 bit and one more bit per level;
                   // after the search 65536..131072 (Fix16 plus 1.0), or 0: no meeting
  int32_t cur_tt;  // the same for the second cubic
};
extern PathQueriesState g_path_queries;

void init_path_queries();

// ---- queries (path operands use explicit control points throughout) --------------------------
struct TimePair {
  Fix16 t, tt;
};
struct PointPair {
  Fix16 x, y;
};
enum class KnotPart { point, precontrol, postcontrol };

// The point or a control point of path h at time v (clamped on an open path, taken modulo the
// length on a cycle). Splits a segment of h in place when v is not a whole number.
PointPair point_at(Fix16 v, NodeRef h, KnotPart which);

// A new open path for the times a..b of path h, a <= b (the caller reverses the result for
// a > b); frees h. Times are clamped on an open path and shifted by the length on a cycle.
NodeRef path_between_times(Fix16 a, Fix16 b, NodeRef h);

// The first time at which h travels in direction (x, y): 0 for (0, 0), NO_TIME when never.
Fix16 time_of_direction(Fix16 x, Fix16 y, NodeRef h);

// Times (t, tt) at which h and hh meet, by pairs of segments in order and within a pair by the
// bisection order; (NO_TIME, NO_TIME) when they do not meet. A one-point path is made a dead
// cycle in place first.
TimePair meeting_times(NodeRef h, NodeRef hh);

// Doubles the six control-point differences of a cubic (x1..x3, y1..y3) until the largest
// magnitude reaches 2^27, so that the direction tests keep their precision (all 0: unchanged).
// All the doublings are one shift, by the count the largest magnitude's bit length gives.
void scale_up_coefficients(int32_t* const (&c)[6]);
namespace loop_form {
void scale_up_coefficients(int32_t* const (&c)[6]);  // one doubling per pass
}  // namespace loop_form

// The bisection search on the cubic after knot p and the one after knot pp with the current
// tolerance step; leaves cur_t and cur_tt (cur_t 0: no meeting).
void intersect_segments(NodeRef p, NodeRef pp);

}  // namespace zv
