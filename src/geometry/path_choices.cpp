#include "geometry/path_choices.h"

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

PathChoicesState g_path_choices;

void init_path_choices() {
  PathChoicesState& s = g_path_choices;
  for (int k = 0; k <= PATH_RUN_KNOTS; ++k) {
    s.chord_x[k] = 0;
    s.chord_y[k] = 0;
    s.chord_len[k] = 0;
    s.turning[k] = 0;
    s.outgoing[k] = 0;
    s.coef_u[k] = 0;
    s.coef_v[k] = 0;
    s.coef_w[k] = 0;
  }
}

// ================================================================================================
// Knots and whole paths
// ================================================================================================

NodeRef new_knot(Fix16 x, Fix16 y) {
  NodeRef p = alloc_node(KNOT_NODE_SIZE);
  write_second_half(p, 0);
  set_knot_next(p, p);
  set_left_kind(p, SIDE_ENDPOINT);
  set_right_kind(p, SIDE_ENDPOINT);
  set_knot_x(p, x);
  set_knot_y(p, y);
  for (int w = 3; w < KNOT_NODE_SIZE; ++w) write_first_half(p + w, 0);
  return p;
}

NodeRef new_explicit_knot(Fix16 x, Fix16 y, Fix16 lx, Fix16 ly, Fix16 rx, Fix16 ry) {
  const NodeRef p = new_knot(x, y);
  set_left_kind(p, SIDE_EXPLICIT);
  set_right_kind(p, SIDE_EXPLICIT);
  set_left_x(p, lx);
  set_left_y(p, ly);
  set_right_x(p, rx);
  set_right_y(p, ry);
  return p;
}

NodeRef copy_knot(NodeRef p) {
  NodeRef q = alloc_node(KNOT_NODE_SIZE);
  for (int w = 0; w < KNOT_NODE_SIZE; ++w) write_word(q + w, read_word(p + w));
  set_knot_next(q, NULL_REF);
  return q;
}

NodeRef copy_path(NodeRef p) {
  NodeRef first = copy_knot(p);
  NodeRef last = first;
  for (NodeRef s = knot_next(p); s != p; s = knot_next(s)) {
    NodeRef c = copy_knot(s);
    set_knot_next(last, c);
    last = c;
  }
  set_knot_next(last, first);
  return first;
}

void take_right_side(NodeRef q, NodeRef p) {
  set_right_kind(q, right_kind(p));
  set_knot_next(q, knot_next(p));
  set_right_x(q, right_x(p));
  set_right_y(q, right_y(p));
  release_node(p, KNOT_NODE_SIZE);
}

void free_path(NodeRef p) {
  if (p != NULL_REF) release_ring(p, KNOT_NODE_SIZE);  // knot_next is the ring's link
}

int32_t path_knot_count(NodeRef p) {
  int32_t n = 0;
  NodeRef s = p;
  do {
    ++n;
    s = knot_next(s);
  } while (s != p);
  return n;
}

// ================================================================================================
// Choosing the control points
//
// A path expression leaves at each knot what the user said about the two sides: an explicit
// control point, a direction, a curl, or nothing ("free"), each with a tension. Knots where a
// side is not free break the path into runs; inside a run every knot is free on both sides.
// For a run of n segments z0..zn the unknowns are the offset angles theta_k between chord k
// and the direction leaving z_k. Requiring the mock curvature to be continuous at every inner
// knot gives one linear equation per knot,
//
//     A_k theta_(k-1) + (B_k + C_k) theta_k + D_k theta_(k+1) = -B_k psi_k - D_k psi_(k+1),
//
// where psi_k is the turning of the chord at z_k; a direction or a curl at an end of the run
// supplies the first and the last equation. Forward elimination rewrites equation k as
//
//     theta_k + u_k theta_(k+1) = v_k + w_k theta_0,
//
// (w only matters for cycles, where theta_0 is itself unknown until the cycle closes) and a
// backward sweep then gives every theta. An unbroken cycle (all knots free) is opened at its
// first knot, which is marked SIDE_CYCLE_MARK: its equation is used twice, once as the start
// and once as the end, and the chord walk computes one extra entry for it.
//
// From the two offset angles of a segment and its tensions, arm_velocity gives the length of
// each control arm relative to the chord; at-least tensions shorten an arm so that the curve
// stays inside the triangle of the chord and the two directions.
//
// Arithmetic: angles are Angle20, lengths Fix16, ratios and coefficients Frac28; every product
// and quotient is frac_mul/frac_div/scaled_div with their rounding, so that the result is the
// same bit for bit on every host. Sums are 32-bit; one that leaves the 32-bit range (chords
// of more than about 16000 units, or coordinates near the limit) saturates and sets the
// overflow flag, which the error at the end reports. The arrays hold at most
// PATH_RUN_KNOTS + 1 entries: a longer run ends the job with the path-size capacity error.
// ================================================================================================

