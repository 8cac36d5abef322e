// Octant subdivision: a cyclic path becomes an octant cycle of monotone pieces, with the
// rounding of key points to the pixel grid (key_point_rounding.h) between its passes.
//
// Data. The input is a cyclic path of KnotNodes with explicit control points (every right kind
// SIDE_EXPLICIT = 1, which is also octant code 1: no negation, no swap). The output is the same
// ring, split into monotone pieces, each stored in its own skewed frame, with transition nodes
// between runs of equal code (octants.h describes both node kinds).
//
// Phases (build_octant_cycle):
//  1. clamp every coordinate to coord_limit and number the knots (left kinds 1..255);
//  2. quadrant subdivision: split each cubic where dx/dt or dy/dt changes sign, and negate x
//     and/or y of each piece so that it runs right and up (right kind = code 1..4);
//  3. optional rounding of the points where x or y turns back (the extremes) to the raster
//     (key_point_rounding.h);
//     then every piece whose control polygon runs backward on x or y is halved until it runs
//     forward (see "pieces whose control polygon turns back");
//  4. octant subdivision: skew each piece to (x - y, y) and split it where x - y changes sign;
//     a piece steeper than the diagonal is swapped (code + 4), so each runs right and up and
//     no faster up than right;
//  5. optional rounding at diagonal transitions (key_point_rounding.h);
//  6. removal of dead cubics (a point that goes nowhere);
//  7. insertion of transition nodes, one for every octant boundary passed, and the turning
//     number (the count of passes through the 8 -> 1 boundary, counterclockwise positive).
//
// Invariants. A piece node's point and right control, and its successor's left control, are in
// the frame of the piece's code. After a split the clamps keep every piece monotone in its
// frame, so that filling never sees a backward piece; since the polygons are forward by then,
// the clamps only repair split rounding. The subdivision loops visit each original
// knot once as p: the knots a split inserts are not visited again.
//
// Limits. Coordinates are clamped to 2^28 - 2^15 - 1 less the pen margin, so that skews and sums
// of three Bernstein differences fit in 32 bits. The turning-number operation lifts the limit to
// 2^31 - 1 unless key points are rounded (the rounding works within the raster's limit, and its
// safety tests take any granularity in 64 bits): its skews then wrap (computed modulo 2^32, never
// as a signed overflow), and the differences whose signs decide splits and corner turns are formed
// in 64 bits and brought back below 2^31 before they reach the 32-bit helpers.
#include "geometry/octants.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "geometry/key_point_rounding.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

OctantsState g_octants;

void init_octants() {
  g_octants.cycle_head = NULL_REF;
  g_octants.coord_limit = COORD_LIMIT_BASE;
  g_octants.turning_number = 0;
  g_octants.prefer_clockwise = false;
  g_octants.current_pen = NULL_REF;
  g_octants.path_kind = PATH_KIND_CONTOUR;
  g_octants.straightening = true;
}

void set_polygon_straightening(bool on) { g_octants.straightening = on; }

void set_cycle_options(NodeRef pen, int path_kind, bool prefer_clockwise) {
  g_octants.current_pen = pen;
  g_octants.path_kind = path_kind;
  g_octants.prefer_clockwise = prefer_clockwise;
}

namespace {

inline int code_of(NodeRef p) { return right_kind(p); }

}  // namespace

// ---- frames -------------------------------------------------------------------------------------

