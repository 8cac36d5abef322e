#include "geometry/pens.h"

#include <algorithm>
#include <cstdlib>

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "base/capacities.h"
#include "base/internal_table.h"
#include "geometry/path_choices.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

PensState g_pens;

void init_pens() {
  g_pens.sine = 0;
  g_pens.cosine = FRAC_ONE;
}

namespace {

inline void set_offset_next(NodeRef w, NodeRef v) { write_first_half(w, v); }
inline void set_offset_prev(NodeRef w, NodeRef v) { write_second_half(w, v); }
inline void set_offset_x(NodeRef w, Fix16 v) { write_first_half(w + 1, v); }
inline void set_offset_y(NodeRef w, Fix16 v) { write_first_half(w + 2, v); }
inline void set_pen_list(NodeRef h, int code, NodeRef w, int32_t n) {
  write_word(h + code, MemWord{w, n});
}

NodeRef new_offset(Fix16 x, Fix16 y) {
  const NodeRef w = alloc_node(OFFSET_NODE_SIZE);
  write_word(w, MemWord{NULL_REF, NULL_REF});
  set_offset_x(w, x);
  set_offset_y(w, y);
  return w;
}

bool offsets_differ(NodeRef w, NodeRef v) {
  return offset_x(w) != offset_x(v) || offset_y(w) != offset_y(v);
}

// The pen's eight offset rings, then its node.
void free_pen(NodeRef h) {
  for (int c = 1; c <= OCTANT_COUNT; ++c) {
    const NodeRef start = pen_list(h, c);
    if (start != NULL_REF) release_ring(start, OFFSET_NODE_SIZE);  // linked by offset_next
  }
  release_node(h, PEN_NODE_SIZE);
}

}  // namespace

void add_pen_reference(NodeRef h) { increment_second_half(h); }

void drop_pen_reference(NodeRef h) {
  if (pen_extra_refs(h) != 0) {
    decrement_second_half(h);
  } else if (h != NULL_PEN_NODE) {
    free_pen(h);
  }
}

void double_vertex(NodeRef w) {
  const NodeRef r = new_offset(offset_x(w), offset_y(w));
  set_offset_next(r, offset_next(w));
  set_offset_prev(offset_next(w), r);
  set_offset_prev(r, w);
  set_offset_next(w, r);
}

// ================================================================================================
// Pens from polygons
// ================================================================================================