namespace {

// Sums, differences and small multiples of the solver. Within the 32-bit range they are exact;
// a result beyond it saturates at +-FIX_MAX and sets the overflow flag (as every product and
// quotient does), so that the overflow error at the end reports it instead of leaving a
// silently wrong path.
inline int32_t saturate(int64_t v) {
  if (v > FIX_MAX) {
    note_arith_overflow();
    return FIX_MAX;
  }
  if (v < -int64_t{FIX_MAX}) {
    note_arith_overflow();
    return -FIX_MAX;
  }
  return static_cast<int32_t>(v);
}
inline int32_t sat_add(int32_t a, int32_t b) { return saturate(int64_t{a} + b); }
inline int32_t sat_sub(int32_t a, int32_t b) { return saturate(int64_t{a} - b); }
inline int32_t sat_mul(int32_t a, int32_t b) { return saturate(int64_t{a} * b); }
inline int32_t sat_neg(int32_t a) { return saturate(-int64_t{a}); }
inline int32_t sat_abs(int32_t a) { return a < 0 ? sat_neg(a) : a; }

constexpr Frac28 FRAC_TWO = 536870912;     // 2.0
constexpr Frac28 FRAC_THREE = 805306368;   // 3.0
constexpr Frac28 FRAC_FOUR = 1073741824;   // 4.0
constexpr Fix16 FIX_TWO = 131072;          // 2.0
constexpr Fix16 FIX_THREE = 196608;        // 3.0

// Quotients whose divisor cannot be 0 for a well-formed path; a zero divisor (which only a
// corrupted path could give) counts as an overflow instead of trapping.
inline Frac28 safe_frac_div(int32_t p, int32_t q) {
  if (q == 0) {
    note_arith_overflow();
    return p < 0 ? -FIX_MAX : FIX_MAX;
  }
  return frac_div(p, q);
}
inline Fix16 safe_scaled_div(int32_t p, int32_t q) {
  if (q == 0) {
    note_arith_overflow();
    return p < 0 ? -FIX_MAX : FIX_MAX;
  }
  return scaled_div(p, q);
}

// An angle of more than 180 degrees in magnitude is brought back by one turn; exactly +-180
// stays as it is.
inline Angle20 reduce_angle(Angle20 a) {
  if (sat_abs(a) > ANGLE_180) return a > 0 ? sat_sub(a, ANGLE_360) : sat_add(a, ANGLE_360);
  return a;
}

// Direction of the vector (dx, dy), which the callers never pass as (0, 0).
inline Angle20 angle_of(int32_t dx, int32_t dy) { return vector_angle(dx, dy); }

// Turns a free side at a breakpoint into a curl 1 (no usable vector) or a given direction.
void settle_free_left(NodeRef q) {
  int32_t dx = sat_sub(right_x(q), knot_x(q));
  int32_t dy = sat_sub(right_y(q), knot_y(q));
  if (dx == 0 && dy == 0) {
    set_left_kind(q, SIDE_CURL);
    set_left_curl(q, FIX_ONE);
  } else {
    set_left_kind(q, SIDE_GIVEN);
    set_left_given(q, angle_of(dx, dy));
  }
}
void settle_free_right(NodeRef p) {
  int32_t dx = sat_sub(knot_x(p), left_x(p));
  int32_t dy = sat_sub(knot_y(p), left_y(p));
  if (dx == 0 && dy == 0) {
    set_right_kind(p, SIDE_CURL);
    set_right_curl(p, FIX_ONE);
  } else {
    set_right_kind(p, SIDE_GIVEN);
    set_right_given(p, angle_of(dx, dy));
  }
}

// Which knots coincide? Consecutive knots at the same point get a degenerate explicit segment,
// and the neighbouring free sides become curl 1.
void join_equal_knots(NodeRef h) {
  NodeRef p = h;
  do {
    NodeRef q = knot_next(p);
    if (knot_x(p) == knot_x(q) && knot_y(p) == knot_y(q) && right_kind(p) > SIDE_EXPLICIT) {
      set_right_kind(p, SIDE_EXPLICIT);
      if (left_kind(p) == SIDE_FREE) {
        set_left_kind(p, SIDE_CURL);
        set_left_curl(p, FIX_ONE);
      }
      set_left_kind(q, SIDE_EXPLICIT);
      if (right_kind(q) == SIDE_FREE) {
        set_right_kind(q, SIDE_CURL);
        set_right_curl(q, FIX_ONE);
      }
      set_right_x(p, knot_x(p));
      set_left_x(q, knot_x(p));
      set_right_y(p, knot_y(p));
      set_left_y(q, knot_y(p));
    }
    p = q;
  } while (p != h);
}

// What does the run from p to q look like? Its chords, their lengths and turning angles.
// Returns n, the number of segments of the run.
int32_t measure_run(NodeRef p, NodeRef q) {
  PathChoicesState& g = g_path_choices;
  int32_t k = 0;
  int32_t n = PATH_RUN_KNOTS;
  NodeRef s = p;
  do {
    NodeRef t = knot_next(s);
    g.chord_x[k] = sat_sub(knot_x(t), knot_x(s));
    g.chord_y[k] = sat_sub(knot_y(t), knot_y(s));
    g.chord_len[k] = hypot_sum(g.chord_x[k], g.chord_y[k]);
    if (k > 0) {
      Frac28 sine = safe_frac_div(g.chord_y[k - 1], g.chord_len[k - 1]);
      Frac28 cosine = safe_frac_div(g.chord_x[k - 1], g.chord_len[k - 1]);
      int32_t along = sat_add(frac_mul(g.chord_x[k], cosine), frac_mul(g.chord_y[k], sine));
      int32_t across = sat_sub(frac_mul(g.chord_y[k], cosine), frac_mul(g.chord_x[k], sine));
      g.turning[k] = (along == 0 && across == 0) ? 0 : vector_angle(along, across);
    }
    if (k == PATH_RUN_KNOTS - 1) raise_capacity(S_PATHS_CAPACITY, PATH_RUN_KNOTS);
    ++k;
    s = t;
    if (s == q) n = k;
  } while (k < n || left_kind(s) == SIDE_CYCLE_MARK);
  g.turning[k] = (k == n) ? 0 : g.turning[1];
  return n;
}

// The closed form of end_curl_factor for two unit tensions: (2 gamma + 1) / (gamma + 2).
inline Frac28 unit_curl_factor(Fix16 gamma) {
  return safe_frac_div(sat_add(sat_add(gamma, gamma), FIX_ONE), sat_add(gamma, FIX_TWO));
}

// A straight segment from p to q (curl at both ends): control points a third of the chord from
// each end, or chord / (3 tension) for other tensions.
void place_straight(NodeRef p, NodeRef q) {
  const PathChoicesState& g = g_path_choices;
  set_right_kind(p, SIDE_EXPLICIT);
  set_left_kind(q, SIDE_EXPLICIT);
  Fix16 lt = sat_abs(left_tension(q));
  Fix16 rt = sat_abs(right_tension(p));
  auto third = [](int32_t d) { return d >= 0 ? sat_add(d, 1) / 3 : sat_sub(d, 1) / 3; };
  if (rt == UNITY_TENSION) {
    set_right_x(p, sat_add(knot_x(p), third(g.chord_x[0])));
    set_right_y(p, sat_add(knot_y(p), third(g.chord_y[0])));
  } else {
    Frac28 ff = safe_frac_div(FIX_ONE, sat_mul(3, rt));
    set_right_x(p, sat_add(knot_x(p), frac_mul(g.chord_x[0], ff)));
    set_right_y(p, sat_add(knot_y(p), frac_mul(g.chord_y[0], ff)));
  }
  if (lt == UNITY_TENSION) {
    set_left_x(q, sat_sub(knot_x(q), third(g.chord_x[0])));
    set_left_y(q, sat_sub(knot_y(q), third(g.chord_y[0])));
  } else {
    Frac28 ff = safe_frac_div(FIX_ONE, sat_mul(3, lt));
    set_left_x(q, sat_sub(knot_x(q), frac_mul(g.chord_x[0], ff)));
    set_left_y(q, sat_sub(knot_y(q), frac_mul(g.chord_y[0], ff)));
  }
}

// The mock-curvature equation at knot s (index k > 0), r its predecessor and t its successor.
// Fills u[k], v[k], w[k].
void curvature_equation(NodeRef r, NodeRef s, NodeRef t, int32_t k) {
  PathChoicesState& g = g_path_choices;
  Frac28 aa, bb;
  int32_t dd, ee;
  Fix16 rt_r = sat_abs(right_tension(r));
  if (rt_r == UNITY_TENSION) {
    aa = FRAC_HALF;
    dd = sat_mul(2, g.chord_len[k]);
  } else {
    aa = safe_frac_div(FIX_ONE, sat_sub(sat_mul(3, rt_r), FIX_ONE));
    dd = frac_mul(g.chord_len[k], sat_sub(FRAC_THREE, safe_frac_div(FIX_ONE, rt_r)));
  }
  Fix16 lt_t = sat_abs(left_tension(t));
  if (lt_t == UNITY_TENSION) {
    bb = FRAC_HALF;
    ee = sat_mul(2, g.chord_len[k - 1]);
  } else {
    bb = safe_frac_div(FIX_ONE, sat_sub(sat_mul(3, lt_t), FIX_ONE));
    ee = frac_mul(g.chord_len[k - 1], sat_sub(FRAC_THREE, safe_frac_div(FIX_ONE, lt_t)));
  }
  Frac28 cc = sat_sub(FRAC_ONE, frac_mul(g.coef_u[k - 1], aa));
  dd = frac_mul(dd, cc);
  Fix16 lt = sat_abs(left_tension(s));
  Fix16 rt = sat_abs(right_tension(s));
  if (lt != rt) {
    if (lt < rt) {
      Frac28 ff = safe_frac_div(lt, rt);
      dd = frac_mul(dd, frac_mul(ff, ff));
    } else {
      Frac28 ff = safe_frac_div(rt, lt);
      ee = frac_mul(ee, frac_mul(ff, ff));
    }
  }
  Frac28 ff = safe_frac_div(ee, sat_add(ee, dd));
  g.coef_u[k] = frac_mul(ff, bb);
  int32_t acc = sat_neg(frac_mul(g.turning[k + 1], g.coef_u[k]));
  if (right_kind(r) == SIDE_CURL) {
    g.coef_w[k] = 0;
    g.coef_v[k] = sat_sub(acc, frac_mul(g.turning[1], sat_sub(FRAC_ONE, ff)));
  } else {
    ff = safe_frac_div(sat_sub(FRAC_ONE, ff), cc);
    acc = sat_sub(acc, frac_mul(g.turning[k], ff));
    ff = frac_mul(ff, aa);
    g.coef_v[k] = sat_sub(acc, frac_mul(g.coef_v[k - 1], ff));
    g.coef_w[k] = g.coef_w[k - 1] == 0 ? 0 : sat_neg(frac_mul(g.coef_w[k - 1], ff));
  }
}

// The cycle closes at index n: theta_n = aa + bb theta_n gives theta_n (= theta_0), which is
// then folded into every v.
void close_cycle(int32_t n) {
  PathChoicesState& g = g_path_choices;
  int32_t aa = 0;
  int32_t bb = FRAC_ONE;
  int32_t k = n;
  do {
    --k;
    if (k == 0) k = n;
    aa = sat_sub(g.coef_v[k], frac_mul(aa, g.coef_u[k]));
    bb = sat_sub(g.coef_w[k], frac_mul(bb, g.coef_u[k]));
  } while (k != n);
  aa = safe_frac_div(aa, sat_sub(FRAC_ONE, bb));
  g.outgoing[n] = aa;
  g.coef_v[0] = aa;
  for (k = 1; k < n; ++k) g.coef_v[k] = sat_add(g.coef_v[k], frac_mul(aa, g.coef_w[k]));
}

}  // namespace

