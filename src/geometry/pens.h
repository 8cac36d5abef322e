// Pens: convex polygons kept as eight lists of vertex offsets, one per octant, each in its
// octant's skewed frame. Builds pens from cyclic paths and the polygon of an elliptical pen,
// finds the vertex a path moving in a direction uses, turns a pen back into a path, counts
// references and prints pens. Owns PensState g_pens (the ellipse's rotation, the null pen's
// place). Called by the operations (to_pen, to_path, pen_offset, transforms), the values
// (release, copy, display), the add-to statement and the envelopes; relies on octants.h for
// the octant codes and frames, the knots of path_choices.h, the node allocator and the
// fixed-point and angle arithmetic.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "geometry/octants.h"
#include "memory/word_memory.h"

namespace zv {

// ---- the pen node -------------------------------------------------------------------------------
//
//          first_half                               second_half
//   h    | 1, or 0 for a one-point pen             | reference count beyond the first (0 new)
//   h+c  | first offset node of code c's list      | n: offset steps in that octant (c = 1..8)
//   h+9  | largest |coordinate| of a vertex (Fix16) | -
//
// OffsetNode w (3 words), in a circular doubly linked list:
//   w    | next                                    | previous
//   w+1  | x in the skewed frame of the list's code | -
//   w+2  | y in that frame                          | -
//
// Code c's list holds the vertices w0 .. w(n+1): the vertex where the run of polygon edges
// heading into that octant begins, one vertex per such edge, and the copies build_pen makes at
// the ends so that each list starts and ends where the edge direction enters and leaves the
// octant. Lists of odd octant numbers run forward along the polygon, those of even numbers
// backward. The null pen, a permanent one-point pen at the origin, lives at NULL_PEN_NODE.
constexpr int32_t PEN_NODE_SIZE = 10;
constexpr int32_t OFFSET_NODE_SIZE = 3;
constexpr NodeRef NULL_PEN_NODE = 3;           // in the low static area, never freed
constexpr Fix16 PEN_COORD_LIMIT = 268402688;   // 2^28 - 2^15: vertices must stay below it
constexpr int32_t PEN_MAX_WORD = 9;

inline bool pen_is_one_point(NodeRef h) { return read_first_half(h) == 0; }
inline int32_t pen_extra_refs(NodeRef h) { return read_second_half(h); }
inline NodeRef pen_list(NodeRef h, int code) { return read_first_half(h + code); }
inline int32_t pen_steps(NodeRef h, int code) { return read_second_half(h + code); }
inline Fix16 pen_max_coord(NodeRef h) { return read_first_half(h + PEN_MAX_WORD); }

inline NodeRef offset_next(NodeRef w) { return read_first_half(w); }
inline NodeRef offset_prev(NodeRef w) { return read_second_half(w); }
inline Fix16 offset_x(NodeRef w) { return read_first_half(w + 1); }
inline Fix16 offset_y(NodeRef w) { return read_first_half(w + 2); }

// ---- module state -------------------------------------------------------------------------------
struct PensState {
  Frac28 sine;    // ellipse_polygon: sine of the rotation (2^28 for a quarter turn)
  Frac28 cosine;  // its cosine
};
extern PensState g_pens;

void init_pens();
// In an initialisation run: the null pen at NULL_PEN_NODE, a one-point pen at (0, 0).
void init_pen_locations();

// ---- making pens --------------------------------------------------------------------------------
// The pen of cyclic path h, whose knots are the polygon's vertices counterclockwise (control
// points are ignored; right kinds are overwritten with octant codes); h stays the caller's.
// A cycle that turns right, repeats a vertex or turns more than once, and vertices reaching
// PEN_COORD_LIMIT, are reported and give the null pen. Traced when trace_pens is positive.
NodeRef build_pen(NodeRef h);
// A cyclic knot list (control words reused as scratch, to be freed with free_path) through the
// vertices of a convex polygon with half-unit coordinates that approximates the ellipse of full
// axes major and minor (Fix16) turned by theta (Angle20).
NodeRef ellipse_polygon(Fix16 major, Fix16 minor, Angle20 theta);
// Inserts after offset node w a copy of it.
void double_vertex(NodeRef w);

// ---- using pens ---------------------------------------------------------------------------------
// The vertex of pen h that a path moving in direction (x, y) uses (true coordinates); (0, 0)
// for the direction (0, 0).
FixPoint pen_vertex_for_direction(Fix16 x, Fix16 y, NodeRef h);
// A new cyclic path of explicit knots through the vertices of pen h.
NodeRef pen_to_path(NodeRef h);
// One more reference to pen h; dropping the last one frees it (never the null pen).
void add_pen_reference(NodeRef h);
void drop_pen_reference(NodeRef h);

// ---- display ------------------------------------------------------------------------------------
// Prints pen h as a diagnostic headed by the pen title and caption: its vertices and "cycle".
void show_pen(NodeRef h, StrNum caption, bool fresh_line);

}  // namespace zv
