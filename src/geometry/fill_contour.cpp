// Contour filling.
//
// Data. An octant run is a chain of monotone cubics in the skewed frame of one octant code c
// (octants.h): each piece runs right and up, never faster up than right. Unskewed, the run's
// frame has lattice points (m, n); the point (x, y) of the skewed frame lies at X = x + y.
// Rows of the frame are offset by half a unit (y + 1/2) before they are rounded down, so that a
// pixel belongs to the contour's inside exactly when its centre does; the per-octant
// corrections (1 = one Fix16 step) decide the points that fall exactly on a lattice line, so
// that the eight frames agree on pixel boundaries.
//
// Phases of one run:
//  1. round_endpoint gives the lattice points (col0, row0) and (col1, row1) of the run's ends
//     and the diagonal corrections d0 and d1;
//  2. digitize_cubic turns each piece into moves: move[k] counts the rightward steps made in
//     frame row k, plus one for the upward step that entered the row (move[0] starts with d0);
//     the last entry loses d1. It bisects the cubic in exact integer arithmetic (Bernstein
//     differences scaled by 2^l, the remainders r and s carrying the fractional offsets from
//     the lattice lines) until each subinterval crosses at most one line of each kind, and
//     decides the order of the last two steps by bisecting on to level 30. A forward piece
//     (every difference >= 0, the usual case) is bisected with x and y paired in one word,
//     any other with x and y apart; both give the same moves (loop_form::digitize_cubic is
//     the second alone, for the comparison tests);
//  3. smooth_staircase (smooth_edges > 0) moves single steps between neighbouring rows where
//     the staircase jumps by more than one;
//  4. staircase_to_edges maps frame rows and columns back to picture rows and columns (the
//     fast codes 1-4 keep rows as rows; the slow codes 5-8 swap them) and pushes one edge entry
//     for every crossing of a pixel row's centre line.
//
// Invariants and limits. A run spans at most 4999 frame rows (the move table); the sums of
// three Bernstein differences plus a remainder stay below 2^31 because differences of 2^28 or
// more are halved first (l = 15). The bisection stack holds one frame per level; levels stay
// below 30.
#include "geometry/fill_contour.h"

#include <cstdlib>
#include <initializer_list>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "geometry/edge_struct.h"
#include "geometry/octants.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

FillContourState g_fill_contour;

void init_fill_contour() {
  g_fill_contour.move_ptr = 0;
  g_fill_contour.move[0] = 0;
  g_fill_contour.octant = 1;
  g_fill_contour.traced_col = -EDGE_ZERO;
  g_fill_contour.traced_row = 0;
  g_fill_contour.prev_traced_row = 0;
  g_fill_contour.tracing_edges = false;
}

void move_table_full() { raise_capacity(S_PIC_MOVE_TABLE, MOVE_TABLE_ROWS); }

namespace {

// Corrections by octant code 1..8, in Fix16 steps (the y and xy tables are in the header).
constexpr int32_t X_CORRECTION[9] = {0, 0, 1, -1, 0, 0, -1, 1, 0};
constexpr int32_t Z_CORRECTION[9] = {0, 0, 0, 1, 1, 1, 1, 0, 0};  // xy - x

}  // namespace

// The floor of v / 2^16 is the arithmetic shift of v by 16 and v minus 2^16 times it is v's low
// 16 bits, for every v: the same lattice point as the division form in loop_form, without its
// branch on the sign (a comparison test holds the two together).
LatticePoint round_endpoint(Fix16 x, Fix16 y) {
  const int c = g_fill_contour.octant;
  const int32_t yy = y + FIX_HALF - Y_CORRECTION[c];  // rows are decided at pixel centres
  const int32_t xx = x + yy - X_CORRECTION[c];
  LatticePoint p;
  p.m = xx >> 16;
  p.n = yy >> 16;
  p.d = (xx & (FIX_ONE - 1)) >= (yy & (FIX_ONE - 1)) + Z_CORRECTION[c] ? 1 : 0;
  return p;
}

