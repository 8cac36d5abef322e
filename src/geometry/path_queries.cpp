#include "geometry/path_queries.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "text/error_report.h"

namespace zv {

PathQueriesState g_path_queries;

void init_path_queries() {
  PathQueriesState& s = g_path_queries;
  for (int l = 0; l < BISECTION_LEVELS; ++l) {
    for (auto& half : s.halves[l]) {
      for (BisectionPacket& k : half) k = BisectionPacket{0, 0, 0, 0, 0};
    }
    s.saved_dx[l] = 0;
    s.saved_dy[l] = 0;
    s.saved_tol[l] = 0;
  }
  s.tol_step = 0;
  s.cur_t = 0;
  s.cur_tt = 0;
}

namespace {

constexpr Angle20 HALF_TURN = 180 * ANGLE_ONE_DEGREE;
constexpr int32_t FINEST_LEVEL_LIMIT = 131072;  // 2^17: the times carry 17 bisection bits

inline int32_t saturated(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -FIX_INFINITY, FIX_INFINITY));
}
constexpr int32_t MAX_WHOLE_TIME = 32767;  // segments a Fix16 time can count

// Number of segments of h (Fix16): its knots, one less for an open path.
// Times of 32768 segments and more do not fit a Fix16: such a count is cut to the largest
// whole time, as every time below is.
Fix16 segment_count(NodeRef h) {
  const int32_t n = path_knot_count(h) - (left_kind(h) == SIDE_ENDPOINT ? 1 : 0);
  return std::min(n, MAX_WHOLE_TIME) * FIX_ONE;
}

// A time counted in 64 bits, cut to the Fix16 range.
inline Fix16 time_value(int64_t t) { return saturated(t); }

}  // namespace

namespace {

uint32_t largest_magnitude(int32_t* const (&c)[6]) {
  uint32_t m = 0;
  for (int32_t* v : c) m = std::max(m, static_cast<uint32_t>(std::abs(int64_t{*v})));
  return m;
}

constexpr uint32_t SCALED_UP = 1u << 27;  // the largest magnitude after scaling is at least this

}  // namespace

void scale_up_coefficients(int32_t* const (&c)[6]) {
  const uint32_t m = largest_magnitude(c);
  if (m == 0 || m >= SCALED_UP) return;
  // m * 2^k >= 2^27 first for k = 28 - bit_width(m); every value stays below 2^28 in magnitude
  const int k = 28 - std::bit_width(m);
  for (int32_t* v : c) *v = static_cast<int32_t>(static_cast<uint32_t>(*v) << k);
}

void loop_form::scale_up_coefficients(int32_t* const (&c)[6]) {
  if (largest_magnitude(c) == 0) return;
  while (largest_magnitude(c) < SCALED_UP) {
    for (int32_t* v : c) *v += *v;
  }
}

// ================================================================================================
// Points and pieces
// ================================================================================================

PointPair point_at(Fix16 v, NodeRef h, KnotPart which) {
  const Fix16 n = segment_count(h);
  const bool open = left_kind(h) == SIDE_ENDPOINT;
  if (n == 0) {
    v = 0;
  } else if (v < 0) {
    v = open ? 0 : n - 1 - (-(v + 1)) % n;  // -(v + 1) fits for every v
  } else if (v > n) {
    v = open ? n : v % n;
  }
  NodeRef p = h;
  while (v >= FIX_ONE) {
    p = knot_next(p);
    v -= FIX_ONE;
  }
  if (v != 0) {
    const NodeRef q = knot_next(p);
    split_segment(p, fix16_to_frac28(v), knot_x(q), knot_y(q));
    p = knot_next(p);
  }
  switch (which) {
    case KnotPart::precontrol:
      if (left_kind(p) != SIDE_ENDPOINT) return {left_x(p), left_y(p)};
      break;
    case KnotPart::postcontrol:
      if (right_kind(p) != SIDE_ENDPOINT) return {right_x(p), right_y(p)};
      break;
    case KnotPart::point: break;
  }
  return {knot_x(p), knot_y(p)};
}

