// Interim definitions of the octant helpers declared in octants.h that the path queries and the
// pens need before the octant module's own implementation arrives: the first sign change of a
// Bernstein quadratic, the cubic split and the skewed octant frames. This file goes away when
// octants.cpp lands.
#include "arith/fixed_point.h"
#include "geometry/octants.h"

namespace zv {

// The bisection keeps the polynomial on the current interval in a scaled form: x0 is its value
// at the left end, x1 and x2 the differences of consecutive Bernstein coefficients, and d the
// path of left (0) and right (1) choices with a leading 1 bit. Each halving doubles the scale
// instead of halving the coefficients, so nothing is lost; 64-bit words keep the doubled
// values exact for every 32-bit input.
Frac28 first_sign_change(int32_t a, int32_t b, int32_t c) {
  if (a < 0) return 0;
  if (c >= 0) {
    if (b >= 0) {
      if (c > 0 || (a == 0 && b == 0)) return NO_SIGN_CHANGE;
      return FRAC_ONE;  // touches 0 only at the end
    }
    if (a == 0) return 0;
  } else if (a == 0 && b <= 0) {
    return 0;
  }
  int64_t d = 1, x0 = a, x1 = int64_t{a} - b, x2 = int64_t{b} - c;
  do {
    const int64_t x = (x1 + x2) / 2;
    if (x1 - x0 > x0) {
      x2 = x;
      x0 += x0;
      d += d;
    } else {
      const int64_t xx = x1 + x - x0;
      if (xx > x0) {
        x2 = x;
        x0 += x0;
        d += d;
      } else {
        x0 -= xx;
        if (x <= x0 && x + x2 <= x0) return NO_SIGN_CHANGE;
        x1 = x;
        d = d + d + 1;
      }
    }
  } while (d < FRAC_ONE);
  return static_cast<Frac28>(d - FRAC_ONE);
}

namespace {
inline int32_t point_between(int32_t u, int32_t v, Frac28 t) {
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(u) - static_cast<uint32_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(u) - static_cast<uint32_t>(frac_mul(d, t)));
}
}  // namespace

NodeRef split_segment(NodeRef p, Frac28 t, Fix16 xq, Fix16 yq) {
  const NodeRef q = knot_next(p);
  const NodeRef r = alloc_node(KNOT_NODE_SIZE);
  write_second_half(r, 0);
  set_knot_next(r, q);
  set_knot_next(p, r);
  set_left_kind(r, left_kind(q));
  set_right_kind(r, right_kind(p));
  // x first, then y: the same five steps on each coordinate
  int32_t v = point_between(right_x(p), left_x(q), t);
  set_right_x(p, point_between(knot_x(p), right_x(p), t));
  set_left_x(q, point_between(left_x(q), xq, t));
  set_left_x(r, point_between(right_x(p), v, t));
  set_right_x(r, point_between(v, left_x(q), t));
  set_knot_x(r, point_between(left_x(r), right_x(r), t));
  v = point_between(right_y(p), left_y(q), t);
  set_right_y(p, point_between(knot_y(p), right_y(p), t));
  set_left_y(q, point_between(left_y(q), yq, t));
  set_left_y(r, point_between(right_y(p), v, t));
  set_right_y(r, point_between(v, left_y(q), t));
  set_knot_y(r, point_between(left_y(r), right_y(r), t));
  return r;
}

FixPoint to_octant_frame(Fix16 x, Fix16 y, int c) {
  switch (c) {
    case 1: return {x - y, y};
    case 2: return {-x - y, y};
    case 3: return {x + y, -y};
    case 4: return {y - x, -y};
    case 5: return {y - x, x};
    case 6: return {x + y, -x};
    case 7: return {-x - y, x};
    default: return {x - y, -x};
  }
}

FixPoint from_octant_frame(Fix16 x, Fix16 y, int c) {
  switch (c) {
    case 1: return {x + y, y};
    case 2: return {-x - y, y};
    case 3: return {x + y, -y};
    case 4: return {-x - y, -y};
    case 5: return {y, x + y};
    case 6: return {-y, x + y};
    case 7: return {y, -x - y};
    default: return {-y, -x - y};
  }
}

}  // namespace zv
