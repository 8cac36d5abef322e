// Drawing with a pen (envelopes).
//
// Data. The path arrives as an octant cycle (octants.h): runs of monotone pieces, each run in
// the skewed frame of one octant code, where every piece moves right and up. The pen (pens.h)
// has for that code a list of offsets w0 .. w(n+1) in the same frame; a point of the path
// moving in a direction of the octant touches the envelope with the pen vertex whose edges
// bracket that direction. So within a run the envelope's boundary is the path itself shifted
// by offset wk, for pieces where wk is the touching vertex, joined by straight transition lines
// from p + wk to p + w(k+1) where the touching vertex changes.
//
// Phases of one run p .. q:
//  1. assign_pen_offsets splits the pieces where the direction crosses the direction of a pen
//     edge (a sign change of the derivative's cross product with that edge, found with
//     first_sign_change), and stamps each piece's right kind with its offset index k; a piece
//     may leave an offset and come back to it, so each step can split twice.
//  2. The walk over the pieces keeps the current offset index k and the envelope profile: for
//     each row of the run (from the first point's row row0 to the last one's row1), the column
//     of the envelope's boundary. Each shifted piece is digitised by the move generator of
//     contour filling into the move table; its columns are folded into the profile. Each
//     transition line is folded in row by row (the exact crossing of each row's centre line).
//  3. The profile becomes the moves of one staircase (differences of consecutive columns),
//     which is smoothed and written as edges like a filled run.
//  4. Where the pen's edges must be traced backward at a boundary between octants, a straight
//     retrograde line from one offset to the other is added as edges of its own.
//
// Odd and even octant numbers are duals. For odd numbers the envelope lies to the right of the
// path in the frame: the profile keeps the largest column of each row (the rightmost edge), the
// walk starts at k = 0 and climbs to n + 1 at the run's end, the transition lines are recorded
// on the way up, and a retrograde line is drawn at the end of a run that meets an axis. For even
// numbers the list runs the other way round: the profile keeps the smallest column, holds the
// column where each row is entered (so it is shifted by one row against the moves), the walk
// starts at n + 1 and falls to 0, the lines are recorded on the way down, and the retrograde
// line comes at diagonal boundaries.
//
// Invariants and limits. Splitting clamps the new knot into the box of its piece, so pieces
// stay monotone; pieces that shrink to a point are dropped. A run covers at most 4999 rows (the
// move table); the profile has one entry more for the even rule. Row and column arithmetic
// uses the corrections of contour filling, so a pen of one point would give the filled contour.
#include "geometry/pen_sweep.h"

#include <algorithm>
#include <cstdlib>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pens.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

PenSweepState g_pen_sweep;

void init_pen_sweep() {
  std::fill(std::begin(g_pen_sweep.profile), std::end(g_pen_sweep.profile), 0);
  g_pen_sweep.smooth_bottom = 0;
  g_pen_sweep.smooth_top = 0;
}