NodeRef path_between_times(Fix16 a, Fix16 b, NodeRef h) {
  const Fix16 l = segment_count(h);
  const bool open = left_kind(h) == SIDE_ENDPOINT;
  if (a < 0) {
    if (open) {
      a = 0;
      b = std::max(b, 0);
    } else {  // l >= 1.0 on a cycle; b is kept from overflowing by saturation
      const int64_t turns = (-int64_t{a} + l - 1) / l;
      a = static_cast<Fix16>(a + turns * l);
      b = saturated(b + turns * l);
    }
  }
  if (b > l) {
    if (open) {
      b = l;
      a = std::min(a, l);
    } else if (a >= l) {
      const int32_t turns = a / l;
      a -= turns * l;
      b -= turns * l;
    }
  }
  NodeRef q = h;
  while (a >= FIX_ONE) {
    q = knot_next(q);
    a -= FIX_ONE;
    b -= FIX_ONE;
  }
  NodeRef pp, qq;
  if (b == a) {
    if (a > 0) {
      const NodeRef s = knot_next(q);
      split_segment(q, fix16_to_frac28(a), knot_x(s), knot_y(s));
      q = knot_next(q);
    }
    pp = qq = copy_knot(q);
  } else {
    pp = copy_knot(q);
    qq = pp;
    NodeRef rr = pp;
    do {
      q = knot_next(q);
      rr = qq;
      const NodeRef c = copy_knot(q);
      set_knot_next(qq, c);
      qq = c;
      b -= FIX_ONE;
    } while (b > 0);
    if (a > 0) {
      const NodeRef s = knot_next(pp);
      split_segment(pp, fix16_to_frac28(a), knot_x(s), knot_y(s));
      const NodeRef dropped = pp;
      pp = knot_next(pp);
      release_node(dropped, KNOT_NODE_SIZE);
      if (rr == dropped) {
        b = scaled_div(b, FIX_ONE - a);
        rr = pp;
      }
    }
    if (b < 0) {
      split_segment(rr, fix16_to_frac28(b + FIX_ONE), knot_x(qq), knot_y(qq));
      release_node(qq, KNOT_NODE_SIZE);
      qq = knot_next(rr);
    }
  }
  set_left_kind(pp, SIDE_ENDPOINT);
  set_right_kind(qq, SIDE_ENDPOINT);
  set_knot_next(qq, pp);
  free_path(h);
  return pp;
}

// ================================================================================================
// Direction times
// ================================================================================================
//
// Each segment's velocity is the quadratic Bernstein polynomial of its three control-point
// differences (x1, x2, x3), (y1, y2, y3). The wanted direction is first normalised and every
// velocity rotated so that it points due east; then a segment travels in that direction at t
// when y(t) = 0 and x(t) >= 0, and a corner between two segments does when the turn from the
// arriving direction phi to the leaving direction theta sweeps over east.
//
// An arm of length zero makes the velocity vanish at that end, so its sign there says nothing
// about where the path heads. Such a velocity is replaced by the same velocity divided by t
// (zero first arm) or by 1 - t (zero last arm): a quadratic with the same direction at every
// inner time and the limit direction at the end. Without this a segment whose first control
// point sits on its knot would answer its knot's time for every direction, and one whose last
// control point sits on its end would hand an older arriving direction to the next corner.