Frac28 arm_velocity(Frac28 sa, Frac28 ca, Frac28 sb, Frac28 cb, Fix16 t) {
  int32_t acc = frac_mul(sat_sub(sa, sb / 16), sat_sub(sb, sa / 16));
  acc = frac_mul(acc, sat_sub(ca, cb));
  int32_t num = sat_add(FRAC_TWO, frac_mul(acc, 379625062));
  int32_t denom =
      sat_add(sat_add(FRAC_THREE, frac_mul(ca, 497706707)), frac_mul(cb, 307599661));
  if (t != UNITY_TENSION) num = safe_scaled_div(num, t);
  if (num / 4 >= denom || denom == 0) return FRAC_FOUR;
  return frac_div(num, denom);
}

Frac28 end_curl_factor(Fix16 gamma, Fix16 a, Fix16 b) {
  Frac28 alpha = safe_frac_div(FIX_ONE, a);
  Frac28 beta = safe_frac_div(FIX_ONE, b);
  int32_t num, denom;
  if (alpha <= beta) {
    Frac28 ff = safe_frac_div(alpha, beta);
    ff = frac_mul(ff, ff);
    gamma = frac_mul(gamma, ff);
    beta = beta / 4096;
    denom = sat_sub(sat_add(frac_mul(gamma, alpha), FIX_THREE), beta);
    num = sat_add(frac_mul(gamma, sat_sub(FRAC_THREE, alpha)), beta);
  } else {
    Frac28 ff = safe_frac_div(beta, alpha);
    ff = frac_mul(ff, ff);
    beta = frac_mul(beta, ff) / 4096;
    denom = sat_sub(sat_add(frac_mul(gamma, alpha), ff / 1365), beta);
    num = sat_add(frac_mul(gamma, sat_sub(FRAC_THREE, alpha)), beta);
  }
  if (int64_t{num} >= 4 * int64_t{denom} || denom == 0) return FRAC_FOUR;
  return frac_div(num, denom);
}

