// Octant subdivision: octant codes and their skewed frames, knot accessors by axis, the cubic
// split and sign-change helpers, build_octant_cycle (which turns a cyclic path into an octant
// cycle of monotone pieces with transition nodes, optionally rounding key points to the raster
// through key_point_rounding.h, and counts the turning number), the octant-cycle trace and the
// octant summary of two path errors. Owns OctantsState g_octants. Called by the add-to
// statement, the turning-number operation, contour filling, pens and envelopes; relies on the
// knots (path_choices.h), the fixed-point arithmetic, the node allocator, the printer and the
// error reporter.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "geometry/path_choices.h"

namespace zv {

// ---- octant codes --------------------------------------------------------------------------------
// The code of a direction (dx, dy) is 1 + (1 if x is negated) + (2 if y is negated) + (4 if x
// and y are then swapped): the map that brings the direction into the first octant
// 0 <= dy <= dx. Octant numbers 1..8 run counterclockwise from the positive x axis, 45 degrees
// each.
constexpr int OCTANT_COUNT = 8;
constexpr int CODE_OF_OCTANT[OCTANT_COUNT + 1] = {0, 1, 5, 6, 2, 4, 8, 7, 3};   // by number
constexpr int OCTANT_OF_CODE[OCTANT_COUNT + 1] = {0, 1, 4, 8, 5, 2, 3, 7, 6};   // by code

constexpr int TRANSITION_AXIS = 0;      // an octant boundary on an axis
constexpr int TRANSITION_DIAGONAL = 1;  // an octant boundary on a diagonal

// Path kinds for the key-point rounding: a contour is filled, a double path is drawn both ways.
constexpr int PATH_KIND_CONTOUR = 1;
constexpr int PATH_KIND_DOUBLE = 0;

// The turning-number operation's safety margin: coord_limit becomes 2^31 - 1 (no clamping).
constexpr Fix16 NO_CLAMP_MARGIN = static_cast<Fix16>(0x8FFF8000u);
constexpr Fix16 COORD_LIMIT_BASE = 268402687;  // 2^28 - 2^15 - 1

// ---- the octant cycle ---------------------------------------------------------------------------
// A cyclic list of KnotNodes (path_choices.h), referred to by a node whose left kind is
// SIDE_ENDPOINT. Two kinds of node:
//  piece node        right kind = octant code 1..8 of the cubic that starts here; its point,
//                    its right control and the successor's left control are in that code's
//                    skewed frame; left kind = serial number 1..255 of the input knot.
//  transition node   right kind SIDE_ENDPOINT; word 5 = the code before the transition, word 6
//                    = the transition type; its point is the transition point in that frame.
//                    The node after it has left kind SIDE_ENDPOINT, word 3 = the code after,
//                    word 4 = the same type.
inline int right_octant(NodeRef p) { return right_x(p); }     // transition node: code before
inline int right_transition(NodeRef p) { return right_y(p); } // its transition type
inline int left_octant(NodeRef p) { return left_x(p); }       // node after: code after
inline int left_transition(NodeRef p) { return left_y(p); }   // its transition type

struct FixPoint {
  Fix16 x;
  Fix16 y;
};

// Knot word accessors by axis, so that a pass can run on x and on y alike.
struct KnotAxis {
  int32_t (*point)(NodeRef);
  int32_t (*left)(NodeRef);
  int32_t (*right)(NodeRef);
  void (*set_point)(NodeRef, int32_t);
  void (*set_left)(NodeRef, int32_t);
  void (*set_right)(NodeRef, int32_t);
};
inline const KnotAxis X_AXIS{knot_x, left_x, right_x, set_knot_x, set_left_x, set_right_x};
inline const KnotAxis Y_AXIS{knot_y, left_y, right_y, set_knot_y, set_left_y, set_right_y};

// Skewed frame of code c: to_octant_frame(x, y, c) = (X - Y, Y), (X, Y) the first-octant
// coordinates; from_octant_frame is its inverse. reflect_between converts a point between the
// frames of two codes that differ only in negations.
FixPoint to_octant_frame(Fix16 x, Fix16 y, int c);
FixPoint from_octant_frame(Fix16 x, Fix16 y, int c);
FixPoint reflect_between(Fix16 x, Fix16 y, int c_before, int c_after);

// ---- module state -------------------------------------------------------------------------------
struct OctantsState {
  NodeRef cycle_head;       // head of the octant cycle last built (left kind SIDE_ENDPOINT)
  int32_t coord_limit;      // |coordinates| are clamped to this while building
  int32_t turning_number;   // of the cycle last built (counterclockwise turns)
  bool prefer_clockwise;    // caller: a reversal of direction turns clockwise (second contour)
  NodeRef current_pen;      // caller: the pen for key-point rounding; NULL_REF for the null pen
  int path_kind;            // caller: PATH_KIND_CONTOUR or PATH_KIND_DOUBLE
  bool straightening;       // halve pieces whose control polygon runs backward (always on,
                            // but for comparisons with the plain subdivision)
};
extern OctantsState g_octants;

void init_octants();  // null pen, contour kind, counterclockwise preference, no cycle

// What the caller of build_octant_cycle sets first: the pen for key-point rounding (NULL_REF for the
// null pen), the path kind, and the turn a reversal of direction takes.
void set_cycle_options(NodeRef pen, int path_kind, bool prefer_clockwise);
// Turns the halving of pieces with backward control polygons off (false) or on again (the
// default); off only to compare with the plain subdivision.
void set_polygon_straightening(bool on);

// ---- building the cycle -------------------------------------------------------------------------
// Turns cyclic path (explicit control points; consumed and rebuilt in place) into an octant
// cycle and returns its head (also left in cycle_head); turning_number is set. safety_margin is
// the largest pen offset (0 without a pen); tracing > 0 prints the path before and the cycle
// after. The caller sets current_pen, path_kind and prefer_clockwise first.
NodeRef build_octant_cycle(NodeRef path, Fix16 safety_margin, Fix16 tracing);
// Releases every knot of an octant cycle.
void free_octant_cycle(NodeRef h);

// The Frac28 time t where B(a, b, c; t) = a(1-t)^2 + 2bt(1-t) + ct^2 first goes from positive
// to negative, or NO_SIGN_CHANGE when it never does on [0, 1]. Exact integer bisection.
constexpr Frac28 NO_SIGN_CHANGE = FRAC_ONE + 1;
Frac28 first_sign_change(int32_t a, int32_t b, int32_t c);

// del1..del3 of a coordinate along a cubic (control minus point, control minus control, point
// minus control), formed in 64 bits. del is the first non-zero one (it decides the direction);
// the three are then brought into 2^27..2^28 by doubling (or, only without clamping, below
// 2^30 by halving), which leaves the sign pattern that first_sign_change reads unchanged.
struct Deltas {
  int32_t d1, d2, d3;
  int sign;  // sign of the first non-zero difference; 0 when the coordinate is constant
};
Deltas deltas_of(int32_t p0, int32_t p1, int32_t p2, int32_t p3);

// The frames code by code, the step-at-a-time forms of first_sign_change (one branch per
// bisection step) and deltas_of (one halving or doubling per pass), which the comparison tests
// hold the fast forms to.
namespace loop_form {
FixPoint to_octant_frame(Fix16 x, Fix16 y, int c);    // one case per code, like the frames'
FixPoint from_octant_frame(Fix16 x, Fix16 y, int c);  // fast forms (masks, no branch)
Frac28 first_sign_change(int32_t a, int32_t b, int32_t c);
Deltas deltas_of(int32_t p0, int32_t p1, int32_t p2, int32_t p3);
}  // namespace loop_form
// Splits the cubic from knot p to its successor at time t, inserting a new knot after p;
// (xq, yq) is the successor's point as seen from p's frame. Returns the new knot.
NodeRef split_segment(NodeRef p, Frac28 t, Fix16 xq, Fix16 yq);
// Removes the cubic after p by deleting its successor q (p takes q's right side and link).
void drop_segment(NodeRef p);

// The pool name of octant code c (ENE, NNE, ...), for the traces of filling and envelopes.
StrNum octant_name(int code);

// ---- displays -----------------------------------------------------------------------------------
// Prints the octant cycle h with caption (a trace).
void show_octant_cycle(NodeRef h, StrNum caption);
// Prints the one-line summary of the current cycle and starts the error message s; the caller
// sets three help lines and reports.
void report_octant_summary(StrNum s);

}  // namespace zv