namespace {

// The octant code of edge (dx, dy), with a zero component counted toward the lower code as the
// pen lists need it.
int edge_code(int64_t dx, int64_t dy) {
  int code;
  if (dx > 0) {
    code = 1;
  } else if (dx < 0) {
    code = 2;
    dx = -dx;
  } else {
    code = dy <= 0 ? 2 : 1;
  }
  if (dy < 0) {
    code += 2;
    dy = -dy;
  } else if (dy == 0 && code > 1) {
    code = 4;
  }
  if (dx < dy) code += 4;
  return code;
}

// Links offset r after w in the walk along the polygon: forward along the links for an odd
// octant number, backward for an even one.
void link_in_walk_order(NodeRef w, NodeRef r, bool odd) {
  if (odd) {
    set_offset_next(w, r);
    set_offset_prev(r, w);
  } else {
    set_offset_prev(w, r);
    set_offset_next(r, w);
  }
}

// The two pen errors share their last help line; the largest coordinate decides which it is.
void report_bad_pen(Fix16 largest) {
  if (largest >= PEN_COORD_LIMIT) {
    start_error_message(S_PENS_TOO_LARGE);
    set_help({S_PENS_TOO_LARGE_H1, S_PENS_NULL_PEN_USED});
  } else {
    start_error_message(S_PENS_NOT_CONVEX);
    set_help({S_PENS_NOT_CONVEX_H1, S_PENS_NOT_CONVEX_H2, S_PENS_NULL_PEN_USED});
  }
  report_error();
}

// Walks the polygon once around from h (twice at most, to find where its directions wrap),
// stamping each knot's right kind with the octant code of the edge leaving it. Returns the
// knot whose edge starts the first octant, or NULL_REF when the polygon is not convex; mc
// receives the largest |coordinate| seen.
NodeRef stamp_edge_codes(NodeRef h, Fix16& mc) {
  mc = static_cast<Fix16>(std::min<uint32_t>(magnitude(knot_x(h)), FIX_INFINITY));
  if (knot_next(h) == h) {
    set_right_kind(h, 0);
    mc = std::max<Fix16>(mc, static_cast<Fix16>(std::min<uint32_t>(magnitude(knot_y(h)), FIX_INFINITY)));
    return h;
  }
  NodeRef q = h, start = NULL_REF;
  int o = 0;
  for (;;) {
    const NodeRef s = knot_next(q), w = knot_next(s);
    mc = std::max<Fix16>({mc, static_cast<Fix16>(std::min<uint32_t>(magnitude(knot_x(s)), FIX_INFINITY)),
                          static_cast<Fix16>(std::min<uint32_t>(magnitude(knot_y(s)), FIX_INFINITY))});
    const int64_t dx = int64_t{knot_x(s)} - knot_x(q), dy = int64_t{knot_y(s)} - knot_y(q);
    const int64_t ex = int64_t{knot_x(w)} - knot_x(s), ey = int64_t{knot_y(w)} - knot_y(s);
    if ((dx == 0 && dy == 0) || static_cast<__int128>(dx) * ey < static_cast<__int128>(dy) * ex) {
      return NULL_REF;  // a repeated point or a right turn
    }
    const int code = edge_code(dx, dy);
    set_right_kind(q, code);
    const int oo = OCTANT_OF_CODE[code];
    if (o > oo) {  // the directions wrapped past 360 degrees
      if (start != NULL_REF) return NULL_REF;  // a second time: more than one turn
      start = q;
    }
    o = oo;
    if (q == h && start != NULL_REF) return start;
    q = s;
  }
}

}  // namespace

NodeRef build_pen(NodeRef h) {
  Fix16 mc = 0;
  const NodeRef start = stamp_edge_codes(h, mc);
  if (start == NULL_REF || mc >= PEN_COORD_LIMIT) {
    report_bad_pen(mc);
    if (internal(INT_TRACE_PENS) > 0) show_pen(NULL_PEN_NODE, S_PENS_NEW_CAPTION, true);
    return NULL_PEN_NODE;
  }
  const NodeRef pen = alloc_node(PEN_NODE_SIZE);
  write_word(pen, MemWord{knot_next(start) == start ? 0 : 1, 0});
  write_word(pen + PEN_MAX_WORD, MemWord{mc, 0});
  NodeRef q = start;
  for (int k = 1; k <= OCTANT_COUNT; ++k) {
    const int code = CODE_OF_OCTANT[k];
    const bool odd = k % 2 == 1;
    int32_t n = 0;
    NodeRef first = NULL_REF, w = NULL_REF;
    for (;;) {
      const FixPoint z = to_octant_frame(knot_x(q), knot_y(q), code);
      const NodeRef r = new_offset(z.x, z.y);
      if (n == 0) {
        first = r;
      } else {
        link_in_walk_order(w, r, odd);
      }
      w = r;
      if (right_kind(q) != code) break;
      q = knot_next(q);
      ++n;
    }
    link_in_walk_order(w, first, odd);  // closes the ring
    const NodeRef r = odd ? first : w;  // the head: the walk's first vertex, or its last
    // copies at the ends, so that the list starts with a step up and ends with a step right
    if (offset_y(r) != offset_y(offset_next(r)) || n == 0) {
      double_vertex(r);
      ++n;
    }
    const NodeRef last = offset_prev(r);
    if (offset_x(last) != offset_x(offset_prev(last))) {
      double_vertex(last);
    } else {
      --n;
    }
    set_pen_list(pen, code, r, n);
    if (n >= MAX_PEN_STEPS) raise_capacity(S_PENS_CAPACITY, MAX_PEN_STEPS);
  }
  if (internal(INT_TRACE_PENS) > 0) show_pen(pen, S_PENS_NEW_CAPTION, true);
  return pen;
}