namespace {

// The directions of one segment relative to its chord.
struct SegmentAngles {
  Frac28 depart_sin;  // sine of the departure offset
  Frac28 depart_cos;  // its cosine
  Frac28 arrive_sin;  // sine of the arrival offset (sign turned)
  Frac28 arrive_cos;  // its cosine
};

// Right control of p and left control of q for segment k of the run, from the segment's
// directions and the tensions.
void place_controls(NodeRef p, NodeRef q, int32_t k, const SegmentAngles& a) {
  const PathChoicesState& g = g_path_choices;
  const Frac28 sa = a.depart_sin, ca = a.depart_cos, sb = a.arrive_sin, cb = a.arrive_cos;
  Fix16 lt = sat_abs(left_tension(q));
  Fix16 rt = sat_abs(right_tension(p));
  Frac28 arm_p = arm_velocity(sa, ca, sb, cb, rt);
  Frac28 arm_q = arm_velocity(sb, cb, sa, ca, lt);
  if ((right_tension(p) < 0 || left_tension(q) < 0) &&
      ((sa >= 0 && sb >= 0) || (sa <= 0 && sb <= 0))) {
    // At-least tensions: keep the arms inside the triangle of the chord and the directions.
    int32_t sine = sat_add(frac_mul(sat_abs(sa), cb), frac_mul(sat_abs(sb), ca));
    if (sine > 0) {
      sine = frac_mul(sine, FRAC_ONE + FIX_ONE);  // a safety factor of 1 + 2^-12
      if (right_tension(p) < 0 && compare_products(sat_abs(sb), FRAC_ONE, arm_p, sine) < 0)
        arm_p = frac_div(sat_abs(sb), sine);
      if (left_tension(q) < 0 && compare_products(sat_abs(sa), FRAC_ONE, arm_q, sine) < 0)
        arm_q = frac_div(sat_abs(sa), sine);
    }
  }
  const int32_t dx = g.chord_x[k], dy = g.chord_y[k];
  set_right_x(p, sat_add(knot_x(p), frac_mul(sat_sub(frac_mul(dx, ca), frac_mul(dy, sa)), arm_p)));
  set_right_y(p, sat_add(knot_y(p), frac_mul(sat_add(frac_mul(dy, ca), frac_mul(dx, sa)), arm_p)));
  set_left_x(q, sat_sub(knot_x(q), frac_mul(sat_add(frac_mul(dx, cb), frac_mul(dy, sb)), arm_q)));
  set_left_y(q, sat_sub(knot_y(q), frac_mul(sat_sub(frac_mul(dy, cb), frac_mul(dx, sb)), arm_q)));
  set_right_kind(p, SIDE_EXPLICIT);
  set_left_kind(q, SIDE_EXPLICIT);
}

// The first equation of the run from breakpoint p to q, from the right side of p: u, v, w of
// segment 0. True when the run needs no solving and its controls are placed already (two given
// directions, or two curls: a straight segment).
bool first_equation(NodeRef p, NodeRef q) {
  PathChoicesState& g = g_path_choices;
  const NodeRef t = knot_next(p);
  switch (right_kind(p)) {
    case SIDE_GIVEN:
      if (left_kind(t) == SIDE_GIVEN) {
        // Two given directions: nothing to solve.
        Angle20 aux = angle_of(g.chord_x[0], g.chord_y[0]);
        const SinCos depart = sin_cos(sat_sub(right_given(p), aux));
        const SinCos arrive = sin_cos(sat_sub(left_given(q), aux));
        place_controls(p, q, 0,
                       {depart.sine, depart.cosine, sat_neg(arrive.sine), arrive.cosine});
        return true;
      }
      g.coef_v[0] = reduce_angle(sat_sub(right_given(p), angle_of(g.chord_x[0], g.chord_y[0])));
      g.coef_u[0] = 0;
      g.coef_w[0] = 0;
      return false;
    case SIDE_CURL:
      if (left_kind(t) == SIDE_CURL) {
        place_straight(p, q);
        return true;
      } else {
        Fix16 cc = right_curl(p);
        Fix16 lt = sat_abs(left_tension(t));
        Fix16 rt = sat_abs(right_tension(p));
        g.coef_u[0] = (rt == UNITY_TENSION && lt == UNITY_TENSION)
                          ? unit_curl_factor(cc)
                          : end_curl_factor(cc, rt, lt);
        g.coef_v[0] = sat_neg(frac_mul(g.turning[1], g.coef_u[0]));
        g.coef_w[0] = 0;
      }
      return false;
    default:  // SIDE_FREE: the run is a whole cycle
      g.coef_u[0] = 0;
      g.coef_v[0] = 0;
      g.coef_w[0] = FRAC_ONE;
      return false;
  }
}

// The elimination over the knots 1..n of the run from p: a curvature equation at every free
// knot, until the end condition (a given direction or a curl at the last knot, or the cycle's
// closing at its mark) fixes outgoing[n].
void eliminate(NodeRef p, int32_t n) {
  PathChoicesState& g = g_path_choices;
  NodeRef r = p, s = knot_next(p);
  for (int32_t k = 1; k <= n; ++k) {
    const NodeRef t = knot_next(s);
    const int kind = left_kind(s);
    if (kind == SIDE_FREE || kind == SIDE_CYCLE_MARK) {
      curvature_equation(r, s, t, k);
      if (kind == SIDE_CYCLE_MARK) {
        close_cycle(n);
        return;
      }
    } else if (kind == SIDE_CURL) {
      Fix16 cc = left_curl(s);
      Fix16 lt = sat_abs(left_tension(s));
      Fix16 rt = sat_abs(right_tension(r));
      Frac28 ff = (rt == UNITY_TENSION && lt == UNITY_TENSION) ? unit_curl_factor(cc)
                                                               : end_curl_factor(cc, lt, rt);
      g.outgoing[n] = sat_neg(safe_frac_div(frac_mul(g.coef_v[n - 1], ff),
                                         sat_sub(FRAC_ONE, frac_mul(ff, g.coef_u[n - 1]))));
      return;
    } else if (kind == SIDE_GIVEN) {
      g.outgoing[n] =
          reduce_angle(sat_sub(left_given(s), angle_of(g.chord_x[n - 1], g.chord_y[n - 1])));
      return;
    } else {
      // Only a corrupted path gets here (an explicit or endpoint side inside a run).
      g.outgoing[n] = 0;
      return;
    }
    r = s;
    s = t;
  }
  g.outgoing[n] = 0;  // a run never reaches past its end knot; guard against a corrupted path
}

// Back substitution from outgoing[n], then the control points of every segment of the run.
void back_substitute(NodeRef p, int32_t n) {
  PathChoicesState& g = g_path_choices;
  for (int32_t k = n - 1; k >= 0; --k)
    g.outgoing[k] = sat_sub(g.coef_v[k], frac_mul(g.outgoing[k + 1], g.coef_u[k]));
  NodeRef s = p;
  int32_t k = 0;
  do {
    NodeRef t = knot_next(s);
    const SinCos depart = sin_cos(g.outgoing[k]);
    const SinCos arrive = sin_cos(sat_sub(sat_neg(g.turning[k + 1]), g.outgoing[k + 1]));
    place_controls(s, t, k, {depart.sine, depart.cosine, arrive.sine, arrive.cosine});
    ++k;
    s = t;
  } while (k != n);
}

// Solves the run of n segments from breakpoint p to breakpoint q (q = p for an unbroken cycle).
void solve_control_run(NodeRef p, NodeRef q, int32_t n) {
  if (first_equation(p, q)) return;
  eliminate(p, n);
  back_substitute(p, n);
}

}  // namespace