LatticePoint loop_form::round_endpoint(Fix16 x, Fix16 y) {
  const int c = g_fill_contour.octant;
  const int32_t yy = y + FIX_HALF - Y_CORRECTION[c];
  const int32_t xx = x + yy - X_CORRECTION[c];
  LatticePoint p;
  p.m = floor_fix16_to_int(xx);
  p.n = floor_fix16_to_int(yy);
  p.d = (xx - FIX_ONE * p.m >= yy - FIX_ONE * p.n + Z_CORRECTION[c]) ? 1 : 0;
  return p;
}

// ---- the move generator -------------------------------------------------------------------------

namespace {

// The remainder of a start coordinate against the lattice, shifted by the correction.
inline int32_t lattice_offset(int32_t v0, int32_t corr) {
  return v0 >= corr ? (v0 - corr) % FIX_ONE : 65535 - ((-v0 + corr - 1) % FIX_ONE);
}
// The same remainder as the low 16 bits of v0 - corr: for v0 - corr = -u - 1 < 0, 65535 minus
// u mod 2^16 is (-u - 1) mod 2^16.
inline int32_t lattice_offset_by_mask(int32_t v0, int32_t corr) {
  return (v0 - corr) & (FIX_ONE - 1);
}

// The last two moves of an interval that crosses one line of each kind: whether the move to the
// right comes first.
bool right_move_first(int32_t x1, int32_t x2, int32_t x3, int32_t r, int32_t y1, int32_t y2,
                      int32_t y3, int32_t s, int32_t l, int32_t xi, int32_t eta) {
  r = (1 << l) - r;
  s = (1 << l) - s;
  bool right_first;
  for (;;) {
    if (l >= 30) {
      r -= xi;
      s -= eta;
      right_first = compare_products(x1 + x2 + x3, s, y1 + y2 + y3, r) - xi >= 0;
      break;
    }
    const int32_t x3a = x3, x2a = (x2 + x3 + xi) / 2;
    x2 = (x1 + x2 + xi) / 2;
    x3 = (x2 + x2a + xi) / 2;
    const int32_t t = x1 + x2 + x3;
    r = 2 * r - xi;
    const int32_t y3a = y3, y2a = (y2 + y3 + eta) / 2;
    y2 = (y1 + y2 + eta) / 2;
    y3 = (y2 + y2a + eta) / 2;
    const int32_t u = y1 + y2 + y3;
    s = 2 * s - eta;
    if (t < r) {
      if (u < s) {  // both lines lie in the right half
        x1 = x3;
        x2 = x2a;
        x3 = x3a;
        r -= t;
        y1 = y3;
        y2 = y2a;
        y3 = y3a;
        s -= u;
        ++l;
      } else {
        right_first = false;
        break;
      }
    } else if (u < s) {
      right_first = true;
      break;
    } else {
      ++l;
    }
  }
  return right_first;
}

// The moves of one cubic while it is worked on: the table and its pointer in locals (the
// pointer goes back into the module record at the end).
struct MoveWriter {
  int32_t* move;
  int32_t ptr;
  void next(int32_t v) {
    check_move_rows(ptr + 1);
    move[++ptr] = v;
  }
  // The moves of an interval that needs no bisection: m or n is 0, or both are 1 and
  // right_first() tells their order. False for an interval that needs one.
  template <class RightFirst>
  bool leaf(int32_t m, int32_t n, RightFirst right_first) {
    if (m == 0) {
      for (; n > 0; --n) next(1);
    } else if (n == 0) {
      move[ptr] += m;
    } else if (m + n == 2) {
      if (right_first()) {
        move[ptr] += 1;
        next(1);
      } else {
        next(2);
      }
    } else {
      return false;
    }
    return true;
  }
};

// One axis of the bisection at level l: the differences d1..d3, the remainder and the count of
// lines of an interval become those of its first half, and h1..h3, its remainder and count
// those of the second.
inline void bisect_axis(int32_t& d1, int32_t& d2, int32_t& d3, int32_t& rest, int32_t& lines,
                        int32_t& h1, int32_t& h2, int32_t& h3, int32_t& h_rest, int32_t& h_lines,
                        int32_t corr, int32_t l) {
  h3 = d3;
  h2 = (d2 + d3 + corr) / 2;
  d2 = (d1 + d2 + corr) / 2;
  d3 = (d2 + h2 + corr) / 2;
  h1 = d3;
  rest = rest + rest + corr;
  const PowerQuotient q = divide_by_power_of_two(d1 + d2 + d3 + rest, l);
  h_rest = q.remainder;
  h_lines = lines - q.quotient;
  lines = q.quotient;
}

// The bisection of digitize_cubic from its first interval v on, x and y apart, each halving a
// division toward zero.
void digitize_intervals(MoveWriter& w, BisectionFrame v, int32_t xi, int32_t eta) {
  BisectionFrame stack[BISECTION_DEPTH];
  BisectionFrame* top = stack;  // the next free frame
  for (;;) {
    if (!w.leaf(v.m, v.n, [&] {
          return right_move_first(v.x1, v.x2, v.x3, v.r, v.y1, v.y2, v.y3, v.s, v.l, xi, eta);
        })) {
      // Bisect: the second half h goes onto the stack, the first half is worked on.
      if (top == stack + BISECTION_DEPTH) raise_internal(S_FILL_BACKWARD);
      BisectionFrame& h = *top++;
      h.l = ++v.l;
      bisect_axis(v.x1, v.x2, v.x3, v.r, v.m, h.x1, h.x2, h.x3, h.r, h.m, xi, v.l);
      bisect_axis(v.y1, v.y2, v.y3, v.s, v.n, h.y1, h.y2, h.y3, h.s, h.n, eta, v.l);
      continue;
    }
    if (top == stack) break;
    v = *--top;
  }
}

// ---- the paired form of a forward piece ----
// x and y side by side in one 64-bit word, x in the low 32 bits, y in the high ones. In a
// forward piece every difference, remainder and sum of the bisection lies in 0 .. 2^31 - 1, so
// that a sum of two such words never carries from one half into the other, and a halving is a
// shift of the word with the bit that falls into x's top cleared: each half gets exactly the
// value of the scalar form. The counts m and n stay apart (they are tested one by one).
using CoordPair = uint64_t;
constexpr CoordPair PAIR_ONES = 0x0000000100000001u;   // 1 in each half
constexpr CoordPair PAIR_TOPS = 0x8000000080000000u;   // bit 31 of each half
constexpr CoordPair PAIR_HALVED = 0x7FFFFFFF7FFFFFFFu;  // what a halving leaves

inline CoordPair pair_of(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x) | static_cast<CoordPair>(static_cast<uint32_t>(y)) << 32;
}
inline int32_t x_of(CoordPair p) { return static_cast<int32_t>(static_cast<uint32_t>(p)); }
inline int32_t y_of(CoordPair p) { return static_cast<int32_t>(p >> 32); }
inline CoordPair halve_pair(CoordPair p) { return (p >> 1) & PAIR_HALVED; }