namespace {


inline bool tracing_sweep() { return internal(INT_TRACE_EDGES) > FIX_ONE; }

// The walk keeps every row index within the run's rows (below the move table's capacity); an
// index outside could only come from a damaged cycle, and stops the job rather than write
// outside the tables.
inline int32_t checked_row(int32_t k) {
  if (k < 0 || k >= MOVE_TABLE_ROWS) raise_internal(S_FILL_BACKWARD);
  return k;
}
inline int32_t& profile_at(int32_t k) {
  return g_pen_sweep.profile[k == MOVE_TABLE_ROWS ? k : checked_row(k)];
}

// The Bernstein coefficients of a piece's derivative, x and y.
struct Derivative {
  int32_t x0, x1, x2, y0, y1, y2;
};

inline Derivative negated(const Derivative& d) {
  return {-d.x0, -d.x1, -d.x2, -d.y0, -d.y1, -d.y2};
}

// The cross products of the derivative with the pen edge from w to ww, as a quadratic whose
// sign change marks where the touching vertex changes; false when the edge has no length.
bool edge_crossing(const Derivative& d, NodeRef w, NodeRef ww, int32_t& t0, int32_t& t1,
                   int32_t& t2) {
  const int32_t du = offset_x(ww) - offset_x(w), dv = offset_y(ww) - offset_y(w);
  if (du == 0 && dv == 0) return false;
  if (std::abs(int64_t{du}) >= std::abs(int64_t{dv})) {
    const Frac28 s = frac_div(dv, du);
    t0 = frac_mul(d.x0, s) - d.y0;
    t1 = frac_mul(d.x1, s) - d.y1;
    t2 = frac_mul(d.x2, s) - d.y2;
  } else {
    const Frac28 s = frac_div(du, dv);
    t0 = d.x0 - frac_mul(d.y0, s);
    t1 = d.x1 - frac_mul(d.y1, s);
    t2 = d.x2 - frac_mul(d.y2, s);
  }
  return true;
}

// split_segment at t, with the new knot clamped into the box of its piece.
NodeRef split_at_offset_change(NodeRef p, Frac28 t) {
  const NodeRef q = knot_next(p);
  const NodeRef r = split_segment(p, t, knot_x(q), knot_y(q));
  if (knot_y(r) < knot_y(p)) set_knot_y(r, knot_y(p));
  if (knot_y(r) > knot_y(q)) set_knot_y(r, knot_y(q));
  if (knot_x(r) < knot_x(p)) set_knot_x(r, knot_x(p));
  if (knot_x(r) > knot_x(q)) set_knot_x(r, knot_x(q));
  return r;
}

// The two halves of derivative d split at t: d becomes the left one, the right one returned.
Derivative split_derivative(Derivative& d, Frac28 t) {
  const int32_t xa = point_between(d.x0, d.x1, t), xb = point_between(d.x1, d.x2, t);
  const int32_t ya = point_between(d.y0, d.y1, t), yb = point_between(d.y1, d.y2, t);
  const Derivative right{point_between(xa, xb, t), xb, d.x2, point_between(ya, yb, t), yb, d.y2};
  d = {d.x0, xa, right.x0, d.y0, ya, right.y0};
  return right;
}

// Stamps the rest of a piece from p with offsets from k at node w on, moving to higher
// offsets (rising) or lower ones and splitting where the offset changes.
void assign_remaining_offsets(NodeRef p, int32_t k, NodeRef w, Derivative d, bool rising,
                              int32_t n) {
  for (;;) {
    set_right_kind(p, k);
    if (rising ? k == n : k == 1) return;
    const NodeRef ww = rising ? offset_next(w) : offset_prev(w);
    int32_t t0, t1, t2;
    if (!edge_crossing(d, w, ww, t0, t1, t2)) return;
    Frac28 t = first_sign_change(t0, t1, t2);
    if (t >= FRAC_ONE) return;
    split_at_offset_change(p, t);
    set_right_kind(p, k);
    p = knot_next(p);
    d = split_derivative(d, t);
    t1 = std::min(point_between(t1, t2, t), 0);
    t = first_sign_change(0, -t1, -t2);
    if (t < FRAC_ONE) {  // the direction comes back: the offset returns to k after this part
      split_at_offset_change(p, t);
      set_right_kind(knot_next(p), k);
      split_derivative(d, t);
    }
    k += rising ? 1 : -1;
    w = ww;
  }
}

// Removes the pieces between p and q that have shrunk to a point; returns q (which may be p).
NodeRef drop_dead_pieces(NodeRef p, NodeRef q) {
  while (p != q) {
    const NodeRef r = knot_next(p);
    if (knot_x(p) == right_x(p) && knot_y(p) == right_y(p) && right_x(p) == left_x(r) &&
        right_y(p) == left_y(r) && left_x(r) == knot_x(r) && left_y(r) == knot_y(r)) {
      drop_segment(p);
      if (r == q) q = p;
    } else {
      p = r;
    }
  }
  return q;
}

}  // namespace