void init_pen_locations() {
  // a one-point pen at the origin: every list holds (0, 0) twice and has no steps
  write_word(NULL_PEN_NODE, MemWord{0, 0});
  write_word(NULL_PEN_NODE + PEN_MAX_WORD, MemWord{0, 0});
  for (int c = 1; c <= OCTANT_COUNT; ++c) {
    const NodeRef w = new_offset(0, 0);
    set_offset_next(w, w);
    set_offset_prev(w, w);
    double_vertex(w);
    set_pen_list(NULL_PEN_NODE, c, w, 0);
  }
}

// ================================================================================================
// The polygon of an ellipse
// ================================================================================================
//
// The polygon is built in half units (coordinates are multiples of 32768) as a list of
// KnotNodes whose control words are reused:
//   x, y            the vertex
//   word 5 (u)      x of the outward normal of the edge leaving the vertex, a multiple of 32768
//   word 3 (v)      y of the outward normal of the edge arriving at the vertex
//   word 6 (class)  the edge leaving the vertex lies on the line (u, v) . z = class (half units)
//   word 4 (length) the number of steps of the edge arriving at the vertex
// The edge from p to its successor q has the normal (u(p), v(q)).
//
// Phase 1 starts from the circumscribed box: three knots for a quarter of it (a symmetric
// ellipse, axes along x and y) or four for the right half of a slanted box whose top and
// bottom are horizontal and whose sides touch the ellipse. Phase 2 refines each corner q of
// consecutive vertices p, q, r: the normals of the two edges at q add up to a new normal (u, v)
// (the mediant, so all normals stay integer vectors), and when q sticks out beyond the
// ellipse's support in that direction by delta steps, the corner is cut by a new edge with that
// normal: delta steps are taken off both edges, and an edge whose length reaches 0 goes away.
// A corner that does not stick out is final, and the walk moves on. Phase 3 mirrors the quarter
// into a half (symmetric case), and phase 4 the half into the whole polygon through the
// origin, merging the two vertices that the mirroring would otherwise double.
//
// Limits: normals and lengths are small integers, and products of a length and a normal stay
// within the coordinates of the polygon; they are taken in 64 bits and wrapped, so that the
// huge ellipses build_pen then refuses cannot overflow. A phase-2 walk ends because every cut
// shortens an edge or raises the sum of the two normals' sizes.