struct PairFrame {
  CoordPair d1, d2, d3;  // differences of the pending half
  CoordPair rest;        // its remainders r, s
  CoordPair lines;       // its lines to cross, m and n
  int32_t l;             // its level
  bool leaf;             // m * n <= 1, found when the frame is written
};

// The masks of a level l (at most 31) in each half: the l low bits (a remainder) and the
// 32 - l bits above them (a count of lines, shifted down).
struct LevelMasks {
  CoordPair low[32], high[32];
};
constexpr LevelMasks level_masks() {
  LevelMasks k{};
  for (int32_t l = 0; l < 32; ++l) {
    k.low[l] = ((CoordPair{1} << l) - 1) * PAIR_ONES;
    k.high[l] = ((CoordPair{1} << (32 - l)) - 1) * PAIR_ONES;
  }
  return k;
}
constexpr LevelMasks LEVEL_MASKS = level_masks();

bool right_move_first_paired(CoordPair d1, CoordPair d2, CoordPair d3, CoordPair rest,
                             int32_t l, CoordPair corr) {
  rest = (CoordPair{1} << l) * PAIR_ONES - rest;  // 1 .. 2^l in each half
  for (;;) {
    if (l >= 30) {
      rest -= corr;
      const CoordPair t = d1 + d2 + d3;
      return compare_products(x_of(t), y_of(rest), y_of(t), x_of(rest)) - x_of(corr) >= 0;
    }
    const CoordPair d3a = d3, d2a = halve_pair(d2 + d3 + corr);
    d2 = halve_pair(d1 + d2 + corr);
    d3 = halve_pair(d2 + d2a + corr);
    const CoordPair t = d1 + d2 + d3;
    rest = rest + rest - corr;
    // bit 31 of a half: its line lies in the right half (t < r, that is r - 1 - t >= 0, with
    // 2^31 added so that no half borrows from the other)
    const CoordPair below = (((rest - PAIR_ONES) | PAIR_TOPS) - t) & PAIR_TOPS;
    if (below == PAIR_TOPS) {  // both lines lie in the right half
      d1 = d3;
      d2 = d2a;
      d3 = d3a;
      rest -= t;
    } else if (below != 0) {  // the lines part: right first when the upward one lies to the right
      return (below >> 63) != 0;
    }
    ++l;
  }
}