NodeRef assign_pen_offsets(NodeRef c, NodeRef h, int32_t n) {
  NodeRef p = c;
  while (right_kind(p) != SIDE_ENDPOINT) {
    NodeRef q = knot_next(p);
    if (n <= 1) {
      set_right_kind(p, 1);
    } else {
      Derivative d{right_x(p) - knot_x(p), left_x(q) - right_x(p), knot_x(q) - left_x(q),
                   right_y(p) - knot_y(p), left_y(q) - right_y(p), knot_y(q) - left_y(q)};
      if ((d.x0 | d.x1 | d.x2 | d.y0 | d.y1 | d.y2) != 0) {
        scale_up_coefficients({&d.x0, &d.x1, &d.x2, &d.y0, &d.y1, &d.y2});
        int32_t dx = d.x0, dy = d.y0;
        if (dx == 0 && dy == 0) {
          dx = d.x1;
          dy = d.y1;
          if (dx == 0 && dy == 0) {
            dx = d.x2;
            dy = d.y2;
          }
        }
        if (dx == 0) {  // straight up in the frame: the last offset, falling
          assign_remaining_offsets(p, n, offset_prev(offset_prev(h)), negated(d), false, n);
        } else {
          // the first offset: the first pen edge steeper than the starting direction
          int32_t k = 1;
          NodeRef w = offset_next(h);
          while (k < n) {
            const NodeRef ww = offset_next(w);
            if (compare_products(dy, std::abs(offset_x(ww) - offset_x(w)), dx,
                                 std::abs(offset_y(ww) - offset_y(w))) < 0) {
              break;
            }
            ++k;
            w = ww;
          }
          Frac28 t = NO_SIGN_CHANGE;
          int32_t t0 = 0, t1 = 0, t2 = 0;
          const NodeRef ww = offset_prev(w);
          if (k > 1 && edge_crossing(d, w, ww, t0, t1, t2)) t = first_sign_change(-t0, -t1, -t2);
          if (t >= FRAC_ONE) {
            assign_remaining_offsets(p, k, w, d, true, n);
          } else {
            // the direction first turns back below the edge before w, then rises again
            const NodeRef r = split_at_offset_change(p, t);
            Derivative rest = split_derivative(d, t);
            assign_remaining_offsets(p, k, w, d, true, n);
            t1 = std::max(point_between(t1, t2, t), 0);
            t = first_sign_change(0, t1, t2);
            if (t < FRAC_ONE) {
              split_at_offset_change(r, t);
              const Derivative last = split_derivative(rest, t);
              assign_remaining_offsets(knot_next(r), k, w, last, true, n);
            }
            assign_remaining_offsets(r, k - 1, ww, negated(rest), false, n);
          }
        }
      }
    }
    p = drop_dead_pieces(p, q);
  }
  return p;
}

// ================================================================================================
// Where a straight line crosses the rows
// ================================================================================================
//
// The edge writers take the crossing of a line of differences (delx, dely) at height y above its
// start as the rounded product frac_mul(delx, frac_div(y, dely)), corrected by one against the
// exact products. Where 0 <= y <= |dely| and |delx| < 2^28 that product lies within 1 of the
// exact delx * y / dely (the quotient errs by at most half a unit, which the product turns into
// at most |delx| / 2^29 < 1/2, and the product's own rounding by at most 1/2; neither
// saturates), so the corrected value is the floor or the ceiling of the exact quotient, which
// one 64-bit division gives. Elsewhere the loop form is taken as it is.

namespace loop_form {

// (A saturated product at the ends of the range steps by wrapping.)
int32_t line_crossing(CrossingForm form, int32_t delx, int32_t y, int32_t dely) {
  const int32_t tx = frac_mul(delx, frac_div(y, dely));
  switch (form) {
    case CrossingForm::FLOOR:
      return compare_products(delx, y, dely, tx) < 0 ? wrap_sub(tx, 1) : tx;
    case CrossingForm::CEILING:
      return compare_products(delx, y, dely, tx) < 0 ? wrap_add(tx, 1) : tx;
    case CrossingForm::BELOW:
      return compare_products(tx, dely, delx, y) >= 0 ? wrap_sub(tx, 1) : tx;
  }
  return tx;
}

}  // namespace loop_form