void choose_control_points(NodeRef path) {
  if (g_error.arith_overflow_flag) report_arith_overflow();
  const bool tracing = internal(INT_TRACE_CHOICES) > 0;
  if (tracing) show_path(path, S_PATHS_BEFORE_CHOICES, true);
  join_equal_knots(path);
  // The first breakpoint h: a knot that is not free on both sides; an all-free cycle is broken
  // open at its first knot. The path itself still starts at its first knot.
  NodeRef h = path;
  while (left_kind(h) == SIDE_FREE && right_kind(h) == SIDE_FREE) {
    h = knot_next(h);
    if (h == path) {
      set_left_kind(h, SIDE_CYCLE_MARK);
      break;
    }
  }
  NodeRef p = h;
  do {
    NodeRef q = knot_next(p);
    if (right_kind(p) > SIDE_EXPLICIT) {
      while (left_kind(q) == SIDE_FREE && right_kind(q) == SIDE_FREE) q = knot_next(q);
      int32_t n = measure_run(p, q);
      if (left_kind(q) == SIDE_FREE) settle_free_left(q);
      if (right_kind(p) == SIDE_FREE && left_kind(p) == SIDE_EXPLICIT) settle_free_right(p);
      solve_control_run(p, q, n);
    }
    p = q;
  } while (p != h);
  if (tracing) show_path(path, S_PATHS_AFTER_CHOICES, true);
  if (g_error.arith_overflow_flag) {
    // Something overflowed while this path was solved: its control points are kept as they came.
    start_error_message(S_PATHS_TOO_BIG);
    set_help({S_PATHS_TOO_BIG_H1, S_PATHS_TOO_BIG_H2});
    report_error();
    clear_arith_overflow();
  }
}