// The moves of a leaf interval of the paired bisection (m * n <= 1: m or n is 0, or both are 1),
// written without branching on its kind where n <= 1: the a moves to the right before the
// upward one go onto the current entry, the entry after it becomes 1 + b (b the moves after
// it) and the pointer moves on by n. For n = 0 that entry is written too and left behind the
// pointer, where the next upward move rewrites it (the table has a spare entry for it); for
// m = n = 1, right_first tells the order. The same entries as MoveWriter::leaf.
template <class RightFirst>
inline void write_leaf(MoveWriter& w, int32_t m, int32_t n, RightFirst right_first) {
  if (n > 1) {  // m = 0: n moves up
    w.leaf(m, n, right_first);
    return;
  }
  const int32_t after = (m & n) != 0 ? 1 - static_cast<int32_t>(right_first()) : 0;
  w.move[w.ptr] += m - after;
  w.move[w.ptr + 1] = 1 + after;
  w.ptr += n;
  check_move_rows(w.ptr);
}

// The bisection from the first interval on. An interval whose first half is a leaf writes that
// half at once and goes on with the second half without a frame; otherwise the second half
// waits in a frame while the first is bisected on.
[[gnu::always_inline]] inline void digitize_paired(MoveWriter& w, CoordPair d1, CoordPair d2,
                                                  CoordPair d3, CoordPair rest, CoordPair lines,
                                                  int32_t l, CoordPair corr) {
  PairFrame stack[BISECTION_DEPTH];
  PairFrame* top = stack;  // the next free frame
  auto right_first = [&] { return right_move_first_paired(d1, d2, d3, rest, l, corr); };
  bool leaf = x_of(lines) * y_of(lines) <= 1;
  for (;;) {
    if (leaf) {
      write_leaf(w, x_of(lines), y_of(lines), right_first);
      if (top == stack) break;
      const PairFrame* fr = --top;
      d1 = fr->d1;
      d2 = fr->d2;
      d3 = fr->d3;
      rest = fr->rest;
      lines = fr->lines;
      l = fr->l;
      leaf = fr->leaf;
      continue;
    }
    ++l;
    const CoordPair e3 = d3, e2 = halve_pair(d2 + d3 + corr);
    d2 = halve_pair(d1 + d2 + corr);
    d3 = halve_pair(d2 + e2 + corr);
    rest = rest + rest + corr;
    const CoordPair t = d1 + d2 + d3 + rest;
    const CoordPair q = (t >> l) & LEVEL_MASKS.high[l];
    const CoordPair e_rest = t & LEVEL_MASKS.low[l];
    const CoordPair e_lines = lines - q;  // no half borrows: each count covers its half's
    lines = q;
    if (x_of(lines) * y_of(lines) <= 1) {  // the first half is a leaf: write it, go on
      write_leaf(w, x_of(lines), y_of(lines), right_first);
      d1 = d3;
      d2 = e2;
      d3 = e3;
      rest = e_rest;
      lines = e_lines;
      leaf = x_of(lines) * y_of(lines) <= 1;
      continue;
    }
    if (top == stack + BISECTION_DEPTH) raise_internal(S_FILL_BACKWARD);
    PairFrame* fr = top++;
    fr->d1 = d3;
    fr->d2 = e2;
    fr->d3 = e3;
    fr->rest = e_rest;
    fr->lines = e_lines;
    fr->l = l;
    fr->leaf = x_of(e_lines) * y_of(e_lines) <= 1;
    leaf = false;
  }
}