// FLOOR is floor(delx * y / dely) for dely > 0; CEILING is ceil(delx * y / dely) for dely < 0,
// the negated floor of delx * y / -dely; BELOW is the largest integer below delx * y / dely for
// dely > 0, one less than the negated floor of -delx * y / dely. So each is the floor of
// a * y / b for some b > 0, negated or not.
int32_t line_crossing(CrossingForm form, int32_t delx, int32_t y, int32_t dely) {
  const int64_t a = form == CrossingForm::BELOW ? -int64_t{delx} : delx;
  const int64_t b = form == CrossingForm::CEILING ? -int64_t{dely} : dely;
  if (b <= 0 || y < 0 || y > b || std::abs(int64_t{delx}) >= (int64_t{1} << 28)) {
    return loop_form::line_crossing(form, delx, y, dely);
  }
  const int64_t n = a * y, q = n / b, floor = n % b < 0 ? q - 1 : q;
  if (form == CrossingForm::FLOOR) return static_cast<int32_t>(floor);
  return static_cast<int32_t>(form == CrossingForm::BELOW ? -floor - 1 : -floor);
}

// Where line_crossing divides, with n = delx * y and b = |dely| > 0: FLOOR gives floor(n / b),
// CEILING -floor(n / b) (so x minus it is x + floor(n / b)) and BELOW ceil(n / b) - 1, which is
// floor((n - 1) / b). Adding the integer x (and 1/2 to round: round_fix16_to_int(z) is
// floor_fix16_to_int(z + 1/2)) and flooring a 65536th is the floor of (x b + n [- 1]) / 65536 b,
// as floor(floor(z) / k) = floor(z / k) for k > 0; below 2^62 in 64 bits, and the sums the loop
// forms in 32 bits cannot wrap while |x| < 2^30.
CrossingColumns::CrossingColumns(CrossingForm form, bool rounded, Fix16 x, int32_t delx,
                                 int32_t dely, int32_t first, int64_t rows)
    : form_(form), rounded_(rounded), x_(x), delx_(delx), dely_(dely), a_(delx) {
  const int64_t b = form == CrossingForm::CEILING ? -int64_t{dely} : dely;
  divides_ = b > 0 && std::abs(a_) < (int64_t{1} << 28) &&
             std::abs(int64_t{x}) < (int64_t{1} << 30) && first >= 0 && rows >= 1 &&
             first + (rows - 1) * FIX_ONE <= b;
  xb_ = (int64_t{x} + (rounded ? FIX_HALF : 0)) * b - (form == CrossingForm::BELOW ? 1 : 0);
  d_ = b * FIX_ONE;
}

int32_t CrossingColumns::by_crossing(int32_t y) const {
  const int32_t t = line_crossing(form_, delx_, y, dely_);
  const Fix16 z = form_ == CrossingForm::CEILING ? wrap_sub(x_, t) : wrap_add(x_, t);
  return rounded_ ? round_fix16_to_int(z) : floor_fix16_to_int(z);
}

// ================================================================================================
// Straight lines as edges
// ================================================================================================

namespace {

void leave_cursor_at(NodeRef r, int32_t n) {
  const NodeRef h = g_edge_struct.current_picture;
  set_row_cursor(h, r);
  set_cursor_row(h, n + EDGE_ZERO);
}

void add_edge(NodeRef r, int32_t row, int32_t column, int32_t w) {
  const NodeRef e = push_edge(r, column, w);
  if (g_fill_contour.tracing_edges) note_new_edge(e, row);
}

}  // namespace