namespace {

// The parts of code c as masks: all ones where x, y are negated and where they are swapped.
struct FrameMasks {
  uint32_t neg_x, neg_y, swap;
};
inline FrameMasks frame_masks(int c) {
  const auto m = static_cast<uint32_t>(c - 1);
  return {0u - (m & 1), 0u - ((m >> 1) & 1), 0u - ((m >> 2) & 1)};
}
inline uint32_t negate_if(uint32_t v, uint32_t mask) { return (v ^ mask) - mask; }
inline int32_t as_fix(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// The frames by the parts of the code, without a branch (modulo 2^32, as wrap_add and wrap_neg
// compute; loop_form:: keeps the code-by-code forms that the comparison test holds them to):
// negate, swap, then skew.
FixPoint to_octant_frame(Fix16 x, Fix16 y, int c) {
  const FrameMasks f = frame_masks(c);
  const uint32_t nx = negate_if(static_cast<uint32_t>(x), f.neg_x);
  const uint32_t ny = negate_if(static_cast<uint32_t>(y), f.neg_y);
  const uint32_t exchange = (nx ^ ny) & f.swap;
  const uint32_t first = nx ^ exchange, second = ny ^ exchange;
  return {as_fix(first - second), as_fix(second)};
}

FixPoint from_octant_frame(Fix16 x, Fix16 y, int c) {
  const FrameMasks f = frame_masks(c);
  const uint32_t first = static_cast<uint32_t>(x) + static_cast<uint32_t>(y);
  const uint32_t second = static_cast<uint32_t>(y);
  const uint32_t exchange = (first ^ second) & f.swap;
  return {as_fix(negate_if(first ^ exchange, f.neg_x)),
          as_fix(negate_if(second ^ exchange, f.neg_y))};
}

FixPoint loop_form::to_octant_frame(Fix16 x, Fix16 y, int c) {
  switch (c) {
    case 1: return {wrap_sub(x, y), y};
    case 2: return {wrap_sub(wrap_neg(x), y), y};
    case 3: return {wrap_add(x, y), wrap_neg(y)};
    case 4: return {wrap_sub(y, x), wrap_neg(y)};
    case 5: return {wrap_sub(y, x), x};
    case 6: return {wrap_add(x, y), wrap_neg(x)};
    case 7: return {wrap_sub(wrap_neg(x), y), x};
    default: return {wrap_sub(x, y), wrap_neg(x)};
  }
}

FixPoint loop_form::from_octant_frame(Fix16 x, Fix16 y, int c) {
  switch (c) {
    case 1: return {wrap_add(x, y), y};
    case 2: return {wrap_neg(wrap_add(x, y)), y};
    case 3: return {wrap_add(x, y), wrap_neg(y)};
    case 4: return {wrap_neg(wrap_add(x, y)), wrap_neg(y)};
    case 5: return {y, wrap_add(x, y)};
    case 6: return {wrap_neg(y), wrap_add(x, y)};
    case 7: return {y, wrap_neg(wrap_add(x, y))};
    default: return {wrap_neg(y), wrap_neg(wrap_add(x, y))};
  }
}

FixPoint reflect_between(Fix16 x, Fix16 y, int c_before, int c_after) {
  if ((c_before ^ c_after) & 1) x = wrap_neg(x);
  if ((c_before > 2) != (c_after > 2)) y = wrap_neg(y);
  return {x, y};
}

namespace {

// A point of knot p (true or in p's frame, as stored) converted from frame c1 to frame c2.
FixPoint convert_point(Fix16 x, Fix16 y, int c1, int c2) {
  const FixPoint t = from_octant_frame(x, y, c1);
  return to_octant_frame(t.x, t.y, c2);
}

}  // namespace

// ---- cubic helpers ------------------------------------------------------------------------------

namespace {

// The answers of first_sign_change that need no bisection: true with t set, or false.
bool sign_change_without_bisection(int32_t a, int32_t b, int32_t c, Frac28& t) {
  t = 0;
  if (a < 0) return true;
  if (c >= 0) {
    if (b >= 0) {
      t = c > 0 || (a == 0 && b == 0) ? NO_SIGN_CHANGE : FRAC_ONE;  // FRAC_ONE: c = 0
      return true;
    }
    if (a == 0) return true;
  } else if (a == 0 && b <= 0) {
    return true;
  }
  return false;
}

}  // namespace

namespace {

constexpr int BISECTION_STEPS = std::countr_zero(static_cast<uint32_t>(FRAC_ONE));  // bits of t

// One step of the bisection below while x1 + x2 >= 0, so that its halving is a shift: the first
// half is taken when 2 x0 < x + x1 (the loop form's test, with max(x, 0) = x), which sets x0 to
// 2 x0 and x2 to x, and the second otherwise, which sets x0 to 2 x0 - x1 - x and x1 to x. The
// outcome is a coin toss: the four values are taken by one comparison and conditional moves
// (a branch would fail half the time, and the compiler makes branches of selections written
// as conditionals). Returns 1 for the second half, 0 for the first.
inline int64_t halve_forward(int64_t& x0, int64_t& x1, int64_t& x2, int64_t& sum) {
  const int64_t x = sum >> 1;
  int64_t twice = x0 + x0, first_sum = x + x1;
  const int64_t rest = twice - first_sum, second_sum = x + x2;
#if defined(__x86_64__) && defined(__GNUC__)
  int64_t second;
  asm("xor %k[second], %k[second]\n\t"
      "cmp %[first_sum], %[twice]\n\t"
      "cmovge %[rest], %[twice]\n\t"
      "cmovge %[x], %[x1]\n\t"
      "cmovl %[x], %[x2]\n\t"
      "cmovge %[second_sum], %[first_sum]\n\t"
      "setge %b[second]"
      : [twice] "+&r"(twice), [x1] "+&r"(x1), [x2] "+&r"(x2), [first_sum] "+&r"(first_sum),
        [second] "=&q"(second)
      : [rest] "r"(rest), [x] "r"(x), [second_sum] "r"(second_sum)
      : "cc");
  x0 = twice;
  sum = first_sum;
  return second;
#else
  const int64_t keep = -static_cast<int64_t>(twice < first_sum);  // all ones: the first half
  x0 = rest ^ ((rest ^ twice) & keep);
  x1 = x ^ ((x ^ x1) & keep);
  x2 ^= (x2 ^ x) & keep;
  sum = second_sum ^ ((second_sum ^ first_sum) & keep);
  return 1 + keep;
#endif
}

}  // namespace

Frac28 first_sign_change(int32_t a, int32_t b, int32_t c) {
  if (Frac28 t; sign_change_without_bisection(a, b, c, t)) return t;
  // The bisection of the loop form below, step for step, but for where it ends. The loop form
  // stops with NO_SIGN_CHANGE at the first step that keeps the second half and finds that
  // half's control polygon B0, B1, B2 (x0, x0 - x1, x0 - x1 - x2) nowhere negative. Such a
  // polygon stays so: halving it, the first half's points B0 + B1 and (B0 + 2 B1 + B2) / 2
  // (less the rounding of x, under 1/2) are not negative, so the step keeps the second half,
  // whose points B1 + B2 and 2 B2 are exact but for a loss of 1 when x1 + x2 < 0 is odd (and
  // then B2 > B0 >= 0). Every step that does not end the loop form leaves a polygon with a
  // negative point (that is why a first half is taken; a kept second half without one would
  // end it). So the steps run to the last one, and the last polygon tells: nowhere negative
  // exactly when the loop form stopped early.
  int64_t d = 1, x0 = a, x1 = int64_t{a} - b, x2 = int64_t{b} - c, sum = x1 + x2;
#pragma GCC unroll 4
  for (int step = 0; step < BISECTION_STEPS; ++step) {
    if (sum >= 0) [[likely]] {
      d = d + d + halve_forward(x0, x1, x2, sum);
      continue;
    }
    const int64_t x = sum / 2, twice = x0 + x0;  // the loop form's step (its test rewritten)
    if (twice < x1 + std::max<int64_t>(x, 0)) {
      x0 = twice;
      x2 = x;
      d += d;
    } else {
      x0 = twice - x1 - x;
      x1 = x;
      d += d + 1;
    }
    sum = x1 + x2;
  }
  if (x1 <= x0 && x1 + x2 <= x0) return NO_SIGN_CHANGE;
  return static_cast<Frac28>(d - FRAC_ONE);
}

Frac28 loop_form::first_sign_change(int32_t a, int32_t b, int32_t c) {
  if (Frac28 t; sign_change_without_bisection(a, b, c, t)) return t;
  // Bisection on the Bernstein coefficients, rescaled by 2 at every step; d collects the bits
  // of t. The values stay below 2^31 for inputs below 2^29; 64 bits keep larger ones exact.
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

// A new knot linked in after p (side kinds cleared; the caller fills in the rest).
NodeRef insert_knot_after(NodeRef p) {
  const NodeRef r = alloc_node(KNOT_NODE_SIZE);
  set_knot_next(r, knot_next(p));
  set_knot_next(p, r);
  write_second_half(r, 0);
  return r;
}

}  // namespace

NodeRef split_segment(NodeRef p, Frac28 t, Fix16 xq, Fix16 yq) {
  const NodeRef q = knot_next(p);
  const NodeRef r = insert_knot_after(p);
  set_left_kind(r, left_kind(q));
  set_right_kind(r, right_kind(p));
  // x
  int32_t v = point_between(right_x(p), left_x(q), t);
  set_right_x(p, point_between(knot_x(p), right_x(p), t));
  set_left_x(q, point_between(left_x(q), xq, t));
  set_left_x(r, point_between(right_x(p), v, t));
  set_right_x(r, point_between(v, left_x(q), t));
  set_knot_x(r, point_between(left_x(r), right_x(r), t));
  // y
  v = point_between(right_y(p), left_y(q), t);
  set_right_y(p, point_between(knot_y(p), right_y(p), t));
  set_left_y(q, point_between(left_y(q), yq, t));
  set_left_y(r, point_between(right_y(p), v, t));
  set_right_y(r, point_between(v, left_y(q), t));
  set_knot_y(r, point_between(left_y(r), right_y(r), t));
  return r;
}

void drop_segment(NodeRef p) {
  const NodeRef q = knot_next(p);
  set_knot_x(p, knot_x(q));
  set_knot_y(p, knot_y(q));
  take_right_side(p, q);
}

void free_octant_cycle(NodeRef h) { free_path(h); }

// ---- Bernstein differences ----------------------------------------------------------------------
// The halvings and doublings of the loop form below in one shift each: with L the bit length
// of the largest magnitude, truncating halvings repeat L - 30 times when L > 30 (truncating
// division by 2^k is k truncating halvings, and the largest magnitude halves with the others),
// doublings 28 - L times when L < 28.
namespace {

inline uint64_t magnitude(int64_t v) { return static_cast<uint64_t>(v < 0 ? -v : v); }

}  // namespace

Deltas deltas_of(int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  int64_t a = int64_t{p1} - p0, b = int64_t{p2} - p1, c = int64_t{p3} - p2;
  Deltas r{0, 0, 0, 0};
  const int64_t del = a != 0 ? a : (b != 0 ? b : c);
  if (del == 0) return r;
  r.sign = del > 0 ? 1 : -1;
  // the bit length of the largest magnitude is that of all three or-ed (no comparisons)
  const int length = std::bit_width(magnitude(a) | magnitude(b) | magnitude(c));
  if (length > 30) {
    const int64_t divisor = int64_t{1} << (length - 30);
    a /= divisor;
    b /= divisor;
    c /= divisor;
  } else if (length < 28) {
    a *= int64_t{1} << (28 - length);
    b *= int64_t{1} << (28 - length);
    c *= int64_t{1} << (28 - length);
  }
  r.d1 = static_cast<int32_t>(a);
  r.d2 = static_cast<int32_t>(b);
  r.d3 = static_cast<int32_t>(c);
  return r;
}

Deltas loop_form::deltas_of(int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  int64_t a = int64_t{p1} - p0, b = int64_t{p2} - p1, c = int64_t{p3} - p2;
  Deltas r{0, 0, 0, 0};
  const int64_t del = a != 0 ? a : (b != 0 ? b : c);
  if (del == 0) return r;
  r.sign = del > 0 ? 1 : -1;
  auto big = [&]() { return std::max({std::llabs(a), std::llabs(b), std::llabs(c)}); };
  while (big() >= (int64_t{1} << 30)) {
    a /= 2;
    b /= 2;
    c /= 2;
  }
  while (big() < (int64_t{1} << 27)) {
    a += a;
    b += b;
    c += c;
  }
  r.d1 = static_cast<int32_t>(a);
  r.d2 = static_cast<int32_t>(b);
  r.d3 = static_cast<int32_t>(c);
  return r;
}

namespace {

inline void negate_deltas(Deltas& d) {
  d.d1 = -d.d1;
  d.d2 = -d.d2;
  d.d3 = -d.d3;
}

// ---- quadrant subdivision ---------------------------------------------------------------------
// Steps 2a-2e of the quadrant pass on one axis: the piece p -> q has been made to start upward
// on this axis (in p's frame) and its derivative changes sign at t; it is split at t into
// p -> r (upward) and r -> q (downward, so r's frame negates the axis), and possibly once more
// where the derivative turns back up (s, in p's orientation again). dest is q's coordinate on
// this axis in p's frame, other its other coordinate; flip(k) gives the right kind of a knot
// whose orientation on this axis is the opposite of kind k.
void split_on_axis(const KnotAxis& A, NodeRef p, NodeRef q, Frac28 t, Deltas d, int32_t dest,
                   int32_t other_dest, bool is_x, int (*flip)(int)) {
  NodeRef r = is_x ? split_segment(p, t, dest, other_dest) : split_segment(p, t, other_dest, dest);
  set_right_kind(r, flip(right_kind(r)));
  // clamp p -> r, then turn r's point and right control into r's frame
  A.set_point(r, std::max(A.point(r), A.point(p)));
  A.set_left(r, A.point(r));
  A.set_right(p, std::min(A.right(p), A.point(r)));
  A.set_point(r, wrap_neg(A.point(r)));
  A.set_right(r, A.point(r));
  A.set_left(q, wrap_neg(A.left(q)));
  dest = wrap_neg(dest);
  // the rest r -> q: does the derivative turn back up?
  int32_t d2 = d.d2 - frac_mul(d.d2 - d.d3, t);
  if (d2 > 0) d2 = 0;
  t = first_sign_change(0, -d2, -d.d3);
  if (t >= FRAC_ONE) {
    if (A.point(r) > dest) {
      A.set_point(r, dest);
      A.set_left(r, wrap_neg(A.point(r)));
      A.set_right(r, A.point(r));
    }
    A.set_left(q, A.left(q) > dest ? dest : std::max(A.left(q), A.point(r)));
    return;
  }
  const NodeRef s = is_x ? split_segment(r, t, dest, other_dest) : split_segment(r, t, other_dest, dest);
  A.set_point(s, std::max({A.point(s), dest, A.point(r)}));
  set_right_kind(s, right_kind(p));
  A.set_left(s, A.point(s));
  A.set_left(q, wrap_neg(A.left(q) < dest ? dest : std::min(A.left(q), A.point(s))));
  A.set_point(s, wrap_neg(A.point(s)));
  A.set_right(s, A.point(s));
}

int flip_x(int k) { return k == 1 ? 2 : 1; }            // toggles between 1 and 2
int flip_y(int k) { return k < 3 ? k + 2 : k - 2; }     // adds or removes the y negation

// Negates one axis of the piece p -> q (its point, its right control and q's left control).
void negate_piece(const KnotAxis& A, NodeRef p, NodeRef q) {
  A.set_point(p, wrap_neg(A.point(p)));
  A.set_right(p, wrap_neg(A.right(p)));
  A.set_left(q, wrap_neg(A.left(q)));
}

// The quadrant pass. Returns the head (a drop may move it).
NodeRef quadrant_subdivision(NodeRef head) {
  const Fix16 first_x = knot_x(head), first_y = knot_y(head);
  NodeRef p = head;
  for (;;) {
    const NodeRef q = knot_next(p);
    const bool q_is_head = q == head;
    int32_t dest_x = q_is_head ? first_x : knot_x(q);
    const int32_t dest_y = q_is_head ? first_y : knot_y(q);
    Deltas d = deltas_of(knot_x(p), right_x(p), left_x(q), dest_x);
    const bool x_constant = d.sign == 0;
    if (!x_constant) {
      if (d.sign < 0) {
        negate_piece(X_AXIS, p, q);
        dest_x = wrap_neg(dest_x);
        negate_deltas(d);
        set_right_kind(p, 2);
      }
      const Frac28 t = first_sign_change(d.d1, d.d2, d.d3);
      if (t < FRAC_ONE) split_on_axis(X_AXIS, p, q, t, d, dest_x, dest_y, true, flip_x);
    }
    // the y pass over the pieces p .. q just made
    bool restart = false;
    NodeRef pp = p;
    do {
      const NodeRef qq = knot_next(pp);
      FixPoint dd = reflect_between(knot_x(qq), knot_y(qq), code_of(qq), code_of(pp));
      Deltas e = deltas_of(knot_y(pp), right_y(pp), left_y(qq), dd.y);
      if (e.sign != 0) {
        if (e.sign < 0) {
          negate_piece(Y_AXIS, pp, qq);
          dd.y = wrap_neg(dd.y);
          negate_deltas(e);
          set_right_kind(pp, right_kind(pp) + 2);
        }
        const Frac28 t = first_sign_change(e.d1, e.d2, e.d3);
        if (t < FRAC_ONE) split_on_axis(Y_AXIS, pp, qq, t, e, dd.y, dd.x, false, flip_y);
      } else if (x_constant) {  // a single point: drop it
        if (q != p) {
          drop_segment(p);
          if (q_is_head) return p;
          restart = true;
        }
        break;
      } else if (right_kind(pp) % 2 == 0) {
        negate_piece(Y_AXIS, pp, qq);
        set_right_kind(pp, right_kind(pp) + 2);
      }
      pp = qq;
    } while (pp != q);
    if (restart) continue;
    if (x_constant) {  // the pieces from p up to q (at least one: a one-knot cycle)
      NodeRef r = p;
      do {
        if (right_kind(r) > 2) {
          set_right_kind(r, right_kind(r) + 1);
          negate_piece(X_AXIS, r, knot_next(r));
        }
        r = knot_next(r);
      } while (r != q);
    }
    p = q;
    if (q_is_head) return head;
  }
}

// ---- pieces whose control polygon turns back ----------------------------------------------------
// A piece that the quadrant pass left monotone on an axis may still have a control polygon that
// runs backward on it (a middle Bernstein difference below zero while the curve's derivative
// stays positive). The octant pass clamps the controls of the pieces it splits into a forward
// polygon, which is meant to repair a unit of split rounding; on such a polygon it would move a
// control by many pixels and fill far off the curve. So each piece whose differences on x or y
// fall below -POLYGON_SLACK is halved at t = 1/2 (both halves keep the piece's code, nothing is
// clamped) and looked at again, to a depth of POLYGON_SPLIT_DEPTH: the halves of a monotone
// curve have ever straighter polygons, and a difference below zero halves with every level.
// Every piece whose polygon is forward already is left exactly as it was.
constexpr int64_t POLYGON_SLACK = 8;      // Fix16 units of split rounding left to the clamps
constexpr int POLYGON_SPLIT_DEPTH = 12;   // halvings of one piece at most

// Does the polygon of p -> q (q's point in p's frame: dest) run backward on x or on y?
bool polygon_turns_back(NodeRef p, NodeRef q, FixPoint dest) {
  auto back = [](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
    return int64_t{p1} - p0 < -POLYGON_SLACK || int64_t{p2} - p1 < -POLYGON_SLACK ||
           int64_t{p3} - p2 < -POLYGON_SLACK;
  };
  return back(knot_x(p), right_x(p), left_x(q), dest.x) ||
         back(knot_y(p), right_y(p), left_y(q), dest.y);
}

void straighten_polygon(NodeRef p, NodeRef q, int depth) {
  const FixPoint dest = reflect_between(knot_x(q), knot_y(q), code_of(q), code_of(p));
  if (depth == POLYGON_SPLIT_DEPTH || !polygon_turns_back(p, q, dest)) return;
  const NodeRef r = split_segment(p, FRAC_HALF, dest.x, dest.y);
  straighten_polygon(p, r, depth + 1);
  straighten_polygon(r, q, depth + 1);
}

// After the quadrant pass (and the rounding at the extremes, which moves every piece by an
// increasing map of each axis), before the octant pass.
void straighten_polygons(NodeRef head) {
  NodeRef p = head;
  do {
    const NodeRef q = knot_next(p);
    straighten_polygon(p, q, 0);
    p = q;
  } while (p != head);
}

// ---- octant subdivision -----------------------------------------------------------------------

// Swaps the piece p -> q into the steeper frame: (x, y) -> (-x, y + x).
void swap_piece(NodeRef p, NodeRef q) {
  set_knot_y(p, wrap_add(knot_y(p), knot_x(p)));
  set_knot_x(p, wrap_neg(knot_x(p)));
  set_right_y(p, wrap_add(right_y(p), right_x(p)));
  set_right_x(p, wrap_neg(right_x(p)));
  set_left_y(q, wrap_add(left_y(q), left_x(q)));
  set_left_x(q, wrap_neg(left_x(q)));
}

// Split of a skewed piece p -> q where x - y changes sign at t, with the clamps that keep the
// pieces monotone; dest is q's point in p's frame.
void split_on_diagonal(NodeRef p, NodeRef q, Frac28 t, Deltas d, FixPoint dest) {
  const NodeRef r = split_segment(p, t, dest.x, dest.y);
  set_right_kind(r, right_kind(r) < 5 ? right_kind(r) + 4 : right_kind(r) - 4);
  const int32_t sum = wrap_add(dest.x, dest.y);
  if (wrap_add(knot_x(p), knot_y(r)) > sum) {
    set_knot_y(r, wrap_sub(sum, knot_x(p)));
    if (left_y(r) > knot_y(r)) {
      set_left_y(r, knot_y(r));
      set_right_y(p, std::min(right_y(p), knot_y(r)));
    }
  }
  if (knot_x(r) < knot_x(p)) {
    set_knot_x(r, knot_x(p));
  } else if (wrap_add(knot_x(r), knot_y(r)) > sum) {
    set_knot_x(r, wrap_sub(sum, knot_y(r)));
  }
  set_left_x(r, knot_x(r));
  set_right_x(p, std::min(right_x(p), knot_x(r)));
  // r -> q into the other frame
  set_knot_y(r, wrap_add(knot_y(r), knot_x(r)));
  set_right_y(r, wrap_add(right_y(r), knot_x(r)));
  set_knot_x(r, wrap_neg(knot_x(r)));
  set_right_x(r, knot_x(r));
  set_left_y(q, wrap_add(left_y(q), left_x(q)));
  set_left_x(q, wrap_neg(left_x(q)));
  const int32_t ndx = wrap_neg(dest.x);  // dest in r's frame: (-dest.x, sum)
  set_right_y(r, std::min(right_y(r), sum));
  set_left_y(q, left_y(q) > sum ? sum : std::max(left_y(q), knot_y(r)));
  set_right_y(r, std::min(right_y(r), left_y(q)));
  int32_t d2 = d.d2 - frac_mul(d.d2 - d.d3, t);
  if (d2 > 0) d2 = 0;
  t = first_sign_change(0, -d2, -d.d3);
  if (t >= FRAC_ONE) {
    if (knot_x(r) > ndx) {
      set_knot_x(r, ndx);
      set_left_x(r, wrap_neg(knot_x(r)));
      set_right_x(r, knot_x(r));
    }
    set_left_x(q, left_x(q) > ndx ? ndx : std::max(left_x(q), knot_x(r)));
    return;
  }
  const NodeRef s = split_segment(r, t, ndx, sum);
  const int32_t D = dest.y;
  if (wrap_add(knot_y(s), knot_x(r)) > D) {
    set_knot_y(s, wrap_sub(D, knot_x(r)));
    if (left_y(s) > knot_y(s)) {
      set_left_y(s, knot_y(s));
      set_right_y(r, std::min(right_y(r), knot_y(s)));
    }
  }
  if (wrap_add(knot_y(s), knot_x(s)) > D) {
    set_knot_x(s, wrap_sub(D, knot_y(s)));
  } else {
    set_knot_x(s, std::max({knot_x(s), ndx, knot_x(r)}));
  }
  set_right_kind(s, right_kind(p));
  set_left_x(s, knot_x(s));
  const int32_t v = left_x(q) < ndx ? ndx : std::min(left_x(q), knot_x(s));
  set_left_y(q, wrap_add(left_y(q), v));
  set_left_x(q, wrap_neg(v));
  set_knot_y(s, wrap_add(knot_y(s), knot_x(s)));
  set_right_y(s, wrap_add(right_y(s), knot_x(s)));
  set_knot_x(s, wrap_neg(knot_x(s)));
  set_right_x(s, knot_x(s));
  set_right_y(s, std::min(right_y(s), D));
  set_left_y(q, left_y(q) > D ? D : std::max(left_y(q), knot_y(s)));
  set_right_y(s, std::min(right_y(s), left_y(q)));
}

void octant_subdivision(NodeRef head) {
  NodeRef p = head;
  do {
    const NodeRef q = knot_next(p);
    set_knot_x(p, wrap_sub(knot_x(p), knot_y(p)));
    set_right_x(p, wrap_sub(right_x(p), right_y(p)));
    set_left_x(q, wrap_sub(left_x(q), left_y(q)));
    FixPoint dest;
    if (q == head) {
      dest = convert_point(knot_x(q), knot_y(q), code_of(q), code_of(p));
    } else {
      const FixPoint c = reflect_between(knot_x(q), knot_y(q), code_of(q), code_of(p));
      dest = {wrap_sub(c.x, c.y), c.y};
    }
    Deltas d = deltas_of(knot_x(p), right_x(p), left_x(q), dest.x);
    if (d.sign != 0) {
      if (d.sign < 0) {
        swap_piece(p, q);
        negate_deltas(d);
        dest.y = wrap_add(dest.y, dest.x);
        dest.x = wrap_neg(dest.x);
        set_right_kind(p, right_kind(p) + 4);
      }
      const Frac28 t = first_sign_change(d.d1, d.d2, d.d3);
      if (t < FRAC_ONE) split_on_diagonal(p, q, t, d, dest);
    }
    p = q;
  } while (p != head);
}

// ---- dead cubics and transitions ----------------------------------------------------------------

NodeRef remove_dead_cubics(NodeRef head) {
  NodeRef p = head;
  do {
    const NodeRef q = knot_next(p);
    if (p == q) break;
    if (knot_x(p) == right_x(p) && knot_y(p) == right_y(p) && knot_x(p) == left_x(q) &&
        knot_y(p) == left_y(q)) {
      const FixPoint c = convert_point(knot_x(q), knot_y(q), code_of(q), code_of(p));
      if (c.x == knot_x(p) && c.y == knot_y(p)) {
        drop_segment(p);
        if (q == head) return p;
        continue;
      }
    }
    p = q;
  } while (p != head);
  return head;
}

// Inserts after p a transition node out of octant code c, at p's successor's point, with the
// successor's left side; returns it.
NodeRef insert_transition(NodeRef p, int c) {
  const NodeRef q = knot_next(p);
  const NodeRef n = insert_knot_after(p);
  set_left_kind(n, left_kind(q));
  set_left_x(n, left_x(q));
  set_left_y(n, left_y(q));
  set_right_kind(n, SIDE_ENDPOINT);
  set_right_x(n, c);
  set_right_y(n, 0);
  const FixPoint t = convert_point(knot_x(q), knot_y(q), code_of(q), c);
  set_knot_x(n, t.x);
  set_knot_y(n, t.y);
  return n;
}

// A corner vector (64-bit difference) brought to 2^28..2^29 or below 2^30, as a pair.
FixPoint corner_vector(int64_t dx, int64_t dy) {
  while (std::llabs(dx) >= (int64_t{1} << 30) || std::llabs(dy) >= (int64_t{1} << 30)) {
    dx /= 2;
    dy /= 2;
  }
  while (std::llabs(dx) < FRAC_ONE && std::llabs(dy) < FRAC_ONE && (dx != 0 || dy != 0)) {
    dx += dx;
    dy += dy;
  }
  return {static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
}

// The vector (x, y) in frame c, turned into true coordinates and made a unit vector (Frac28).
FixPoint unit_direction(FixPoint v, int c) {
  const FixPoint t = from_octant_frame(v.x, v.y, c);
  int64_t x = t.x, y = t.y;  // from_octant_frame may double a magnitude: keep it exact
  while (std::llabs(x) >= (int64_t{1} << 30) || std::llabs(y) >= (int64_t{1} << 30)) {
    x /= 2;
    y /= 2;
  }
  const int32_t len = hypot_sum(static_cast<int32_t>(x), static_cast<int32_t>(y));
  if (len == 0) return {0, 0};
  return {frac_div(static_cast<int32_t>(x), len), frac_div(static_cast<int32_t>(y), len)};
}

constexpr Frac28 SINE_ONE_DEGREE = 4684844;  // sin 1 degree in Frac28

// Does the corner at q (from octant o1 of p into o2 of q) turn counterclockwise? s is the
// first transition node after p, r the node after q.
bool corner_turns_counterclockwise(NodeRef p, NodeRef s, NodeRef q, NodeRef r) {
  auto diff = [](int32_t a, int32_t b) { return int64_t{a} - b; };
  int64_t dx1 = diff(knot_x(s), left_x(s)), dy1 = diff(knot_y(s), left_y(s));
  if (dx1 == 0 && dy1 == 0) {
    dx1 = diff(knot_x(s), right_x(p));
    dy1 = diff(knot_y(s), right_y(p));
    if (dx1 == 0 && dy1 == 0) {
      dx1 = diff(knot_x(s), knot_x(p));
      dy1 = diff(knot_y(s), knot_y(p));
    }
  }
  int64_t dx2 = diff(right_x(q), knot_x(q)), dy2 = diff(right_y(q), knot_y(q));
  if (dx2 == 0 && dy2 == 0) {
    dx2 = diff(left_x(r), knot_x(q));
    dy2 = diff(left_y(r), knot_y(q));
    if (dx2 == 0 && dy2 == 0) {
      FixPoint rp{knot_x(r), knot_y(r)};
      if (right_kind(r) != SIDE_ENDPOINT) rp = convert_point(rp.x, rp.y, code_of(r), code_of(q));
      dx2 = diff(rp.x, knot_x(q));
      dy2 = diff(rp.y, knot_y(q));
    }
  }
  const FixPoint u1 = unit_direction(corner_vector(dx1, dy1), code_of(p));
  const FixPoint u2 = unit_direction(corner_vector(dx2, dy2), code_of(q));
  const int64_t del = int64_t{frac_mul(u1.x, u2.y)} - frac_mul(u2.x, u1.y);
  if (del > SINE_ONE_DEGREE) return true;
  if (del < -SINE_ONE_DEGREE) return false;
  return !g_octants.prefer_clockwise;
}

// Types the transitions from the node after `from` up to `to` and counts the 8 -> 1 passes.
void type_transitions(NodeRef from, NodeRef to) {
  NodeRef n = knot_next(from);
  do {
    const NodeRef m = knot_next(n);
    const int o1 = OCTANT_OF_CODE[right_octant(n)], o2 = OCTANT_OF_CODE[left_octant(m)];
    int type;
    if (std::abs(o1 - o2) == 1) {
      type = std::max(o1, o2) % 2 == 1 ? TRANSITION_AXIS : TRANSITION_DIAGONAL;
    } else {
      type = TRANSITION_AXIS;
      g_octants.turning_number += o1 == 8 ? 1 : -1;
    }
    set_right_y(n, type);
    set_left_y(m, type);
    n = m;
  } while (n != to);
}

// Steps from octant o1 towards o2 (one octant at a time), inserting a transition node after s
// for every octant in between; returns the last node inserted.
NodeRef insert_intermediate(NodeRef s, int o1, int o2, bool counterclockwise) {
  int o = o1;
  for (;;) {
    o = counterclockwise ? (o % 8) + 1 : ((o + 6) % 8) + 1;
    if (o == o2) return s;
    s = insert_transition(s, CODE_OF_OCTANT[o]);
    set_left_x(s, right_x(s));
  }
}

// A one-knot cycle becomes a ring of eight transition nodes (a full turn either way).
NodeRef one_point_ring(NodeRef head) {
  const int c = code_of(head);
  NodeRef s = insert_transition(head, c);
  const NodeRef n = s;
  set_left_kind(head, SIDE_ENDPOINT);
  set_left_x(head, c);
  const int o = OCTANT_OF_CODE[c];
  s = insert_intermediate(s, o, o, !g_octants.prefer_clockwise);
  set_knot_next(s, n);
  set_left_x(n, right_x(n));
  set_left_kind(n, SIDE_ENDPOINT);
  release_node(head, KNOT_NODE_SIZE);
  type_transitions(s, n);  // the whole new ring, from its new head
  return n;
}

NodeRef insert_boundaries(NodeRef head) {
  g_octants.turning_number = 0;
  if (knot_next(head) == head) return one_point_ring(head);
  NodeRef p = head, q = knot_next(p);
  bool any = false;
  do {
    const NodeRef r = knot_next(q);
    if (code_of(q) != code_of(p)) {
      any = true;
      const NodeRef s = insert_transition(p, code_of(p));
      set_left_kind(q, SIDE_ENDPOINT);
      set_left_x(q, code_of(q));
      const int o1 = OCTANT_OF_CODE[code_of(p)], o2 = OCTANT_OF_CODE[code_of(q)];
      const int diff = o2 - o1;
      NodeRef last = s;
      if (diff == 2 || diff == -6) {
        last = insert_intermediate(s, o1, o2, true);
      } else if (diff == 6 || diff == -2) {
        last = insert_intermediate(s, o1, o2, false);
      } else if (std::abs(diff) >= 3 && std::abs(diff) <= 5) {
        last = insert_intermediate(s, o1, o2, corner_turns_counterclockwise(p, s, q, r));
      }
      (void)last;
      type_transitions(p, q);
    }
    p = q;
    q = r;
  } while (p != head);
  if (any) return head;
  // No boundary at all: only a cycle whose pieces all go nowhere in one frame can get here.
  // It is treated as the single point it is.
  while (knot_next(head) != head) drop_segment(head);
  return one_point_ring(head);
}

// ---- tracing ------------------------------------------------------------------------------------

const StrNum* octant_names() {
  static const StrNum names[OCTANT_COUNT + 1] = {
      0,           S_OCT_NAME_1, S_OCT_NAME_2, S_OCT_NAME_3, S_OCT_NAME_4,
      S_OCT_NAME_5, S_OCT_NAME_6, S_OCT_NAME_7, S_OCT_NAME_8};
  return names;
}

void emit_in_frame(Fix16 x, Fix16 y, int c) {
  const FixPoint t = from_octant_frame(x, y, c);
  emit_pair(t.x, t.y);
}

void emit_octant_name(int code) { emit_string(octant_names()[code]); }

}  // namespace

StrNum octant_name(int code) { return octant_names()[code]; }

void show_octant_cycle(NodeRef h, StrNum caption) {
  open_trace_header(S_PATHS_TITLE, caption, true);
  end_line();
  NodeRef p = h;
  int c = left_octant(p);
  emit_in_frame(knot_x(p), knot_y(p), c);
  emit_string(S_OCT_BEGINNING);
  for (;;) {
    emit_octant_name(c);
    emit_char('\'');
    while (right_kind(p) != SIDE_ENDPOINT) {
      const NodeRef q = knot_next(p);
      emit_on_fresh_line(S_PATHS_CONTROLS);
      emit_in_frame(right_x(p), right_y(p), c);
      emit_string(S_PATHS_AND);
      emit_in_frame(left_x(q), left_y(q), c);
      emit_on_fresh_line(S_PATHS_JOIN);
      emit_in_frame(knot_x(q), knot_y(q), c);
      emit_string(S_OCT_SEGMENT);
      emit_integer(left_kind(q) - 1);
      p = q;
    }
    const NodeRef q = knot_next(p);
    if (q == h) break;
    p = q;
    c = left_octant(q);
    emit_on_fresh_line(S_OCT_ENTERING);
  }
  emit_on_fresh_line(S_OCT_CYCLE_END);
  close_diagnostic(true);
}

void report_octant_summary(StrNum s) {
  const NodeRef h = g_octants.cycle_head;
  emit_on_fresh_line('>');
  // the start: the last place where the serial numbers drop
  NodeRef q = h;
  int f = 256;
  NodeRef p = h;
  do {
    p = knot_next(p);
    const int k = left_kind(p);
    if (k != 0) {
      if (k < f) q = p;
      f = k;
    }
  } while (p != h);
  // the octant in force at q
  NodeRef r = h;
  p = h;
  do {
    p = knot_next(p);
    if (left_kind(p) == 0) r = p;
  } while (p != q);
  auto print_group = [](NodeRef start) {  // "(" names of the run but its last ")"
    emit_string(S_OCT_GROUP_OPEN);
    emit_octant_name(left_octant(start));
    NodeRef t = knot_next(start);
    while (left_kind(knot_next(t)) == 0 && knot_next(t) != start) {  // a ring of transitions ends
      emit_char(' ');
      emit_octant_name(left_octant(t));
      t = knot_next(t);
    }
    emit_char(')');
    return t;
  };
  f = 0;
  p = q;
  do {
    const int k = left_kind(p);
    if (k == 0) {
      if (r == NULL_REF) r = p;
    } else {
      if (k != f) {
        f = k;
        emit_char(' ');
        emit_integer(k - 1);
      }
      if (r != NULL_REF) {
        NodeRef last = r;
        if (left_kind(knot_next(r)) == 0) last = print_group(r);
        emit_char(' ');
        emit_octant_name(left_octant(last));
        r = NULL_REF;
      }
    }
    p = knot_next(p);
  } while (p != q);
  emit_char(' ');
  emit_integer(left_kind(q) - 1);
  if (r != NULL_REF && left_kind(knot_next(r)) == 0) print_group(r);
  start_error_message(s);
}

// ---- the whole conversion -----------------------------------------------------------------------

namespace {

// Clamps every coordinate to coord_limit and numbers the knots; true when something was cut.
bool clamp_and_number(NodeRef h) {
  const int32_t lim = g_octants.coord_limit;
  bool chopped = false;
  int serial = 1;
  NodeRef p = h;
  do {
    for (int32_t w = 1; w <= 6; ++w) {
      const int32_t v = read_first_half(p + w);
      if (v > lim || v < -lim) {
        write_first_half(p + w, v > 0 ? lim : -lim);
        chopped = true;
      }
    }
    p = knot_next(p);
    set_left_kind(p, serial);
    serial = serial == 255 ? 1 : serial + 1;
  } while (p != h);
  return chopped;
}

}  // namespace

NodeRef build_octant_cycle(NodeRef path, Fix16 safety_margin, Fix16 tracing) {
  if (tracing > 0) show_path(path, S_OCT_BEFORE, true);
  g_octants.coord_limit = wrap_sub(COORD_LIMIT_BASE, safety_margin);
  const Fix16 rounding = internal(INT_ROUND_KEY_POINTS);
  // Key points are rounded to the raster, so the raster's limit holds even where the caller
  // lifted it (the turning number): coordinates beyond are cut back with the error.
  if (rounding > 0) g_octants.coord_limit = std::min(g_octants.coord_limit, COORD_LIMIT_BASE);
  if (clamp_and_number(path)) {
    start_error_message(S_OCT_OUT_OF_RANGE);
    set_help({S_OCT_RANGE_H1, S_OCT_RANGE_H2, S_OCT_RANGE_H3, S_OCT_RANGE_H4});
    report_error();
  }
  NodeRef h = quadrant_subdivision(path);
  const RoundingSetup setup{g_octants.current_pen, g_octants.path_kind,
                            rounding_grain(internal(INT_GRANULARITY)), g_octants.coord_limit};
  if (rounding > 0) round_extremes(h, setup);
  if (g_octants.straightening) straighten_polygons(h);
  octant_subdivision(h);
  if (rounding > FIX_ONE) round_diagonals(h, setup);
  h = remove_dead_cubics(h);
  h = insert_boundaries(h);
  for (NodeRef start = h; left_kind(h) != SIDE_ENDPOINT;) {
    h = knot_next(h);
    if (h == start) raise_internal(S_OCT_NO_BOUNDARY);
  }
  g_octants.cycle_head = h;
  if (tracing > 0) {
    show_octant_cycle(h, rounding <= 0 ? S_OCT_AFTER
                                       : (rounding <= FIX_ONE ? S_OCT_AFTER_ROUND
                                                              : S_OCT_AFTER_DOUBLE));
  }
  return h;
}

}  // namespace zv
