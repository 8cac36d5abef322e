// Key-point rounding: the points where a cycle turns back on an axis, or crosses a diagonal, are
// moved onto the pixel grid, so that a stem or a bowl gets the same whole number of pixels
// wherever it stands.
//
// Data. The cycle is a ring of KnotNodes in their octant frames (octants.h). A transition is a
// node q whose code differs from its predecessor's on the axis in question; its coordinate b
// there (taken in the frame that does not negate it) and its rounded place a go into the
// tables of g_key_points (at most ROUNDING_TABLE_SIZE per pass; the slot after the last entry
// repeats the first). Only a transition whose tangent runs within NEARLY_STRAIGHT of the axis
// across it is a key point and moves; the others keep a = b but still bound the intervals.
//
// Phases.
//  1. Extremes (round_key_points > 0), after quadrant subdivision, first on x, then on y: each
//     key point goes to the nearest grid line (ties upward) once the pen's edge on that side is
//     added, so that the edge, not the path, lands on the grid. A double path (a stroke, drawn
//     out and back) uses the pen's two opposite edges balanced about the path. The rounded
//     place is held within coord_limit.
//  2. Diagonals (round_key_points > 1), after octant subdivision: a point where the cycle
//     crosses from one octant into its mirror across the diagonal (codes 4 apart) moves in
//     the skewed frame to a grid line shifted by half a grain, with the pen's diagonal edges.
//     In the skewed frame x is x - y, so moving x by a moves the true point by a/2 across and
//     y is moved by half of it back: the halvings round odd steps by the rule of half_step.
//  3. Safety, for both: an interval between successive entries may neither reverse nor stretch
//     more than twice (on x and, at the diagonals, on y too); a pass over all intervals undoes
//     the rounding of both ends of every unsafe one, and passes repeat until none is unsafe.
//     Each pass undoes at least one entry, so there are at most entries + 1 passes; each polls
//     the break key.
//  4. Stretching: every node from one entry up to the next is mapped by the affine map that
//     takes the interval's ends before to its ends after (a factor 0..2, 1 for an interval of
//     one point), its point and right control and the next node's left control alike.
//
// Invariants. Safe intervals keep every piece monotone in its frame; entries that do not move
// leave their interval's nodes as they were, so a cycle without key points is unchanged.
//
// Limits. Coordinates reach at most 2^28 in magnitude (the caller's clamp), 2^29 in a skewed
// frame, so interval lengths and their doubles fit in 32 bits; the safety tests are formed in
// 64 bits all the same, because a granularity may be as large as 2^31 - 1 and put a rounded
// place anywhere.
#include "geometry/key_point_rounding.h"

#include <algorithm>
#include <cstdlib>

#include "arith/fixed_point.h"
#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "pool_strings.h"
#include "text/error_report.h"

