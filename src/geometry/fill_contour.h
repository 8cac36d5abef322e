// Contour filling: the move generator that digitises a monotone cubic of an octant run into a
// staircase of lattice moves by exact integer bisection, the smoothing pass, the edge writer
// that turns a staircase into edge entries of current_picture, fill_octant_cycle, and the edge
// trace. Owns FillContourState g_fill_contour (the move table, the current octant,
// the edge-trace state). Called by the add-to statement and by the envelopes (which use
// round_endpoint, digitize_cubic, smooth_staircase and staircase_to_edges with their own
// octant); relies on edge_struct.h, octants.h and the printer.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

constexpr int32_t BISECTION_DEPTH = 64;  // frames; levels stay well below 30

// An interval of the bisection in digitize_cubic, the current one or a pending second half
// (digitize_cubic keeps its frames on the program's stack).
struct BisectionFrame {
  int32_t x1, x2, x3;  // x differences of the half, scaled by 2^l
  int32_t r;           // its x remainder against the lattice
  int32_t m;           // rightward moves it makes
  int32_t y1, y2, y3;  // y differences, scaled by 2^l
  int32_t s;           // its y remainder
  int32_t n;           // upward moves it makes
  int32_t l;           // its level
};

struct FillContourState {
  // entry k: rightward steps in octant row k (+1 for the step up); the move generator may
  // write the entry after move_ptr ahead of time, so the table has one entry to spare
  int32_t move[MOVE_TABLE_ROWS + 1];
  int32_t move_ptr;             // the entry being filled
  int octant;                   // octant code of the run being written, 1..8
  int32_t traced_col;           // edge trace: last column traced, -4096 = nothing yet
  int32_t traced_row;           // edge trace: the current row
  int32_t prev_traced_row;      // edge trace: the row of the corner printed last
  bool tracing_edges;           // the edge writer reports each new edge
};
extern FillContourState g_fill_contour;

void init_fill_contour();

// The one check of the move table's capacity, for filling, the envelopes and the axis swap: a
// run of `rows` rows (or moves) that the table cannot hold ends the job with the capacity error.
[[noreturn]] void move_table_full();
inline void check_move_rows(int32_t rows) {
  if (rows >= MOVE_TABLE_ROWS) move_table_full();
}

// The octant the next round_endpoint and staircase_to_edges work in (envelopes set their own).
inline void set_fill_octant(int code) { g_fill_contour.octant = code; }
// The envelopes of pens build their staircases in the move table themselves.
inline void set_move(int32_t k, int32_t v) { g_fill_contour.move[k] = v; }
inline void set_move_pointer(int32_t k) { g_fill_contour.move_ptr = k; }
// The rounding corrections of octant code c (Fix16 steps) that the envelopes share.
inline constexpr int32_t Y_CORRECTION[9] = {0, 0, 0, 1, 1, 0, 1, 0, 1};
inline constexpr int32_t XY_CORRECTION[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
inline int32_t xy_correction(int c) { return XY_CORRECTION[c]; }
inline int32_t y_correction(int c) { return Y_CORRECTION[c]; }

struct LatticePoint {
  int32_t m;  // lattice column
  int32_t n;  // lattice row
  int32_t d;  // diagonal correction, 0 or 1
};
// The lattice point of (x, y) in the skewed frame of the current octant.
LatticePoint round_endpoint(Fix16 x, Fix16 y);
// The same point by floor divisions (the form the comparison tests hold it to).
namespace loop_form {
LatticePoint round_endpoint(Fix16 x, Fix16 y);
}  // namespace loop_form

// Appends to the move table the staircase of one monotone cubic with Bernstein coefficients
// x0..x3, y0..y3 (Fix16, x0 <= x3, y0 <= y3) and corrections xi, eta. A backward piece is an
// internal error.
void digitize_cubic(Fix16 x0, Fix16 x1, Fix16 x2, Fix16 x3, Fix16 y0, Fix16 y1, Fix16 y2,
                    Fix16 y3, int32_t xi, int32_t eta);
// The same moves with x and y apart and every halving a division toward zero, also where
// digitize_cubic works on x and y paired in one word by shifts (a piece whose differences are
// all >= 0) and writes each leaf interval without branching on its kind: the form the
// comparison tests hold it to.
namespace loop_form {
void digitize_cubic(Fix16 x0, Fix16 x1, Fix16 x2, Fix16 x3, Fix16 y0, Fix16 y1, Fix16 y2,
                    Fix16 y3, int32_t xi, int32_t eta);
}  // namespace loop_form
// Smooths move entries b..t; their sum and the first and last entries stay as they are.
void smooth_staircase(int32_t b, int32_t t);
// The row of picture h numbered target, walked to from h's row cursor along the row links
// (the header stands below the bottom row and above the top one).
NodeRef walk_to_row(NodeRef h, int32_t target);
// Writes move entries as edges of current_picture with current_weight, for the current octant,
// from lattice point (col0, row0) to (col1, row1).
void staircase_to_edges(int32_t col0, int32_t row0, int32_t col1, int32_t row1);

// Adds the contour of octant cycle h to current_picture with current_weight; frees the cycle.
void fill_octant_cycle(NodeRef h);

// Edge tracing (trace_edges): a diagnostic listing the corners of the new edges.
void open_edge_log();
void note_new_edge(NodeRef e, int32_t row);
void close_edge_log();

}  // namespace zv
