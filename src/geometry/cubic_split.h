// Two small tools on cubic segments that the path queries, the octant subdivision and the
// envelopes share: the first sign change of a quadratic Bernstein polynomial (the derivative
// of one coordinate of a cubic), and splitting the cubic after a knot at a time. No state;
// relies on the fixed-point products and on the knot nodes of path_choices.h.
#pragma once
#include <cstdint>

#include "arith/fixed_point.h"
#include "frame/basic_types.h"
#include "geometry/path_choices.h"

namespace zv {

constexpr Frac28 NO_SIGN_CHANGE = FRAC_ONE + 1;  // first_sign_change: never negative on [0, 1]

// The Frac28 time t in [0, 1] where B(a, b, c; t) = a(1-t)^2 + 2bt(1-t) + ct^2 first goes from
// positive (or zero) to negative, found by bisection to 28 bits; 0 when it starts negative (or
// starts at 0 and heads down); FRAC_ONE when it only reaches 0 at t = 1; NO_SIGN_CHANGE when
// it never becomes negative. Exact integer work, never overflows.
Frac28 first_sign_change(int32_t a, int32_t b, int32_t c);

// Splits the cubic from knot p to its successor q at time t (Frac28) by de Casteljau's rule,
// each step u - frac_mul(u - v, t): a new knot r between p and q with r's left kind from q and
// its right kind from p; p's right control and q's left control shrink to the two pieces.
// (xq, yq) stand for q's point as seen from p's frame (the octant code may differ).
void split_segment(NodeRef p, Frac28 t, Fix16 xq, Fix16 yq);

// The point between u and v at time t: u - frac_mul(u - v, t) (wrapping differences).
inline int32_t point_between(int32_t u, int32_t v, Frac28 t) {
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(u) - static_cast<uint32_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(u) - static_cast<uint32_t>(frac_mul(d, t)));
}

}  // namespace zv