// The first interval of a cubic; the bisection goes on in the paired form where `paired`
// allows it and the piece is forward (every difference >= 0, corrections 0 or 1), else in the
// scalar form with its divisions.
[[gnu::always_inline]] inline void digitize_cubic_in(MoveWriter& w, Fix16 xx0, Fix16 xx1,
                                                    Fix16 xx2, Fix16 xx3, Fix16 yy0, Fix16 yy1,
                                                    Fix16 yy2, Fix16 yy3, int32_t xi, int32_t eta,
                                                    bool paired) {
  if (xx3 < xx0 || yy3 < yy0) raise_internal(S_FILL_BACKWARD);
  int32_t l = 16;
  int32_t x1 = xx1 - xx0, x2 = xx2 - xx1, x3 = xx3 - xx2;
  int32_t y1 = yy1 - yy0, y2 = yy2 - yy1, y3 = yy3 - yy2;
  // The counts of lines crossed: the sums are >= 0, so the division is a shift; the loop form
  // keeps the division and the remainder's branch.
  int32_t r, s, m, n;
  if (paired) {
    r = lattice_offset_by_mask(xx0, xi);
    s = lattice_offset_by_mask(yy0, eta);
    m = static_cast<int32_t>(static_cast<uint32_t>(xx3 - xx0 + r) >> 16);
    n = static_cast<int32_t>(static_cast<uint32_t>(yy3 - yy0 + s) >> 16);
  } else {
    r = lattice_offset(xx0, xi);
    s = lattice_offset(yy0, eta);
    m = (xx3 - xx0 + r) / FIX_ONE;
    n = (yy3 - yy0 + s) / FIX_ONE;
  }
  if (xx3 - xx0 >= FRAC_ONE || yy3 - yy0 >= FRAC_ONE) {  // keep sums of three within 32 bits
    x1 = (x1 + xi) / 2;
    x2 = (x2 + xi) / 2;
    x3 = (x3 + xi) / 2;
    r = (r + xi) / 2;
    y1 = (y1 + eta) / 2;
    y2 = (y2 + eta) / 2;
    y3 = (y3 + eta) / 2;
    s = (s + eta) / 2;
    l = 15;
  }
  if (paired && (x1 | x2 | x3 | y1 | y2 | y3) >= 0 && ((xi | eta) & ~1) == 0)
    digitize_paired(w, pair_of(x1, y1), pair_of(x2, y2), pair_of(x3, y3), pair_of(r, s),
                    pair_of(m, n), l, pair_of(xi, eta));
  else
    digitize_intervals(w, {x1, x2, x3, r, m, y1, y2, y3, s, n, l}, xi, eta);
}

// The moves of the pieces of a run from knot p to knot q in octant code c, one writer for all
// of them: the table's pointer stays in a register from piece to piece.
void digitize_run(NodeRef p, NodeRef q, int c) {
  MoveWriter w{g_fill_contour.move, g_fill_contour.move_ptr};
  for (NodeRef r = p; r != q;) {
    const NodeRef s = knot_next(r);
    digitize_cubic_in(w, knot_x(r), right_x(r), left_x(s), knot_x(s), knot_y(r) + FIX_HALF,
                      right_y(r) + FIX_HALF, left_y(s) + FIX_HALF, knot_y(s) + FIX_HALF,
                      XY_CORRECTION[c], Y_CORRECTION[c], true);
    r = s;
  }
  g_fill_contour.move_ptr = w.ptr;
}

}  // namespace

void digitize_cubic(Fix16 xx0, Fix16 xx1, Fix16 xx2, Fix16 xx3, Fix16 yy0, Fix16 yy1, Fix16 yy2,
                    Fix16 yy3, int32_t xi, int32_t eta) {
  MoveWriter w{g_fill_contour.move, g_fill_contour.move_ptr};
  digitize_cubic_in(w, xx0, xx1, xx2, xx3, yy0, yy1, yy2, yy3, xi, eta, true);
  g_fill_contour.move_ptr = w.ptr;
}

void loop_form::digitize_cubic(Fix16 xx0, Fix16 xx1, Fix16 xx2, Fix16 xx3, Fix16 yy0,
                               Fix16 yy1, Fix16 yy2, Fix16 yy3, int32_t xi, int32_t eta) {
  MoveWriter w{g_fill_contour.move, g_fill_contour.move_ptr};
  digitize_cubic_in(w, xx0, xx1, xx2, xx3, yy0, yy1, yy2, yy3, xi, eta, false);
  g_fill_contour.move_ptr = w.ptr;
}