namespace {


inline int32_t el_u(NodeRef p) { return right_x(p); }
inline int32_t el_v(NodeRef p) { return left_x(p); }
inline int32_t el_class(NodeRef p) { return right_y(p); }
inline int32_t el_length(NodeRef p) { return left_y(p); }
inline void set_el_u(NodeRef p, int32_t v) { set_right_x(p, v); }
inline void set_el_v(NodeRef p, int32_t v) { set_left_x(p, v); }
inline void set_el_class(NodeRef p, int32_t v) { set_right_y(p, v); }
inline void set_el_length(NodeRef p, int32_t v) { set_left_y(p, v); }
inline int32_t wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

// A knot of the list at (x, y); link NULL_REF (the end of the list), scratch words 0.
NodeRef el_knot(int32_t x, int32_t y) {
  const NodeRef p = new_explicit_knot(x, y, 0, 0, 0, 0);
  set_knot_next(p, NULL_REF);
  return p;
}

// Phase 1: alpha, beta, gamma of the box (half units) and the start list; returns its head.
NodeRef ellipse_box(Fix16 major, Fix16 minor, Angle20& theta, bool& symmetric) {
  int32_t alpha = 0, beta, gamma;
  symmetric = major == minor || theta % ANGLE_90 == 0;
  if (symmetric) {
    if ((theta / ANGLE_90) % 2 != 0) {
      beta = major;
      gamma = minor;
      g_pens.sine = FRAC_ONE;
      g_pens.cosine = 0;
    } else {
      beta = minor;
      gamma = major;
      theta = 0;
    }
  } else {
    const SinCos sc = sin_cos(theta);
    g_pens.sine = sc.sine;
    g_pens.cosine = sc.cosine;
    const Frac28 s = g_pens.sine, c = g_pens.cosine;
    gamma = frac_mul(major, s);
    const int32_t delta = frac_mul(minor, c);
    beta = hypot_sum(gamma, delta);
    if (beta != 0) {  // both products 0: a point-like ellipse, no slant to take
      alpha = frac_mul(frac_mul(major, frac_div(gamma, beta)), c) -
              frac_mul(frac_mul(minor, frac_div(delta, beta)), s);
      alpha = static_cast<int32_t>((int64_t{alpha} + FIX_HALF) / FIX_ONE);
    }
    gamma = hypot_sum(frac_mul(major, c), frac_mul(minor, s));
  }
  beta = static_cast<int32_t>((int64_t{beta} + FIX_HALF) / FIX_ONE);
  gamma = static_cast<int32_t>((int64_t{gamma} + FIX_HALF) / FIX_ONE);
  if (beta == 0) beta = 1;
  if (gamma == 0) gamma = 1;
  if (gamma <= std::abs(alpha)) alpha = alpha > 0 ? gamma - 1 : 1 - gamma;
  const NodeRef p = el_knot(wrapped(-int64_t{alpha} * FIX_HALF), wrapped(-int64_t{beta} * FIX_HALF));
  const NodeRef q = el_knot(wrapped(int64_t{gamma} * FIX_HALF), knot_y(p));
  const NodeRef r = el_knot(knot_x(q), 0);
  set_knot_next(p, q);
  set_knot_next(q, r);
  set_el_u(p, 0);
  set_el_v(q, -FIX_HALF);
  set_el_u(q, FIX_HALF);
  set_el_v(r, 0);
  set_el_u(r, 0);
  set_el_class(p, beta);
  set_el_class(q, gamma);
  set_el_class(r, beta);
  set_el_length(q, gamma + alpha);
  if (symmetric) {
    set_el_length(r, beta);
  } else {
    set_knot_y(r, wrapped(-int64_t{knot_y(p)}));
    set_el_length(r, 2 * beta);
    const NodeRef s = el_knot(wrapped(-int64_t{knot_x(p)}), knot_y(r));
    set_knot_next(r, s);
    set_el_v(s, FIX_HALF);
    set_el_length(s, gamma - alpha);
  }
  return p;
}

// The support of the ellipse in direction (u, v), in steps of that normal (phase 2's d).
int32_t ellipse_support(Fix16 major, Fix16 minor, Angle20 theta, int32_t u, int32_t v) {
  const int32_t len = hypot_sum(u, v);
  int32_t d;
  if (major == minor) {
    d = major;
  } else {
    int32_t a = u, b = v;
    if (theta != 0) {
      a = frac_mul(u, g_pens.cosine) + frac_mul(v, g_pens.sine);
      b = frac_mul(v, g_pens.cosine) - frac_mul(u, g_pens.sine);
    }
    d = hypot_sum(frac_mul(major, frac_div(a, len)), frac_mul(minor, frac_div(b, len)));
  }
  const int32_t hi = static_cast<int32_t>(std::max(magnitude(u), magnitude(v)));
  const int32_t lo = static_cast<int32_t>(std::min(magnitude(u), magnitude(v)));
  const Fix16 fill_in = internal(INT_FILL_IN);
  if (fill_in != 0) d -= frac_mul(fill_in, frac_div(2 * lo, len));
  d = frac_mul((d + 4) / 8, len);
  return std::max(d, hi / FIX_HALF);
}

// Phase 2 on the list from p; returns the last knot p reached (the end of the walk).
NodeRef refine_corners(NodeRef p, Fix16 major, Fix16 minor, Angle20 theta) {
  NodeRef q = knot_next(p), r = knot_next(q);
  for (;;) {
    const int32_t u = el_u(p) + el_u(q), v = el_v(q) + el_v(r);
    const int32_t c = el_class(p) + el_class(q);
    int32_t delta = c - ellipse_support(major, minor, theta, u, v);
    if (delta > 0) {
      delta = std::min(delta, el_length(r));
      if (delta >= el_length(q)) {  // the edge from p to q goes away: q moves along q -> r
        delta = el_length(q);
        set_el_class(p, c - delta);
        set_el_u(p, u);
        set_el_v(q, v);
        set_knot_x(q, wrapped(knot_x(q) - int64_t{delta} * el_v(r)));
        set_knot_y(q, wrapped(knot_y(q) + int64_t{delta} * el_u(q)));
        set_el_length(r, el_length(r) - delta);
      } else {  // a new vertex s between p and q
        const NodeRef s = el_knot(wrapped(knot_x(q) + int64_t{delta} * el_v(q)),
                                  wrapped(knot_y(q) - int64_t{delta} * el_u(p)));
        set_knot_next(p, s);
        set_knot_next(s, q);
        set_knot_x(q, wrapped(knot_x(q) - int64_t{delta} * el_v(r)));
        set_knot_y(q, wrapped(knot_y(q) + int64_t{delta} * el_u(q)));
        set_el_v(s, el_v(q));
        set_el_u(s, u);
        set_el_v(q, v);
        set_el_class(s, c - delta);
        set_el_length(r, el_length(r) - delta);
        set_el_length(s, el_length(q) - delta);
        set_el_length(q, delta);
      }
    } else {
      p = q;
    }
    // the next triple, dropping edges of length 0
    for (;;) {
      q = knot_next(p);
      if (q == NULL_REF) return p;
      if (el_length(q) == 0) {
        set_knot_next(p, knot_next(q));
        set_el_class(p, el_class(q));
        set_el_u(p, el_u(q));
        release_node(q, KNOT_NODE_SIZE);
        continue;
      }
      r = knot_next(q);
      if (r == NULL_REF) return p;
      if (el_length(r) == 0) {
        set_knot_next(p, r);
        release_node(q, KNOT_NODE_SIZE);
        p = r;
        continue;
      }
      break;
    }
  }
}

}  // namespace