namespace {

// The velocity of one segment, rotated so that the wanted direction is east.
struct Velocity {
  int32_t x1, x2, x3, y1, y2, y3;
};

// (a, b, c) of B(a, b, c) when a velocity vanishing at t = 0 (a = 0) is divided by t, times 2.
void divide_by_start(int64_t& a, int64_t& b, int64_t& c) {
  const int64_t b0 = b;
  a = 4 * b0;
  b = 2 * b0 + c;
  c = 2 * c;
}
// The same for a velocity vanishing at t = 1 (c = 0), divided by 1 - t.
void divide_by_end(int64_t& a, int64_t& b, int64_t& c) {
  const int64_t b0 = b;
  c = 4 * b0;
  b = a + 2 * b0;
  a = 2 * a;
}

// Replaces a velocity with a vanishing end as said above and keeps it within 2^30.
void drop_vanishing_ends(Velocity& w) {
  int64_t x[3] = {w.x1, w.x2, w.x3}, y[3] = {w.y1, w.y2, w.y3};
  for (int round = 0; round < 3; ++round) {
    if (x[0] == 0 && y[0] == 0) {
      divide_by_start(x[0], x[1], x[2]);
      divide_by_start(y[0], y[1], y[2]);
    } else if (x[2] == 0 && y[2] == 0) {
      divide_by_end(x[0], x[1], x[2]);
      divide_by_end(y[0], y[1], y[2]);
    } else {
      break;
    }
    for (;;) {
      int64_t m = 0;
      for (int k = 0; k < 3; ++k) m = std::max({m, std::abs(x[k]), std::abs(y[k])});
      if (m < (int64_t{1} << 30)) break;
      for (int k = 0; k < 3; ++k) {
        x[k] /= 2;
        y[k] /= 2;
      }
    }
  }
  w = Velocity{static_cast<int32_t>(x[0]), static_cast<int32_t>(x[1]), static_cast<int32_t>(x[2]),
               static_cast<int32_t>(y[0]), static_cast<int32_t>(y[1]), static_cast<int32_t>(y[2])};
}

// The rotated velocity of the segment from p to q toward east = (x, y) (a unit Frac28 vector
// scaled so that its larger part is 1.0); false when the segment does not move at all.
bool rotated_velocity(NodeRef p, NodeRef q, Frac28 x, Frac28 y, Velocity& w) {
  w = Velocity{wrap_sub(right_x(p), knot_x(p)), wrap_sub(left_x(q), right_x(p)),
               wrap_sub(knot_x(q), left_x(q)), wrap_sub(right_y(p), knot_y(p)),
               wrap_sub(left_y(q), right_y(p)), wrap_sub(knot_y(q), left_y(q))};
  if ((w.x1 | w.x2 | w.x3 | w.y1 | w.y2 | w.y3) == 0) return false;
  drop_vanishing_ends(w);
  int32_t* const c[6] = {&w.x1, &w.x2, &w.x3, &w.y1, &w.y2, &w.y3};
  scale_up_coefficients(c);
  for (int k = 0; k < 3; ++k) {
    int32_t& xi = *c[k];
    int32_t& yi = *c[k + 3];
    const int32_t xr = wrap_add(frac_mul(xi, x), frac_mul(yi, y));
    yi = wrap_sub(frac_mul(yi, x), frac_mul(xi, y));
    xi = xr;
  }
  return true;
}

// The first Frac28 time within the rotated segment w at which it travels east, or a value
// above FRAC_ONE when it does not; `at_end` is set when the answer is the segment's end.
Frac28 eastward_time(Velocity w, bool& at_end) {
  at_end = false;
  constexpr Frac28 NONE = NO_SIGN_CHANGE;
  if (w.x1 < 0 && w.x2 < 0 && w.x3 < 0) return NONE;
  Frac28 t = 0;
  auto between = [&t](int32_t a, int32_t b) { return point_between(a, b, t); };
  if (compare_products(w.y1, w.y3, w.y2, w.y2) == 0) {  // y velocity a perfect square
    if (compare_products(w.y1, w.y2, 0, 0) < 0) {
      t = frac_div(w.y1, wrap_sub(w.y1, w.y2));
      return between(between(w.x1, w.x2), between(w.x2, w.x3)) >= 0 ? t : NONE;
    }
    if (w.y3 != 0) return NONE;
    if (w.y1 == 0) {  // travelling along the east-west line
      t = first_sign_change(-w.x1, -w.x2, -w.x3);
      if (t <= FRAC_ONE) return t;
      if (compare_products(w.x1, w.x3, w.x2, w.x2) <= 0 && w.x1 != w.x2) {
        return frac_div(w.x1, wrap_sub(w.x1, w.x2));
      }
      return NONE;
    }
    if (w.x3 >= 0) at_end = true;  // y velocity reaches 0 only at the end
    return NONE;
  }
  if (w.y1 < 0) {
    w.y1 = -w.y1;
    w.y2 = -w.y2;
    w.y3 = -w.y3;
  } else if (w.y1 == 0 && w.y2 > 0) {
    w.y2 = -w.y2;
    w.y3 = -w.y3;
  }
  t = first_sign_change(w.y1, w.y2, w.y3);
  if (t > FRAC_ONE) return NONE;
  w.y2 = between(w.y2, w.y3);
  w.x1 = between(w.x1, w.x2);
  w.x2 = between(w.x2, w.x3);
  w.x1 = between(w.x1, w.x2);
  if (w.x1 >= 0) return t;
  if (w.y2 > 0) w.y2 = 0;
  const Frac28 tt = t;
  t = first_sign_change(0, -w.y2, -w.y3);
  if (t > FRAC_ONE) return NONE;
  w.x1 = between(w.x1, w.x2);
  w.x2 = between(w.x2, w.x3);
  if (between(w.x1, w.x2) < 0) return NONE;
  return tt - frac_mul(tt - FRAC_ONE, t);
}

}  // namespace