void smooth_staircase(int32_t b, int32_t t) {
  int32_t* move = g_fill_contour.move;
  if (t - b < 3) return;
  int32_t aaa = move[b], aa = move[b + 1];  // the two entries before k, as they were
  for (int32_t k = b + 2; k < t; ++k) {
    const int32_t a = move[k];
    if (a - aa > 1 || aa - a > 1) {
      if (a > aa) {
        if (aaa >= aa && a >= move[k + 1]) {
          move[k - 1] += 1;
          move[k] = a - 1;
        }
      } else if (aaa <= aa && a <= move[k + 1]) {
        move[k - 1] -= 1;
        move[k] = a + 1;
      }
    }
    aaa = aa;
    aa = a;
  }
}

// ---- the edge writer ----------------------------------------------------------------------------

namespace {

// A row of a picture with its true number, where a walk along the row links may start.
struct RowPlace {
  NodeRef row;
  int32_t number;
};

NodeRef walk_from(RowPlace p, int32_t target) {
  NodeRef r = p.row;
  int32_t n = p.number;
  while (n < target) {
    r = row_up(r);
    ++n;
  }
  while (n > target) {
    r = row_down(r);
    --n;
  }
  return r;
}

// The bottom and the top row of picture h.
RowPlace bottom_row_place(NodeRef h) { return {first_row(h), row_min(h) - EDGE_ZERO}; }
RowPlace top_row_place(NodeRef h) { return {last_row(h), row_max(h) - EDGE_ZERO}; }

// Of the places p, the one nearest to row target (the first of the nearest), chosen by
// conditional moves: which one it is only decides how far the walk goes, never where it ends.
RowPlace nearest_place(std::initializer_list<RowPlace> places, int32_t target) {
  RowPlace best = *places.begin();
  int32_t best_distance = std::abs(best.number - target);
  for (const RowPlace& p : places) {
    const int32_t d = std::abs(p.number - target);
    const bool nearer = d < best_distance;
    best.row = nearer ? p.row : best.row;
    best.number = nearer ? p.number : best.number;
    best_distance = nearer ? d : best_distance;
  }
  return best;
}

}  // namespace

NodeRef walk_to_row(NodeRef h, int32_t target) {
  return walk_from({row_cursor(h), cursor_row(h) - EDGE_ZERO}, target);
}

