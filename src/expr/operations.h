// The operations of the language: constants without operands, prefix (unary) and binary
// operations on numerics, strings, booleans, pairs, transforms and paths, the type tests and
// comparisons, and the transformations with their six global parameters. Owns OperationsState
// g_operations. Called by the expression parser, the statements (reverse_copy, the transform
// parameters) and later the path queries; relies on the values, the linear dependencies, the
// arithmetic, the string pool and the knot nodes of path_choices.h.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

struct OperationsState {
  // The last known transform built by build_transform maps (x, y) to
  // (tx + txx x + txy y, ty + tyx x + tyy y).
  Fix16 tx;                   // its x shift
  Fix16 ty;                   // its y shift
  Fix16 txx;                  // its x-from-x coefficient
  Fix16 txy;                  // its x-from-y coefficient
  Fix16 tyx;                  // its y-from-x coefficient
  Fix16 tyy;                  // its y-from-y coefficient
  Fix16 intersect_t1;         // time on the first path of the last intersection (path queries)
  Fix16 intersect_t2;         // time on the second path of that intersection
  bool shipped[256];          // has_glyph: a glyph with this code was shipped
};
extern OperationsState g_operations;

// Identity transform parameters, (0, 0) pair, times 0. Called by init_job_tables.
void init_operations();

// ---- the three kinds of operation (g_result is the operand / the right operand) ------------
void apply_constant_op(int c);       // c = OP_TRUE .. OP_NORMAL_RANDOM
void apply_unary(int c);             // c = a type test code 2..15, or OP_IS_ODD .. OP_MINUS
void apply_binary(NodeRef p, int c); // p a stashed left operand, consumed; c = OP_PLUS ..

// Which glyphs have been shipped: for has_glyph and for the output files, which ship records
// them in (font_metrics.h) and which read them back.
bool glyph_shipped(int c);       // has_glyph c: a glyph with code c mod 256 was shipped
void note_glyph_shipped(int c);  // ship: glyph c (0..255) was shipped
void forget_shipped_glyphs();    // a new font: no glyph shipped yet

// ---- transforms -----------------------------------------------------------------------------
// (x, y) := the current parameters applied to (x, y).
void transform_point(Fix16& x, Fix16& y);

// ---- paths and pens -------------------------------------------------------------------------
// The result, a pair, becomes a one-knot path (unknown parts are reported and count as 0).
void make_point_path();
// A new path through p's knots in the opposite order; returns the copy of p's first knot and
// sets last_knot to p's last knot (whose link is p's first). p is not changed.
NodeRef reverse_copy(NodeRef p, NodeRef& last_knot);
inline NodeRef reverse_copy(NodeRef p) {
  NodeRef last_knot;
  return reverse_copy(p, last_knot);
}
// Turns a VT_PEN_PENDING result into a pen.
void make_pending_pen_real();

// ---- fractions (implicit multiplication by n/d, |d| > |n|) ----------------------------------
void scale_by_fraction(Fix16 n, Fix16 d);

}  // namespace zv