Fix16 time_of_direction(Fix16 x, Fix16 y, NodeRef h) {
  x = std::max(x, -FIX_INFINITY);  // so that |x| and |y| fit
  y = std::max(y, -FIX_INFINITY);
  if (std::abs(int64_t{y}) <= std::abs(int64_t{x})) {
    if (x == 0) return 0;
    y = frac_div(y, x < 0 ? -x : x);
    x = x > 0 ? FRAC_ONE : -FRAC_ONE;
  } else {
    x = frac_div(x, y < 0 ? -y : y);
    y = y > 0 ? FRAC_ONE : -FRAC_ONE;
  }
  int64_t n = 0;  // the time of p; long paths can count past the Fix16 range
  Angle20 phi = 0;  // direction in which the previous segment arrived
  NodeRef p = h;
  for (;;) {
    if (right_kind(p) == SIDE_ENDPOINT) return NO_TIME;
    const NodeRef q = knot_next(p);
    Velocity w;
    if (!rotated_velocity(p, q, x, y, w)) return time_value(n);
    if (w.y1 == 0 && w.x1 >= 0) return time_value(n);
    if (n > 0) {
      // the corner at p: does the turn from phi to the leaving direction theta sweep east?
      if (w.x1 != 0 || w.y1 != 0) {
        const Angle20 theta = vector_angle(w.x1, w.y1);
        if ((theta >= 0 && phi <= 0 && phi >= theta - HALF_TURN) ||
            (theta <= 0 && phi >= 0 && phi <= theta + HALF_TURN)) {
          return time_value(n);
        }
      }
      if (p == h) return NO_TIME;  // once around a cycle
    }
    if (w.x3 != 0 || w.y3 != 0) phi = vector_angle(w.x3, w.y3);
    bool at_end = false;
    const Frac28 t = eastward_time(w, at_end);
    if (at_end) return time_value(n + FIX_ONE);
    if (t <= FRAC_ONE) return time_value(n + (t + 2048) / 4096);
    p = q;
    n += FIX_ONE;
  }
}