NodeRef ellipse_polygon(Fix16 major, Fix16 minor, Angle20 theta) {
  bool symmetric = false;
  NodeRef first = ellipse_box(major, minor, theta, symmetric);
  NodeRef p = refine_corners(first, major, minor, theta);
  NodeRef q = knot_next(p);
  if (symmetric) {  // phase 3: the quarter mirrored in the x axis makes the right half
    NodeRef s = NULL_REF;
    for (NodeRef k = first;; k = knot_next(k)) {
      const NodeRef m = el_knot(knot_x(k), wrapped(-int64_t{knot_y(k)}));
      set_knot_next(m, s);
      s = m;
      if (k == p || knot_y(knot_next(k)) == 0) break;
    }
    // what follows p (the quarter's end on the axis, when it was not mirrored) goes away
    for (NodeRef k = knot_next(p); k != NULL_REF;) {
      const NodeRef next = knot_next(k);
      release_node(k, KNOT_NODE_SIZE);
      k = next;
    }
    set_knot_next(p, s);
    const int32_t top = wrapped(-int64_t{knot_y(first)});
    while (knot_y(p) != top && knot_next(p) != NULL_REF) p = knot_next(p);
    q = knot_next(p);
  }
  // phase 4: the half turned about the origin makes the rest
  if (q != NULL_REF) {
    if (el_u(first) == 0) {  // the bottom edge and its image at the top are one edge each
      const NodeRef old = first;
      first = knot_next(first);
      release_node(old, KNOT_NODE_SIZE);
      set_knot_x(q, wrapped(-int64_t{knot_x(first)}));
    }
    p = q;
  } else {
    q = p;
  }
  for (NodeRef r = knot_next(first); r != q; r = knot_next(r)) {
    const NodeRef m = el_knot(wrapped(-int64_t{knot_x(r)}), wrapped(-int64_t{knot_y(r)}));
    set_knot_next(m, knot_next(p));
    set_knot_next(p, m);
    p = m;
  }
  set_knot_next(p, first);
  return first;
}