void straight_line_edges(Fix16 x0, Fix16 y0, Fix16 x1, Fix16 y1) {
  const int32_t row0 = round_fix16_to_int(y0), row1 = round_fix16_to_int(y1);
  if (row0 == row1) return;
  const int32_t col0 = round_fix16_to_int(x0), col1 = round_fix16_to_int(x1);
  const int32_t delx = x1 - x0, dely = y1 - y0;
  const int32_t yt = FIX_ONE * row0 - FIX_HALF;
  y0 -= yt;
  y1 -= yt;
  const int32_t weight = g_edge_struct.current_weight;
  if (row0 < row1) {
    prepare_edges(std::min(col0, col1), std::max(col0, col1), row0, row1);
    int32_t row = row0;
    NodeRef r = walk_to_row(g_edge_struct.current_picture, row);
    y0 = FIX_ONE - y0;
    // the loop's rows: y1 / FIX_ONE of them, at least one
    const CrossingColumns columns(CrossingForm::FLOOR, true, x0, delx, dely, y0,
                                  std::max(1, y1 / FIX_ONE));
    for (;;) {
      add_edge(r, row, columns.at(y0), -weight);
      y1 -= FIX_ONE;
      if (y1 < FIX_ONE) break;
      r = row_up(r);
      ++row;
      y0 += FIX_ONE;
    }
    leave_cursor_at(r, row);
  } else {
    prepare_edges(std::min(col0, col1), std::max(col0, col1), row1, row0);
    int32_t row = row0 - 1;
    NodeRef r = walk_to_row(g_edge_struct.current_picture, row);
    // the loop's rows: -y1 / FIX_ONE of them rounded up, at least one
    const CrossingColumns columns(CrossingForm::CEILING, true, x0, delx, dely, y0,
                                  std::max<int64_t>(1, (FIX_ONE - 1 - int64_t{y1}) / FIX_ONE));
    for (;;) {
      add_edge(r, row, columns.at(y0), weight);
      y1 += FIX_ONE;
      if (y1 >= 0) break;
      r = row_down(r);
      --row;
      y0 += FIX_ONE;
    }
    leave_cursor_at(r, row);
  }
}

// ================================================================================================
// The envelope of one cycle
// ================================================================================================