namespace zv {

KeyPointRoundingState g_key_points;

void init_key_point_rounding() { g_key_points.entries = 0; }

Fix16 rounding_grain(Fix16 g) {
  if (g == 0) return FIX_ONE;
  if (g == INT32_MIN) return FIX_INFINITY;
  return g < 0 ? -g : g;
}

namespace {

constexpr int32_t NEARLY_STRAIGHT = 655;  // 0.01 in Fix16: a tangent this close to an axis

inline int code_of(NodeRef p) { return right_kind(p); }

// b moved to the nearest point that lies on the grain once o is added; ties go up. Formed in
// 64 bits (b may lie near the 32-bit limit) and brought back into range.
Fix16 snap_to_grain(Fix16 b, int64_t o, Fix16 grain) {
  const int64_t g = grain;
  int64_t a = int64_t{b} + o;
  if (a >= 0) {
    a = a - (a % g) - o;
  } else {
    a = a + ((-(a + 1)) % g) - g + 1 - o;
  }
  if (b - a >= a + g - b) a += g;
  return static_cast<Fix16>(std::clamp<int64_t>(a, -FIX_INFINITY, FIX_INFINITY));
}

// The snap of the middle between two opposite pen edges u and -v (a double path's balance).
Fix16 balanced_snap(Fix16 u, Fix16 v, Fix16 grain) {
  return snap_to_grain(wrap_add(u, u), wrap_neg(wrap_add(u, v)), grain) / 2;
}

// The vertices that bound a pen's octant list for code c: its first, and its last (the first's
// predecessor); an offset's x and y are in that code's skewed frame.
NodeRef first_vertex(NodeRef pen, int c) { return pen_list(pen, c); }
NodeRef last_vertex(NodeRef pen, int c) { return offset_prev(pen_list(pen, c)); }

void store_rounding(Fix16 b, Fix16 a, NodeRef q) {
  if (g_key_points.entries >= ROUNDING_TABLE_SIZE)
    raise_capacity(S_OCT_ROUNDING_TABLE, ROUNDING_TABLE_SIZE);
  const int32_t n = g_key_points.entries++;
  g_key_points.before[n] = b;
  g_key_points.after[n] = a;
  g_key_points.node_of[n] = q;
}

inline bool unmoved(int32_t k) {
  return g_key_points.after[k] == g_key_points.before[k] &&
         g_key_points.after[k + 1] == g_key_points.before[k + 1];
}

// The safety passes of both roundings (phase 3): unsafe(k, a) judges interval k, where a is
// the after value of entry k as the pass found it (before the pass undid anything at k).
template <class Unsafe>
void make_rounding_safe(Unsafe unsafe) {
  const int32_t n = g_key_points.entries;
  Fix16* before = g_key_points.before;
  Fix16* after = g_key_points.after;
  before[n] = before[0];
  g_key_points.node_of[n] = g_key_points.node_of[0];
  bool safe;
  do {
    check_interrupt();
    after[n] = after[0];
    safe = true;
    Fix16 next_a = after[0];
    for (int32_t k = 0; k < n; ++k) {
      const Fix16 a_k = next_a;
      next_a = after[k + 1];
      if (unsafe(k, a_k)) {
        safe = false;
        after[k] = before[k];
        if (k == n - 1) after[0] = before[0]; else after[k + 1] = before[k + 1];
      }
    }
  } while (!safe);
}

// ---- the extremes -------------------------------------------------------------------------------

// An interval of the extremes may neither reverse nor stretch more than twice.
bool extreme_interval_unsafe(int32_t k, Fix16 a_k) {
  const Fix16* before = g_key_points.before;
  const Fix16* after = g_key_points.after;
  const int64_t delta_b = int64_t{before[k + 1]} - before[k];
  const int64_t delta_a = delta_b >= 0 ? int64_t{after[k + 1]} - a_k : int64_t{a_k} - after[k + 1];
  return delta_a < 0 || delta_a > std::llabs(2 * delta_b);
}

// The pen's edge that a key point on this axis makes room for, when the point is stored
// unnegated (plain) or not. The first vertices of the octant lists hold in their y word the
// coordinate across the axis: on x the pen's E (code 5) and W (code 7) edges, on y its S (code
// 1: its first vertex is the pen's lowest) and N (code 2).
Fix16 extreme_pen_edge(const RoundingSetup& s, bool on_x, bool plain) {
  if (s.pen == NULL_REF) return 0;
  const Fix16 e_or_s = offset_y(first_vertex(s.pen, on_x ? 5 : 1));
  const Fix16 w_or_n = offset_y(first_vertex(s.pen, on_x ? 7 : 2));
  if (s.path_kind == PATH_KIND_DOUBLE) {
    return on_x ? balanced_snap(e_or_s, w_or_n, s.grain) : balanced_snap(w_or_n, e_or_s, s.grain);
  }
  return on_x ? (plain ? w_or_n : e_or_s) : (plain ? e_or_s : w_or_n);
}

// The x (on_x) or y pass of phase 1, with its safety passes and its stretching.
void round_extremes_on(NodeRef head, const RoundingSetup& s, bool on_x) {
  const KnotAxis& A = on_x ? X_AXIS : Y_AXIS;
  g_key_points.entries = 0;
  NodeRef p = head;
  do {
    const NodeRef q = knot_next(p);
    const int cp = code_of(p), cq = code_of(q);
    const bool turns = on_x ? ((cp ^ cq) & 1) != 0 : ((cp > 2) != (cq > 2));
    if (turns) {
      const bool plain = on_x ? (cq % 2 == 1) : (cq <= 2);  // q's frame does not negate
      const Fix16 b = plain ? A.point(q) : -A.point(q);
      Fix16 a = b;
      if (std::abs(A.point(q) - A.right(q)) < NEARLY_STRAIGHT ||
          std::abs(A.point(q) + A.left(q)) < NEARLY_STRAIGHT) {
        a = snap_to_grain(b, extreme_pen_edge(s, on_x, plain), s.grain);
      }
      store_rounding(b, std::clamp(a, -s.coord_limit, s.coord_limit), q);
    }
    p = q;
  } while (p != head);
  const int32_t n = g_key_points.entries;
  if (n == 0) return;
  make_rounding_safe(extreme_interval_unsafe);
  const Fix16* before = g_key_points.before;
  const Fix16* after = g_key_points.after;
  for (int32_t k = n - 1; k >= 0; --k) {
    if (unmoved(k)) continue;
    const NodeRef first = g_key_points.node_of[k];
    const int c = code_of(first);
    const bool plain = on_x ? (c % 2 == 1) : (c <= 2);
    const Fix16 b = plain ? before[k] : -before[k];
    const Fix16 a = plain ? after[k] : -after[k];
    const Frac28 alpha = before[k] == before[k + 1]
                             ? FRAC_ONE
                             : frac_div(after[k + 1] - after[k], before[k + 1] - before[k]);
    const NodeRef stop = g_key_points.node_of[k + 1];
    NodeRef r = first;
    do {
      const NodeRef next = knot_next(r);
      A.set_point(r, frac_mul(alpha, A.point(r) - b) + a);
      A.set_right(r, frac_mul(alpha, A.right(r) - b) + a);
      A.set_left(next, frac_mul(alpha, A.left(next) - b) + a);
      r = next;
    } while (r != stop);
  }
}

// ---- the diagonals ------------------------------------------------------------------------------

// A coordinate at one end of an interval, before and after rounding.
struct RoundedEnd {
  Fix16 before, after;
};

// Both coordinates at both ends of diagonal interval k, in the frame of the node of entry k.
struct DiagonalInterval {
  RoundedEnd x_start, x_end;  // the skewed x (x - y) at entry k and at entry k + 1
  RoundedEnd y_start, y_end;  // y, moved back by half of x's move
};

// half of an odd or even difference as the diagonal pass rounds it
inline int32_t half_step(int32_t diff, bool swapped, bool far_end) {
  if (diff % 2 == 0) return diff / 2;
  // near end: -1 for swapped codes, +1 otherwise; far end the other way round
  const int32_t adjust = (swapped != far_end) ? -1 : 1;
  return (diff + adjust) / 2;
}

// Interval k as the tables stand; first is the point of entry 0's node as it was before any
// stretching (the first interval moves that node before the last one reads it).
DiagonalInterval diagonal_interval(int32_t k, FixPoint first) {
  const NodeRef p = g_key_points.node_of[k];
  const NodeRef pp = g_key_points.node_of[k + 1];
  const int cp = code_of(p);
  const bool swapped = cp > 4;
  DiagonalInterval v{{g_key_points.before[k], g_key_points.after[k]},
                     {g_key_points.before[k + 1], g_key_points.after[k + 1]},
                     {0, 0},
                     {0, 0}};
  const FixPoint end = pp == g_key_points.node_of[0] ? first : FixPoint{knot_x(pp), knot_y(pp)};
  if (v.x_end.after == v.x_end.before) {
    const FixPoint from = from_octant_frame(end.x, end.y, code_of(pp));
    const FixPoint c = to_octant_frame(from.x, from.y, cp);
    v.x_end = {c.x, c.x};
    v.y_end = {c.y, c.y};
    if (swapped) v.x_start = {-v.x_start.before, -v.x_start.after};
  } else {
    if (swapped) {
      v.x_end = {-v.x_end.before, -v.x_end.after};
      v.x_start = {-v.x_start.before, -v.x_start.after};
    }
    v.y_end.before = end.y - v.x_end.before;
    v.y_end.after = v.y_end.before - half_step(v.x_end.after - v.x_end.before, swapped, true);
  }
  v.y_start.before = knot_y(p);
  v.y_start.after =
      v.y_start.before - half_step(v.x_start.after - v.x_start.before, swapped, false);
  return v;
}

// The rounding of a diagonal interval reverses or stretches more than twice on x or on y.
bool diagonal_interval_unsafe(const DiagonalInterval& v) {
  auto step = [](Fix16 to, Fix16 from) { return int64_t{to} - from; };
  return v.x_end.after < v.x_start.after || v.y_end.after < v.y_start.after ||
         step(v.x_end.after, v.x_start.after) > 2 * step(v.x_end.before, v.x_start.before) ||
         step(v.y_end.after, v.y_start.after) > 2 * step(v.y_end.before, v.y_start.before);
}

// The pen's diagonal edge that a key point of code cq makes room for: D(c) is the x of the last
// vertex of code c's list; a double path balances opposite edges.
Fix16 diagonal_pen_edge(const RoundingSetup& s, int cq) {
  if (s.pen == NULL_REF) return 0;
  auto D = [&](int c) { return offset_x(last_vertex(s.pen, c)); };
  if (s.path_kind == PATH_KIND_CONTOUR) return cq <= 4 ? D(cq) : -D(cq);
  if (cq == 1 || cq == 5) return balanced_snap(D(1), -D(4), s.grain);
  if (cq == 4 || cq == 8) return -balanced_snap(D(1), -D(4), s.grain);
  if (cq == 2 || cq == 6) return balanced_snap(D(2), -D(3), s.grain);
  return -balanced_snap(D(2), -D(3), s.grain);
}

}  // namespace

void round_extremes(NodeRef head, const RoundingSetup& setup) {
  round_extremes_on(head, setup, true);
  round_extremes_on(head, setup, false);
}

void round_diagonals(NodeRef head, const RoundingSetup& setup) {
  g_key_points.entries = 0;
  const Fix16 g = setup.grain;
  NodeRef p = head;
  do {
    const NodeRef q = knot_next(p);
    const int cp = code_of(p), cq = code_of(q);
    if (cp != cq) {
      const Fix16 b = cq > 4 ? -knot_x(q) : knot_x(q);
      Fix16 a = b;
      if (std::abs(cp - cq) == 4 && (std::abs(knot_x(q) - right_x(q)) < NEARLY_STRAIGHT ||
                                      std::abs(knot_x(q) + left_x(q)) < NEARLY_STRAIGHT)) {
        const int64_t o = int64_t{diagonal_pen_edge(setup, cq)} + g / 2;
        a = cq % 2 == 1 ? snap_to_grain(b, o, g) : snap_to_grain(b - 1, o, g);
      }
      store_rounding(b, a, q);
    }
    p = q;
  } while (p != head);
  const int32_t n = g_key_points.entries;
  if (n == 0) return;
  Fix16* before = g_key_points.before;
  Fix16* after = g_key_points.after;
  const FixPoint first{knot_x(g_key_points.node_of[0]), knot_y(g_key_points.node_of[0])};
  make_rounding_safe([&](int32_t k, Fix16 a_k) {
    if (a_k == before[k] && after[k + 1] == before[k + 1]) return false;
    const Fix16 keep = after[k];
    after[k] = a_k;
    const DiagonalInterval v = diagonal_interval(k, first);
    after[k] = keep;
    return diagonal_interval_unsafe(v);
  });
  after[n] = after[0];
  for (int32_t k = 0; k < n; ++k) {
    if (unmoved(k)) continue;
    const DiagonalInterval v = diagonal_interval(k, first);
    const RoundedEnd &x0 = v.x_start, &x1 = v.x_end, &y0 = v.y_start, &y1 = v.y_end;
    const Frac28 alpha =
        x0.before == x1.before ? FRAC_ONE : frac_div(x1.after - x0.after, x1.before - x0.before);
    const Frac28 beta =
        y0.before == y1.before ? FRAC_ONE : frac_div(y1.after - y0.after, y1.before - y0.before);
    const NodeRef stop = g_key_points.node_of[k + 1];
    NodeRef r = g_key_points.node_of[k];
    do {
      const NodeRef next = knot_next(r);
      set_knot_x(r, frac_mul(alpha, knot_x(r) - x0.before) + x0.after);
      set_right_x(r, frac_mul(alpha, right_x(r) - x0.before) + x0.after);
      set_left_x(next, frac_mul(alpha, left_x(next) - x0.before) + x0.after);
      set_knot_y(r, frac_mul(beta, knot_y(r) - y0.before) + y0.after);
      set_right_y(r, frac_mul(beta, right_y(r) - y0.before) + y0.after);
      set_left_y(next, frac_mul(beta, left_y(next) - y0.before) + y0.after);
      r = next;
    } while (r != stop);
  }
}

}  // namespace zv