// ================================================================================================
// Using pens
// ================================================================================================

FixPoint pen_vertex_for_direction(Fix16 x, Fix16 y, NodeRef h) {
  x = std::max(x, -FIX_INFINITY);
  y = std::max(y, -FIX_INFINITY);
  int code;
  if (x > 0) {
    code = 1;
  } else if (x == 0) {
    if (y == 0) return {0, 0};
    code = y < 0 ? 2 : 1;
  } else {
    x = -x;
    code = y == 0 ? 4 : 2;
  }
  if (y < 0) {
    code += 2;
    y = -y;
  }
  if (x >= y) {
    x -= y;
  } else {
    code += 4;
    const Fix16 t = y - x;
    y = x;
    x = t;
  }
  const int s = OCTANT_OF_CODE[code] % 2 == 1 ? -1 : 1;
  NodeRef w = offset_next(pen_list(h, code));
  NodeRef ww = offset_next(w);
  for (int32_t n = pen_steps(h, code); n > 1; --n) {
    if (compare_products(x, wrap_sub(offset_y(ww), offset_y(w)), y,
                         wrap_sub(offset_x(ww), offset_x(w))) != s) {
      break;
    }
    w = ww;
    ww = offset_next(w);
  }
  return from_octant_frame(offset_x(w), offset_y(w), code);
}

namespace {

// The pen's vertices in polygon order, each once (true coordinates): f(x, y) for each; false
// when there was none (a one-point pen).
template <class F>
bool walk_vertices(NodeRef h, F f) {
  bool any = false;
  for (int k = 1; k <= OCTANT_COUNT; ++k) {
    const int code = CODE_OF_OCTANT[k];
    const bool odd = k % 2 == 1;
    NodeRef w = pen_list(h, code);
    if (!odd) w = offset_prev(w);
    for (int32_t m = 0; m <= pen_steps(h, code); ++m) {
      const NodeRef ww = odd ? offset_next(w) : offset_prev(w);
      if (offsets_differ(w, ww)) {
        const FixPoint z = from_octant_frame(offset_x(ww), offset_y(ww), code);
        f(z.x, z.y);
        any = true;
      }
      w = ww;
    }
  }
  return any;
}

// The single point of a one-point pen (code 1's frame: x + y, y).
FixPoint pen_point(NodeRef h) {
  const NodeRef w = pen_list(h, 1);
  return {static_cast<Fix16>(static_cast<uint32_t>(offset_x(w)) + static_cast<uint32_t>(offset_y(w))),
          offset_y(w)};
}

}  // namespace

NodeRef pen_to_path(NodeRef h) {
  NodeRef first = NULL_REF, last = NULL_REF;
  auto append = [&](Fix16 x, Fix16 y) {
    const NodeRef p = new_explicit_knot(x, y, x, y, x, y);
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
  };
  if (!walk_vertices(h, append)) {
    const FixPoint z = pen_point(h);
    append(z.x, z.y);
  }
  set_knot_next(last, first);
  return first;
}

void show_pen(NodeRef h, StrNum caption, bool fresh_line) {
  open_trace_header(S_PENS_TITLE, caption, fresh_line);
  end_line();
  bool started = false;
  auto print = [&](Fix16 x, Fix16 y) {
    if (started) emit_on_fresh_line(S_PENS_JOIN);
    started = true;
    emit_pair(x, y);
  };
  if (!walk_vertices(h, print)) {
    const FixPoint z = pen_point(h);
    print(z.x, z.y);
  }
  emit_on_fresh_line(S_PENS_CYCLE);
  close_diagnostic(true);
}

}  // namespace zv
