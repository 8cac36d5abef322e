// Path construction: the seven-word KnotNode that every geometric module shares, its side kinds,
// knot copy and release helpers, and choose_control_points, which turns the directions, curls
// and tensions a path expression gave into explicit control points by solving for the angles
// that make the mock curvature continuous. Owns PathChoicesState g_path_choices (the solver's
// working arrays). Called by the expression parser when a path is complete, by the values
// (copying and releasing paths), the operations and the displays (show_path); relies on the
// fixed-point and elementary arithmetic, the node allocator and the error reporter.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace zv {

// ---- the knot node -----------------------------------------------------------------------------
// A path is a circular list of knots linked through word 0; it is referred to by its first
// knot. An open path is still circular: its first knot's left side and its last knot's right
// side are SIDE_ENDPOINT. All values sit in the first half of their word.
//
//         first_half                          second_half
//   p   | link (next knot)                  | left kind (byte 4) | right kind (byte 5) | .. |
//   p+1 | x of the knot (Fix16)             | -
//   p+2 | y of the knot (Fix16)             | -
//   p+3 | left x: control x / curl / direction (Angle20), by the left kind
//   p+4 | left y: control y / tension (Fix16; negative = an at-least tension)
//   p+5 | right x: control x / curl / direction, by the right kind
//   p+6 | right y: control y / tension
//
// The left side describes the segment arriving at the knot, the right side the one leaving it.
constexpr int32_t KNOT_NODE_SIZE = 7;

enum SideKind : int {
  SIDE_ENDPOINT = 0,    // the path ends here
  SIDE_EXPLICIT = 1,    // the control point in words 3-4 or 5-6 is final
  SIDE_GIVEN = 2,       // a direction of travel (Angle20) and a tension
  SIDE_CURL = 3,        // a curl (Fix16) and a tension
  SIDE_FREE = 4,        // nothing given but a tension; the direction is chosen
  SIDE_CYCLE_MARK = 5   // left kind only: where an all-free cycle is broken open
};

constexpr Fix16 UNITY_TENSION = 65536;   // tension 1.0, the default

inline NodeRef knot_next(NodeRef p) { return read_first_half(p); }
inline void set_knot_next(NodeRef p, NodeRef q) { write_first_half(p, q); }
inline int left_kind(NodeRef p) { return read_type_byte(p); }
inline void set_left_kind(NodeRef p, int k) { write_type_byte(p, static_cast<uint8_t>(k)); }
inline int right_kind(NodeRef p) { return read_name_kind_byte(p); }
inline void set_right_kind(NodeRef p, int k) { write_name_kind_byte(p, static_cast<uint8_t>(k)); }

inline Fix16 knot_x(NodeRef p) { return read_first_half(p + 1); }
inline Fix16 knot_y(NodeRef p) { return read_first_half(p + 2); }
inline int32_t left_x(NodeRef p) { return read_first_half(p + 3); }
inline int32_t left_y(NodeRef p) { return read_first_half(p + 4); }
inline int32_t right_x(NodeRef p) { return read_first_half(p + 5); }
inline int32_t right_y(NodeRef p) { return read_first_half(p + 6); }
inline void set_knot_x(NodeRef p, Fix16 v) { write_first_half(p + 1, v); }
inline void set_knot_y(NodeRef p, Fix16 v) { write_first_half(p + 2, v); }
inline void set_left_x(NodeRef p, int32_t v) { write_first_half(p + 3, v); }
inline void set_left_y(NodeRef p, int32_t v) { write_first_half(p + 4, v); }
inline void set_right_x(NodeRef p, int32_t v) { write_first_half(p + 5, v); }
inline void set_right_y(NodeRef p, int32_t v) { write_first_half(p + 6, v); }