namespace {

// The walk of one run: the current offset, the column in the current row, the profile row.
struct Walk {
  int code;        // the run's octant code
  bool odd;        // its octant number is odd: the ordinary rule; else the dual one
  int32_t row0;    // the run's first lattice row
  int32_t k;       // index of the current offset
  NodeRef w;       // the current offset node
  int32_t m;       // column of the envelope in the current row
  int32_t pointer; // the current row, counted from row0
};

inline int32_t fold(int32_t a, int32_t b, bool odd) { return odd ? std::max(a, b) : std::min(a, b); }

void print_point(Fix16 x, Fix16 y, int code) {
  const FixPoint z = from_octant_frame(x, y, code);
  emit_pair(z.x, z.y);
}

// offset_line_edges: the straight edge from p + w to p + ww when the offsets differ.
void offset_line_edges(NodeRef p, NodeRef w, NodeRef ww, int code) {
  if (offset_x(w) == offset_x(ww) && offset_y(w) == offset_y(ww)) return;
  const FixPoint a = from_octant_frame(knot_x(p) + offset_x(w), knot_y(p) + offset_y(w), code);
  const FixPoint b = from_octant_frame(knot_x(p) + offset_x(ww), knot_y(p) + offset_y(ww), code);
  if (tracing_sweep()) {
    emit_on_fresh_line(S_SWEEP_RETROGRADE);
    emit_pair(a.x, a.y);
    emit_string(S_SWEEP_TO);
    emit_pair(b.x, b.y);
    end_line();
  }
  straight_line_edges(a.x, a.y, b.x, b.y);
}

// The rows that the transition line from (xx, yy) to (xp, yp) crosses (frame, y raised by half
// a unit), folded into the profile from the current row on.
void record_line(Walk& v, Fix16 xx, Fix16 yy, Fix16 xp, Fix16 yp) {
  const int32_t xy = xy_correction(v.code);
  int32_t ty = floor_fix16(yy - y_correction(v.code));
  const int32_t dely = yp - yy;
  yy -= ty;
  ty = yp - y_correction(v.code) - ty;
  if (ty < FIX_ONE) return;
  const int32_t delx = xp - xx;
  yy = FIX_ONE - yy;
  // the loop's rows: ty / FIX_ONE of them
  const CrossingColumns columns(xy > 0 ? CrossingForm::BELOW : CrossingForm::FLOOR, false, xx,
                                delx, dely, yy, ty / FIX_ONE);
  for (;;) {
    if (!v.odd) profile_at(v.pointer) = std::min(profile_at(v.pointer), v.m);
    v.m = columns.at(yy);
    if (v.odd) profile_at(v.pointer) = std::max(profile_at(v.pointer), v.m);
    ty -= FIX_ONE;
    if (!v.odd) ++v.pointer;
    if (ty < FIX_ONE) break;
    yy += FIX_ONE;
    if (v.odd) ++v.pointer;
  }
  if (!v.odd) profile_at(v.pointer) = std::min(profile_at(v.pointer), v.m);
}

// Steps the current offset to the one piece r uses, with the transition lines on the way.
void change_offset(Walk& v, NodeRef r) {
  while (right_kind(r) != v.k) {
    const Fix16 xx = knot_x(r) + offset_x(v.w), yy = knot_y(r) + offset_y(v.w) + FIX_HALF;
    const bool up = right_kind(r) > v.k;
    v.k += up ? 1 : -1;
    v.w = up ? offset_next(v.w) : offset_prev(v.w);
    const Fix16 xp = knot_x(r) + offset_x(v.w), yp = knot_y(r) + offset_y(v.w) + FIX_HALF;
    if (up == v.odd && yp != yy) record_line(v, xx, yy, xp, yp);
    v.m = floor_fix16_to_int(xp - xy_correction(v.code));
    v.pointer = floor_fix16_to_int(yp - y_correction(v.code)) - v.row0;
    profile_at(v.pointer) = fold(profile_at(v.pointer), v.m, v.odd);
    if (tracing_sweep()) {
      emit_on_fresh_line(S_SWEEP_TRANSITION);
      emit_integer(v.k);
      emit_string(S_SWEEP_FROM);
      print_point(xx, yy - FIX_HALF, v.code);
      emit_string(S_SWEEP_TO);
      print_point(xp, yp - FIX_HALF, v.code);
      end_line();
    }
  }
}

// The piece from r to s shifted by the current offset, digitised and folded into the profile.
void sweep_piece(Walk& v, NodeRef r, NodeRef s) {
  const Fix16 ox = offset_x(v.w), oy = offset_y(v.w) + FIX_HALF;
  set_move_pointer(checked_row(v.pointer));
  set_move(v.pointer, 1);
  const int32_t first = v.pointer;
  digitize_cubic(knot_x(r) + ox, right_x(r) + ox, left_x(s) + ox, knot_x(s) + ox, knot_y(r) + oy,
                 right_y(r) + oy, left_y(s) + oy, knot_y(s) + oy, xy_correction(v.code),
                 y_correction(v.code));
  v.pointer = checked_row(g_fill_contour.move_ptr);
  int32_t* const profile = g_pen_sweep.profile;
  const int32_t* const move = g_fill_contour.move;
  int32_t m = v.m;
  if (v.odd) {
    for (int32_t j = first; j <= v.pointer; ++j) {
      m += move[j] - 1;
      profile[j] = std::max(profile[j], m);
    }
  } else {
    for (int32_t j = first; j <= v.pointer; ++j) {
      profile[j] = std::min(profile[j], m);
      m += move[j] - 1;
    }
  }
  v.m = m;
}

// The trace line of the run p .. q: its octant, its n offsets (of the list hp) and its ends,
// shifted by the offsets the run enters (w_in) and leaves with.
void trace_run(NodeRef p, NodeRef q, NodeRef hp, NodeRef w_in, int code, int32_t n) {
  const NodeRef w_out = right_transition(q) == TRANSITION_DIAGONAL ? offset_prev(hp) : hp;
  emit_on_fresh_line(S_SWEEP_OCTANT);
  emit_string(octant_name(code));
  emit_string(S_SWEEP_OPEN);
  emit_integer(n);
  emit_string(S_SWEEP_OFFSET);
  if (n != 1) emit_char('s');
  emit_string(S_SWEEP_FROM_CLOSE);
  print_point(knot_x(p) + offset_x(w_in), knot_y(p) + offset_y(w_in), code);
  emit_string(S_SWEEP_TO);
  print_point(knot_x(q) + offset_x(w_out), knot_y(q) + offset_y(w_out), code);
  end_line();
}

// The profile before the walk over rows 0..rows: odd codes take the run's leftmost columns
// (every row at its first column, the last row at the last), even codes the rightmost (every
// row from 1 on at the last column, row 0 at the first).
void start_profile(bool odd, int32_t rows, int32_t col_first, int32_t col_last) {
  if (odd) {
    for (int32_t j = 0; j <= rows; ++j) profile_at(j) = col_first;
    profile_at(rows) = col_last;
  } else {
    for (int32_t j = 1; j <= rows + 1; ++j) profile_at(j) = col_last;
    profile_at(0) = col_first;
  }
}

// The profile as one staircase in the move table, between the run's rounded ends a and b.
void profile_to_moves(const Walk& v, const LatticePoint& a, const LatticePoint& b,
                      int32_t col_first) {
  const int32_t shift = v.odd ? 0 : 1;
  set_move(0, a.d + profile_at(shift) - col_first);
  for (int32_t j = 1; j <= checked_row(v.pointer); ++j) {
    set_move(j, profile_at(j + shift) - profile_at(j + shift - 1) + 1);
  }
  set_move(v.pointer, g_fill_contour.move[v.pointer] - b.d);
}

// One octant run p .. q of the cycle with the pen's list for its code; returns q.
NodeRef sweep_run(NodeRef p, NodeRef pen) {
  const int code = left_octant(p);
  set_fill_octant(code);
  const NodeRef hp = pen_list(pen, code);
  const int32_t n = pen_steps(pen, code);
  const bool odd = OCTANT_OF_CODE[code] % 2 == 1;
  NodeRef q = p;
  while (right_kind(q) != SIDE_ENDPOINT) q = knot_next(q);
  const NodeRef w_in = left_transition(p) == TRANSITION_DIAGONAL ? offset_prev(hp) : hp;
  if (tracing_sweep()) trace_run(p, q, hp, w_in, code, n);
  const NodeRef w_start = odd ? hp : offset_prev(hp), w_end = odd ? offset_prev(hp) : hp;
  if (w_in != w_start) offset_line_edges(p, w_in, w_start, code);
  const LatticePoint a = round_endpoint(knot_x(p) + offset_x(w_start), knot_y(p) + offset_y(w_start));
  const LatticePoint b = round_endpoint(knot_x(q) + offset_x(w_end), knot_y(q) + offset_y(w_end));
  check_move_rows(b.n - a.n);
  q = assign_pen_offsets(p, hp, n);

  const int32_t xy = xy_correction(code);
  Walk v{code, odd, a.n, odd ? 0 : n + 1, w_start, 0, 0};
  const int32_t col_first = floor_fix16_to_int(knot_x(p) + offset_x(w_start) - xy);
  const int32_t col_last = floor_fix16_to_int(knot_x(q) + offset_x(w_end) - xy);
  start_profile(odd, b.n - a.n, col_first, col_last);
  if (odd) set_right_kind(q, n + 1);
  v.m = col_first;
  for (NodeRef r = p;;) {
    if (r == q) g_pen_sweep.smooth_top = v.pointer;
    change_offset(v, r);
    if (r == p) g_pen_sweep.smooth_bottom = v.pointer;
    if (r == q) break;
    const NodeRef s = knot_next(r);
    sweep_piece(v, r, s);
    r = s;
  }
  profile_to_moves(v, a, b, col_first);
  if (internal(INT_SMOOTH_EDGES) > 0) {
    smooth_staircase(g_pen_sweep.smooth_bottom, g_pen_sweep.smooth_top);
  }
  staircase_to_edges(a.m, a.n, b.m, b.n);
  const int back = odd ? TRANSITION_AXIS : TRANSITION_DIAGONAL;
  if (right_transition(q) == back) {
    if (odd) {
      offset_line_edges(q, offset_prev(hp), hp, code);
    } else {
      offset_line_edges(q, hp, offset_prev(hp), code);
    }
  }
  set_right_kind(q, SIDE_ENDPOINT);
  return q;
}

}  // namespace

void fill_pen_sweep(NodeRef h) {
  const bool tracing = internal(INT_TRACE_EDGES) > 0;
  if (tracing) open_edge_log();
  const NodeRef pen = g_octants.current_pen;
  NodeRef p = h;
  do {
    p = knot_next(sweep_run(p, pen));
  } while (p != h);
  if (tracing) close_edge_log();
  free_octant_cycle(h);
}

}  // namespace zv