// ================================================================================================
// Intersection times
// ================================================================================================
//
// Two cubics are compared by bisection on both at once. A level of the search holds, for each
// cubic and coordinate, a packet: the three control-point differences and the extremes of their
// partial sums, so that the cubic lies in the box start + [lo, hi]. dx, dy are the offset of
// the first cubic's start from the second's. Going one level down halves every cubic and
// doubles every quantity instead (the offsets too), so the packets keep their magnitude and
// the times t, tt gain one bit each: t = 1 at level 0, and its low bit tells whether the first
// cubic is on its left (0) or right (1) half at the current level; the same for tt.
//
// The visiting order at a level is (left, left), (left, right), (right, left), (right, right)
// for (first, second); a pair whose boxes overlap within the tolerance is split further (depth
// first), the other pairs are skipped. The first pair that survives 17 levels gives the answer:
// the times with their last bit rounded, 65536..131072 (a Fix16 time plus 1.0). The times of
// the first overlapping pair at each new depth are kept as an approximation for the give-up
// case: after 5000 rejected pairs that approximation is returned, scaled to 17 bits.
//
// The tolerance lets nearly touching boxes count as overlapping (the second pass, with step
// 3, catches tangencies that rounding hides from the first): tol doubles with every level
// like the offsets, and grows by the accumulated step `growth` when the second cubic moves to
// its right half.
//
// Every quantity is a 64-bit integer: the doubled offsets of big coordinates would leave 32
// bits, and with 64 bits the search gives the exact-integer result for every input.

namespace {

BisectionPacket make_packet(int64_t c1, int64_t c2, int64_t c3) {
  BisectionPacket k{c1, c2, c3, 0, 0};
  if (c1 < 0) {
    if (c3 < 0) {
      k.lo = std::min(c1, c1 + c2 + c3);
      k.hi = std::max<int64_t>(c1 + c2, 0);
    } else {
      k.lo = c2 < 0 ? c1 + c2 : c1;
      k.hi = std::max<int64_t>(c1 + c2 + c3, 0);
    }
  } else if (c3 > 0) {
    k.hi = std::max(c1 + c2 + c3, c1);
    k.lo = std::min<int64_t>(c1 + c2, 0);
  } else {
    k.hi = c2 > 0 ? c1 + c2 : c1;
    k.lo = std::min<int64_t>(c1 + c2 + c3, 0);
  }
  return k;
}

inline int64_t packet_sum(const BisectionPacket& k) { return k.c1 + k.c2 + k.c3; }

// The packet of one coordinate (offset 1: x, 2: y) of the cubic after knot p.
BisectionPacket packet_of(NodeRef p, int coord) {
  const NodeRef q = knot_next(p);
  const int64_t a = read_first_half(p + coord), b = read_first_half(p + 4 + coord),
                c = read_first_half(q + 2 + coord), d = read_first_half(q + coord);
  return make_packet(b - a, c - b, d - c);
}

// The two halves of packet k at twice the scale.
void halve_packet(const BisectionPacket& k, BisectionPacket& left, BisectionPacket& right) {
  const int64_t a = (k.c1 + k.c2) / 2, b = (k.c2 + k.c3) / 2, m = (a + b) / 2;
  left = make_packet(k.c1, a, m);
  right = make_packet(m, b, k.c3);
}

}  // namespace