namespace {

// Where a run of each octant code is written: the picture column and row of the frame's
// start, the directions of rows and columns, and whether frame rows are picture rows.
struct RunLayout {
  bool fast;          // frame rows are picture rows (codes 1-4)
  int32_t first_row;  // picture row of the first edge
  int32_t row_step;   // +1 up, -1 down
  int32_t first_col;  // picture column the writing starts from
  int32_t col_step;   // +1 or -1
};

// v if `when` is false, else w; and v negated when `when` holds: by masks, without a branch.
inline int32_t select_if(bool when, int32_t w, int32_t v) {
  return v ^ ((v ^ w) & -static_cast<int32_t>(when));
}
inline int32_t negate_if(bool when, int32_t v) {
  const int32_t mask = -static_cast<int32_t>(when);
  return (v ^ mask) - mask;
}

// The layout follows from the code's two signs: codes 1-4 keep rows as rows, the even codes
// run leftward (columns negated), codes 3, 4, 7 and 8 run downward (rows negated and the first
// row one below the start's negation). The same as a table of the eight cases, without the
// jump the table would take or a branch on the code.
RunLayout layout_and_prepare(int c, int32_t col0, int32_t row0, int32_t col1, int32_t row1) {
  const bool fast = c <= 4, leftward = (c & 1) == 0, downward = ((c - 1) & 2) != 0;
  const int32_t a0 = select_if(fast, col0, row0), a1 = select_if(fast, col1, row1);
  const int32_t b0 = select_if(fast, row0, col0), b1 = select_if(fast, row1, col1);
  prepare_edges(negate_if(leftward, select_if(leftward, a1, a0)),
                negate_if(leftward, select_if(leftward, a0, a1)),
                negate_if(downward, select_if(downward, b1, b0)),
                negate_if(downward, select_if(downward, b0, b1)));
  const int32_t up = 1 - 2 * static_cast<int32_t>(downward);
  return {fast, negate_if(downward, b0) - static_cast<int32_t>(downward), up,
          negate_if(leftward, a0), 1 - 2 * static_cast<int32_t>(leftward)};
}

// Whether the next alloc_word takes a released word inline (not one from the gap).
inline bool word_at_hand() { return g_node_alloc.word_free_list != NULL_REF; }

// The entries of a staircase without tracing: packed is the first entry's value (the column
// moves it by packed_step per column), r the first row, left at the row after the last entry.
// Returns the number of entries pushed. The loops that push while a released word is at hand
// call nothing, so that the compiler keeps the allocator's list head and count in registers
// there; a word from the gap is pushed outside them. The same calls in the same order.
int32_t write_staircase(bool fast, bool up, int32_t delta, int32_t packed, int32_t packed_step,
                        NodeRef& r) {
  const int32_t* move = g_fill_contour.move;
  int32_t pushed = 0;
  auto push = [&]() {
    ++pushed;
    const NodeRef e = alloc_word();
    set_entry_packed(e, packed);
    set_entry_next(e, unsorted_edges(r));
    set_unsorted_edges(r, e);
    r = up ? row_up(r) : row_down(r);
  };
  int32_t k = 0;
  if (fast) {
    while (k < delta) {
      for (; k < delta && word_at_hand(); ++k) {
        packed += packed_step * move[k];
        push();
      }
      if (k < delta) {
        packed += packed_step * move[k++];
        push();
      }
    }
    return pushed;
  }
  int32_t j = move[0];  // the entries still to push for frame row k
  for (;;) {
    while (word_at_hand()) {
      if (j > 0) {
        push();
        --j;
        continue;
      }
      packed += packed_step;
      if (++k > delta) return pushed;
      j = move[k];
    }
    if (j > 0) {
      push();
      --j;
    } else {
      packed += packed_step;
      if (++k > delta) return pushed;
      j = move[k];
    }
  }
}

}  // namespace

namespace {

// The entries of a staircase with the trace's report of each, from row r (numbered L.first_row)
// on; leaves the picture's cursor after the last one. Apart from the fast path, which keeps
// fewer values at hand.
[[gnu::noinline]] void write_traced_staircase(const RunLayout& L, int32_t delta, int32_t w,
                                              NodeRef r) {
  const FillContourState& f = g_fill_contour;
  const NodeRef h = g_edge_struct.current_picture;
  int32_t n = L.first_row;
  int32_t column = L.first_col;
  auto write = [&]() {
    const NodeRef e = push_edge(r, column, w);
    note_new_edge(e, n);
    r = L.row_step > 0 ? row_up(r) : row_down(r);
    n += L.row_step;
  };
  if (L.fast) {
    for (int32_t k = 0; k < delta; ++k) {
      column += L.col_step * f.move[k];
      write();
    }
  } else {
    for (int32_t k = 0; k <= delta; ++k) {
      for (int32_t j = f.move[k]; j > 0; --j) write();
      column += L.col_step;
    }
  }
  set_row_cursor(h, r);
  set_cursor_row(h, n + EDGE_ZERO);
}

}  // namespace