// ================================================================================================
// Showing a path
// ================================================================================================

namespace {

void emit_direction(Angle20 a) {
  const SinCos d = sin_cos(a);
  emit_char('{');
  emit_fix16(d.cosine);
  emit_char(',');
  emit_fix16(d.sine);
  emit_char('}');
}

void emit_tension(Fix16 t) {
  if (t < 0) emit_string(S_PATHS_AT_LEAST);
  emit_fix16(sat_abs(t));
}

// The part of the path between knot p and its successor q. Returns q, or NULL_REF when an
// open path does not end where it began (the walk then ends with the broken-path marker).
NodeRef show_segment(NodeRef h, NodeRef p, NodeRef q) {
  emit_pair(knot_x(p), knot_y(p));
  switch (right_kind(p)) {
    case SIDE_ENDPOINT:
      if (left_kind(p) == SIDE_FREE) emit_string(S_PATHS_OPEN_MARK);
      if (left_kind(q) != SIDE_ENDPOINT || q != h) return NULL_REF;
      return q;
    case SIDE_EXPLICIT:
      emit_string(S_PATHS_CONTROLS);
      emit_pair(right_x(p), right_y(p));
      emit_string(S_PATHS_AND);
      if (left_kind(q) != SIDE_EXPLICIT)
        emit_string(S_PATHS_NO_CONTROL);
      else
        emit_pair(left_x(q), left_y(q));
      return q;
    case SIDE_FREE:
      if (left_kind(p) != SIDE_EXPLICIT && left_kind(p) != SIDE_FREE)
        emit_string(S_PATHS_OPEN_MARK);
      break;
    case SIDE_GIVEN:
    case SIDE_CURL:
      if (left_kind(p) == SIDE_FREE) emit_string(S_PATHS_NO_CONTROL);
      if (right_kind(p) == SIDE_CURL) {
        emit_string(S_PATHS_CURL_OPEN);
        emit_fix16(right_curl(p));
        emit_char('}');
      } else {
        emit_direction(right_given(p));
      }
      break;
    default:
      emit_string(S_PATHS_BROKEN);
      break;
  }
  if (left_kind(q) <= SIDE_EXPLICIT) {
    emit_string(S_PATHS_CONTROL_MISSING);
  } else if (right_tension(p) != UNITY_TENSION || left_tension(q) != UNITY_TENSION) {
    emit_string(S_PATHS_TENSION);
    emit_tension(right_tension(p));
    if (right_tension(p) != left_tension(q)) {
      emit_string(S_PATHS_AND);
      emit_tension(left_tension(q));
    }
  }
  return q;
}

}  // namespace

void show_path(NodeRef h, StrNum caption, bool fresh_line) {
  open_trace_header(S_PATHS_TITLE, caption, fresh_line);
  end_line();
  NodeRef p = h;
  do {
    NodeRef q = (p == NULL_REF) ? NULL_REF : knot_next(p);
    if (p == NULL_REF || q == NULL_REF) {
      // Only a damaged path ends here: the walk stops with the broken-path marker.
      emit_on_fresh_line(S_PATHS_BROKEN);
      close_diagnostic(true);
      return;
    }
    p = show_segment(h, p, q);
    if (p != h || left_kind(h) != SIDE_ENDPOINT) {
      emit_on_fresh_line(S_PATHS_JOIN);
      if (p != NULL_REF && left_kind(p) == SIDE_GIVEN) {
        emit_direction(left_given(p));
      } else if (p != NULL_REF && left_kind(p) == SIDE_CURL) {
        emit_string(S_PATHS_CURL_OPEN);
        emit_fix16(left_curl(p));
        emit_char('}');
      }
    }
  } while (p != h);
  if (left_kind(h) != SIDE_ENDPOINT) emit_string(S_PATHS_CYCLE);
  close_diagnostic(true);
}

}  // namespace zv