void intersect_segments(NodeRef p, NodeRef pp) {
  PathQueriesState& s = g_path_queries;
  const int64_t step = s.tol_step;
  int32_t patience = INTERSECTION_PATIENCE, level_limit = 2, level = 0;
  s.halves[0][1][PACKET_U] = packet_of(p, 1);
  s.halves[0][1][PACKET_V] = packet_of(p, 2);
  s.halves[0][1][PACKET_X] = packet_of(pp, 1);
  s.halves[0][1][PACKET_Y] = packet_of(pp, 2);
  int64_t dx = int64_t{knot_x(p)} - knot_x(pp), dy = int64_t{knot_y(p)} - knot_y(pp);
  int64_t tol = 0, growth = 0;
  int32_t t = 1, tt = 1, approx_t = 1, approx_tt = 1;
  for (;;) {
    auto& first = s.halves[level][t & 1];
    auto& second = s.halves[level][tt & 1];
    const BisectionPacket &u = first[PACKET_U], &v = first[PACKET_V];
    const BisectionPacket &x = second[PACKET_X], &y = second[PACKET_Y];
    if (dx - tol <= x.hi - u.lo && dx + tol >= x.lo - u.hi && dy - tol <= y.hi - v.lo &&
        dy + tol >= y.lo - v.hi) {
      if (t >= level_limit) {
        if (level_limit == FINEST_LEVEL_LIMIT) {
          s.cur_t = (t + 1) / 2;
          s.cur_tt = (tt + 1) / 2;
          return;
        }
        level_limit *= 2;
        approx_t = t;
        approx_tt = tt;
      }
      s.saved_dx[level] = dx;
      s.saved_dy[level] = dy;
      s.saved_tol[level] = tol;
      auto& next = s.halves[level + 1];
      halve_packet(u, next[0][PACKET_U], next[1][PACKET_U]);
      halve_packet(v, next[0][PACKET_V], next[1][PACKET_V]);
      halve_packet(x, next[0][PACKET_X], next[1][PACKET_X]);
      halve_packet(y, next[0][PACKET_Y], next[1][PACKET_Y]);
      ++level;
      t *= 2;
      tt *= 2;
      dx *= 2;
      dy *= 2;
      tol = 2 * (tol - growth + step);
      growth += step;
      continue;
    }
    if (patience > 0) {
      --patience;
    } else {
      while (approx_t < FIX_ONE) {
        approx_t *= 2;
        approx_tt *= 2;
      }
      s.cur_t = approx_t;
      s.cur_tt = approx_tt;
      return;
    }
    // the next pair of halves, climbing out of the levels whose pairs are all visited
    for (;;) {
      auto& here = s.halves[level];
      if ((tt & 1) == 0) {
        ++tt;
        tol += growth;
        dx -= packet_sum(here[0][PACKET_X]);
        dy -= packet_sum(here[0][PACKET_Y]);
        break;
      }
      if ((t & 1) == 0) {
        ++t;
        dx += packet_sum(here[0][PACKET_U]);
        dy += packet_sum(here[0][PACKET_V]);
        --tt;
        dx += packet_sum(here[0][PACKET_X]);
        dy += packet_sum(here[0][PACKET_Y]);
        break;
      }
      t /= 2;
      tt /= 2;
      if (t == 0) {
        s.cur_t = 0;
        s.cur_tt = 0;
        return;
      }
      --level;
      growth -= step;
      dx = s.saved_dx[level];
      dy = s.saved_dy[level];
      tol = s.saved_tol[level];
    }
  }
}

TimePair meeting_times(NodeRef h, NodeRef hh) {
  for (NodeRef k : {h, hh}) {
    if (right_kind(k) == SIDE_ENDPOINT) {  // one point: a cycle that stays where it is
      set_right_x(k, knot_x(k));
      set_left_x(k, knot_x(k));
      set_right_y(k, knot_y(k));
      set_left_y(k, knot_y(k));
      set_right_kind(k, SIDE_EXPLICIT);
    }
  }
  PathQueriesState& s = g_path_queries;
  for (int32_t step : {0, 3}) {
    s.tol_step = step;
    int64_t n = -FIX_ONE;
    NodeRef p = h;
    do {
      check_interrupt();  // two long paths that nearly meet everywhere take many seconds
      if (right_kind(p) != SIDE_ENDPOINT) {
        int64_t nn = -FIX_ONE;
        NodeRef pp = hh;
        do {
          if (right_kind(pp) != SIDE_ENDPOINT) {
            intersect_segments(p, pp);
            if (s.cur_t > 0) return {time_value(s.cur_t + n), time_value(s.cur_tt + nn)};
          }
          nn += FIX_ONE;
          pp = knot_next(pp);
        } while (pp != hh);
      }
      n += FIX_ONE;
      p = knot_next(p);
    } while (p != h);
  }
  return {NO_TIME, NO_TIME};
}

}  // namespace zv