void staircase_to_edges(int32_t col0, int32_t row0, int32_t col1, int32_t row1) {
  const FillContourState& f = g_fill_contour;
  const int32_t delta = row1 - row0;
  const NodeRef h = g_edge_struct.current_picture;
  // The picture's ends before the widening: a run that widens it starts next to one of them
  // (the cursor may be the header, beyond the rows just added).
  const bool had_rows = !picture_is_empty(h);
  const RowPlace old_bottom = bottom_row_place(h), old_top = top_row_place(h);
  const RunLayout L = layout_and_prepare(f.octant, col0, row0, col1, row1);
  // Only a run that writes something walks to its first row (a run with no edges may start
  // outside the rows the picture has).
  int32_t edges = 0;
  if (L.fast) {
    edges = delta;
  } else {
    for (int32_t k = 0; k <= delta; ++k) edges += f.move[k];
  }
  if (edges <= 0) return;
  const int32_t w = L.row_step > 0 ? -g_edge_struct.current_weight : g_edge_struct.current_weight;
  // (an empty picture had only its header, whose numbers as an end mean nothing: the cursor
  // stands in for both old ends)
  const RowPlace cursor{row_cursor(h), cursor_row(h) - EDGE_ZERO};
  const RowPlace start = nearest_place({cursor, had_rows ? old_bottom : cursor,
                                        had_rows ? old_top : cursor, bottom_row_place(h),
                                        top_row_place(h)},
                                       L.first_row);
  NodeRef r = walk_from(start, L.first_row);
  if (f.tracing_edges) {
    write_traced_staircase(L, delta, w, r);
    return;
  }
  // the same entries, pushed without the trace's bookkeeping
  const int32_t first = pack_entry(L.first_col + col_offset(h), w);
  const int32_t pushed =
      write_staircase(L.fast, L.row_step > 0, delta, first, column_step(L.col_step), r);
  set_row_cursor(h, r);
  set_cursor_row(h, L.first_row + L.row_step * pushed + EDGE_ZERO);
}

// ---- filling a cycle ----------------------------------------------------------------------------

void fill_octant_cycle(NodeRef h) {
  FillContourState& f = g_fill_contour;
  if (internal(INT_TRACE_EDGES) > 0) open_edge_log();
  NodeRef p = h;
  do {
    f.octant = left_octant(p);
    NodeRef q = p;
    while (right_kind(q) != SIDE_ENDPOINT) q = knot_next(q);
    if (q != p) {
      const LatticePoint a = round_endpoint(knot_x(p), knot_y(p));
      const LatticePoint b = round_endpoint(knot_x(q), knot_y(q));
      check_move_rows(b.n - a.n);
      f.move[0] = a.d;
      f.move_ptr = 0;
      digitize_run(p, q, f.octant);
      f.move[f.move_ptr] -= b.d;
      if (internal(INT_SMOOTH_EDGES) > 0) smooth_staircase(0, f.move_ptr);
      staircase_to_edges(a.m, a.n, b.m, b.n);
    }
    p = knot_next(q);
  } while (p != h);
  free_octant_cycle(h);
  if (f.tracing_edges) close_edge_log();
}

// ---- edge tracing -------------------------------------------------------------------------------

namespace {

void print_corner() {
  FillContourState& f = g_fill_contour;
  if (g_print.log_column > g_print.max_line_width - 13) end_line();
  emit_char('(');
  emit_integer(f.traced_col);
  emit_char(',');
  emit_integer(f.traced_row);
  emit_char(')');
  f.prev_traced_row = f.traced_row;
}

}  // namespace

void open_edge_log() {
  FillContourState& f = g_fill_contour;
  open_trace_header(S_EDGE_TITLE, S_TEXT_EMPTY, true);
  emit_string(S_EDGE_WEIGHT);
  emit_integer(g_edge_struct.current_weight);
  emit_char(')');
  f.traced_col = -EDGE_ZERO;
  f.tracing_edges = true;
}

void note_new_edge(NodeRef e, int32_t row) {
  FillContourState& f = g_fill_contour;
  const int32_t w = entry_weight(e);
  const int32_t m = entry_column(g_edge_struct.current_picture, e);
  const bool downward = w == g_edge_struct.current_weight;
  const int32_t row0 = downward ? row + 1 : row, row1 = downward ? row : row + 1;
  if (m != f.traced_col) {
    if (f.traced_col == -EDGE_ZERO) {
      end_line();
      f.traced_row = row0;
    } else if (f.traced_row != row0) {
      emit_char('?');
    } else {
      print_corner();
    }
    f.traced_col = m;
    print_corner();
  } else {
    if (row0 != f.traced_row) emit_char('!');
    if ((row0 < row1 && f.prev_traced_row > f.traced_row) ||
        (row0 > row1 && f.prev_traced_row < f.traced_row))
      print_corner();
  }
  f.traced_row = row1;
}

void close_edge_log() {
  FillContourState& f = g_fill_contour;
  if (f.traced_col == -EDGE_ZERO) {
    emit_on_fresh_line(S_EDGE_NONE);
  } else {
    print_corner();
    emit_char('.');
  }
  close_diagnostic(true);
  f.tracing_edges = false;
}

}  // namespace zv