// The same words under the names their side kinds give them.
inline int32_t left_curl(NodeRef p) { return left_x(p); }
inline Angle20 left_given(NodeRef p) { return left_x(p); }
inline Fix16 left_tension(NodeRef p) { return left_y(p); }
inline int32_t right_curl(NodeRef p) { return right_x(p); }
inline Angle20 right_given(NodeRef p) { return right_x(p); }
inline Fix16 right_tension(NodeRef p) { return right_y(p); }
inline void set_left_curl(NodeRef p, int32_t v) { set_left_x(p, v); }
inline void set_left_given(NodeRef p, Angle20 v) { set_left_x(p, v); }
inline void set_left_tension(NodeRef p, Fix16 v) { set_left_y(p, v); }
inline void set_right_curl(NodeRef p, int32_t v) { set_right_x(p, v); }
inline void set_right_given(NodeRef p, Angle20 v) { set_right_x(p, v); }
inline void set_right_tension(NodeRef p, Fix16 v) { set_right_y(p, v); }

// ---- knots and whole paths ------------------------------------------------------------------------
// A new knot at (x, y): both sides SIDE_ENDPOINT, control words 0, linked to itself.
NodeRef new_knot(Fix16 x, Fix16 y);
// A new knot at (x, y) with both sides SIDE_EXPLICIT, left control (lx, ly) and right control
// (rx, ry), linked to itself.
NodeRef new_explicit_knot(Fix16 x, Fix16 y, Fix16 lx, Fix16 ly, Fix16 rx, Fix16 ry);
// A copy of the seven words of knot p; its link is NULL_REF (the caller links it).
NodeRef copy_knot(NodeRef p);
// A copy of the whole circular path starting at p (same first knot position, same kinds).
NodeRef copy_path(NodeRef p);
// Knot q takes over knot p's right side (its kind, both controls and its link) and p is
// released: q keeps its own point and left side, and the path runs from q where it ran from p.
void take_right_side(NodeRef q, NodeRef p);
// Releases every knot of the circular path p (7 words each). p may be NULL_REF.
void free_path(NodeRef p);
// Number of knots of the circular path p.
int32_t path_knot_count(NodeRef p);

// ---- the solver ---------------------------------------------------------------------------------
// Working storage for one run of knots (index k = position of a knot within the run); all of it
// lives for one call of choose_control_points.
struct PathChoicesState {
  Fix16 chord_x[PATH_RUN_KNOTS + 1];     // x of the chord from knot k to knot k+1
  Fix16 chord_y[PATH_RUN_KNOTS + 1];     // y of that chord
  Fix16 chord_len[PATH_RUN_KNOTS + 1];   // its length
  Angle20 turning[PATH_RUN_KNOTS + 1];   // how far the chord turns at knot k
  Angle20 outgoing[PATH_RUN_KNOTS + 1];  // offset of the leaving direction from chord k
  Frac28 coef_u[PATH_RUN_KNOTS + 1];     // elimination coefficient u (Frac28)
  Angle20 coef_v[PATH_RUN_KNOTS + 1];    // elimination coefficient v (an angle)
  Frac28 coef_w[PATH_RUN_KNOTS + 1];     // elimination coefficient w (Frac28, cycles)
};
extern PathChoicesState g_path_choices;

void init_path_choices();

// Fills in every control point of the path whose first knot is path, in place; afterwards every
// side is SIDE_EXPLICIT or SIDE_ENDPOINT. Traces before and after (both from the first knot)
// when trace_choices is positive. An overflow during the work is reported by one error at the
// end; an overlong run ends the job with the path-size capacity error.
void choose_control_points(NodeRef path);

// Length of a control arm relative to its chord (Frac28, at most 4.0).
Frac28 arm_velocity(Frac28 sa, Frac28 ca, Frac28 sb, Frac28 cb, Fix16 t);
// Ratio for a curl condition at one end of a segment (Frac28, at most 4.0).
Frac28 end_curl_factor(Fix16 gamma, Fix16 a, Fix16 b);

// ---- display ------------------------------------------------------------------------------------
// Prints path h as a diagnostic headed by the path title and caption (tracing, value display).
void show_path(NodeRef h, StrNum caption, bool fresh_line);

}  // namespace zv
