// Shared by the picture tests: a fixture with the geometry modules set up, random scribbles
// (the contour record, blobs and ellipses are in contour_shapes.h), filling one into a picture, reading a picture back as a pixel map, and an
// independent floating-point inside test (the winding number of the flattened contour at each
// pixel centre) that knows nothing of the edge structures or the octant code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "geometry/contour_shapes.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/picture_ops.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "test_support.h"

namespace zv::test {

using PixelMap = std::map<std::pair<int32_t, int32_t>, int32_t>;  // (column, row) -> value

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_edge_struct();
    init_octants();
    init_fill_contour();
  }

  static NodeRef make_path(const Contour& c) { return path_from_fix_words(fix_words(c)); }

  // Adds contour c to picture h with weight w, as a contour fill without a pen does.
  static void fill(NodeRef h, const Contour& c, int32_t w) {
    g_edge_struct.current_picture = h;
    g_edge_struct.current_weight = w;
    const NodeRef cycle = build_octant_cycle(make_path(c), 0, 0);
    fill_octant_cycle(cycle);
  }

  // As fill, and returns the octant cycle that was filled, in true coordinates: the curve the
  // move generator digitised (key-point rounding moves it off the contour).
  static Contour fill_and_trace(NodeRef h, const Contour& c, int32_t w) {
    g_edge_struct.current_picture = h;
    g_edge_struct.current_weight = w;
    const NodeRef cycle = build_octant_cycle(make_path(c), 0, 0);
    Contour pieces;
    NodeRef p = cycle;
    do {
      const NodeRef q = knot_next(p);
      const int code = right_kind(p);
      if (code != SIDE_ENDPOINT) {
        const FixPoint a = from_octant_frame(knot_x(p), knot_y(p), code);
        const FixPoint b = from_octant_frame(right_x(p), right_y(p), code);
        const FixPoint d = from_octant_frame(left_x(q), left_y(q), code);
        // the piece ends at q's point, which is where the next piece starts
        pieces.push_back({to_real(a.x), to_real(a.y), to_real(b.x), to_real(b.y), to_real(d.x),
                          to_real(d.y)});
      }
      p = q;
    } while (p != cycle);
    fill_octant_cycle(cycle);
    return pieces;
  }

  // Every pixel of h with a non-zero value.
  static PixelMap pixels(NodeRef h) {
    PixelMap m;
    sort_all_rows(h);
    for (RowWalk w = first_row_of(h); w.row != h; next_row_of(w)) {
      TransitionWalk t = transitions_of(h, w.row);
      int32_t col = 0, change = 0, value = 0, at = 0;
      while (next_transition(t, col, change)) {
        if (value != 0)
          for (int32_t c = at; c < col; ++c) m[{c, w.number}] = value;
        value += change;
        at = col;
      }
      EXPECT_EQ(value, 0) << "row " << w.number << " does not return to 0";
    }
    return m;
  }
};

// ---- the independent computation -----------------------------------------------------------------

struct Segment {
  double ax, ay, bx, by;
};

// The contour flattened into short line segments (fine enough that the polygon stays within
// about 0.001 pixel of the curve for the sizes used here).
inline std::vector<Segment> flatten(const Contour& c, int steps = 600) {
  std::vector<Segment> s;
  for (size_t i = 0; i < c.size(); ++i) {
    const Cubic& k = c[i];
    const Cubic& n = c[(i + 1) % c.size()];
    double px = k.x0, py = k.y0;
    for (int j = 1; j <= steps; ++j) {
      const double t = static_cast<double>(j) / steps, u = 1 - t;
      const double x = u * u * u * k.x0 + 3 * u * u * t * k.x1 + 3 * u * t * t * k.x2 + t * t * t * n.x0;
      const double y = u * u * u * k.y0 + 3 * u * u * t * k.y1 + 3 * u * t * t * k.y2 + t * t * t * n.y0;
      s.push_back({px, py, x, y});
      px = x;
      py = y;
    }
  }
  return s;
}

inline double distance_to(const Segment& g, double x, double y) {
  const double dx = g.bx - g.ax, dy = g.by - g.ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - g.ax) * dx + (y - g.ay) * dy) / len2 : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(g.ax + t * dx - x, g.ay + t * dy - y);
}

// Compares picture pixels with weight times the winding number at every pixel centre of the
// contours' box, skipping centres within `margin` of a contour; returns the pixels compared.
// The winding number at (x, y) counts the crossings of the ray to the right of the point:
// +1 for each upward crossing, -1 for each downward one.
inline int compare_with_winding(const PixelMap& got, const std::vector<Contour>& contours,
                                const std::vector<int32_t>& weights, double margin = 0.01) {
  std::vector<std::vector<Segment>> flat;
  double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
  for (const Contour& c : contours) {
    flat.push_back(flatten(c));
    for (const Segment& g : flat.back()) {
      lo_x = std::fmin(lo_x, g.ax);
      hi_x = std::fmax(hi_x, g.ax);
      lo_y = std::fmin(lo_y, g.ay);
      hi_y = std::fmax(hi_y, g.ay);
    }
  }
  // centres too near a contour to call
  std::map<std::pair<int32_t, int32_t>, bool> near;
  for (const auto& f : flat) {
    for (const Segment& g : f) {
      const int32_t m0 = static_cast<int32_t>(std::floor(std::fmin(g.ax, g.bx) - margin - 0.5));
      const int32_t m1 = static_cast<int32_t>(std::ceil(std::fmax(g.ax, g.bx) + margin - 0.5));
      const int32_t n0 = static_cast<int32_t>(std::floor(std::fmin(g.ay, g.by) - margin - 0.5));
      const int32_t n1 = static_cast<int32_t>(std::ceil(std::fmax(g.ay, g.by) + margin - 0.5));
      for (int32_t n = n0; n <= n1; ++n)
        for (int32_t m = m0; m <= m1; ++m)
          if (distance_to(g, m + 0.5, n + 0.5) < margin) near[{m, n}] = true;
    }
  }
  int compared = 0, wrong = 0;
  const int32_t first_col = static_cast<int32_t>(std::floor(lo_x)) - 1;
  const int32_t last_col = static_cast<int32_t>(std::ceil(hi_x)) + 1;
  for (int32_t n = static_cast<int32_t>(std::floor(lo_y)) - 1; n <= hi_y + 1; ++n) {
    const double y = n + 0.5;
    std::vector<std::pair<double, int32_t>> crossings;  // x and weighted direction
    for (size_t i = 0; i < flat.size(); ++i) {
      for (const Segment& g : flat[i]) {
        const bool up = g.ay <= y && g.by > y, down = g.ay > y && g.by <= y;
        if (!up && !down) continue;
        const double x = g.ax + (y - g.ay) * (g.bx - g.ax) / (g.by - g.ay);
        crossings.push_back({x, up ? weights[i] : -weights[i]});
      }
    }
    std::sort(crossings.begin(), crossings.end());
    int32_t right = 0;  // sum over the crossings right of the current centre
    for (const auto& k : crossings) right += k.second;
    size_t next = 0;
    for (int32_t m = first_col; m <= last_col; ++m) {
      const double x = m + 0.5;
      while (next < crossings.size() && crossings[next].first <= x) right -= crossings[next++].second;
      if (near.count({m, n})) continue;
      ++compared;
      const auto it = got.find({m, n});
      const int32_t have = it == got.end() ? 0 : it->second;
      if (have != right && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << m << "," << n << ") is " << have << ", want " << right;
    }
  }
  for (const auto& [key, value] : got) {  // nothing outside the box
    EXPECT_TRUE(key.first >= lo_x - 2 && key.first <= hi_x + 2 && key.second >= lo_y - 2 &&
                key.second <= hi_y + 2)
        << "stray pixel (" << key.first << "," << key.second << ")";
  }
  EXPECT_EQ(wrong, 0);
  return compared;
}

// A polygon as a contour of straight cubics (controls at the thirds), rounded to Fix16.
inline Contour polygon(std::initializer_list<std::pair<double, double>> pts) {
  std::vector<std::pair<double, double>> v(pts);
  Contour c;
  for (size_t i = 0; i < v.size(); ++i) {
    const auto& a = v[i];
    const auto& b = v[(i + 1) % v.size()];
    c.push_back({a.first, a.second, a.first + (b.first - a.first) / 3,
                 a.second + (b.second - a.second) / 3, a.first + 2 * (b.first - a.first) / 3,
                 a.second + 2 * (b.second - a.second) / 3});
  }
  return snapped(c);
}

// ---- random contours ---------------------------------------------------------------------------

// Any cyclic contour of n cubics with knots and controls anywhere in a box (loops, cusps and
// self-intersections included).
inline Contour random_scribble(std::mt19937& rng, double cx, double cy, double r, int n) {
  std::uniform_real_distribution<double> d(-r, r);
  Contour c;
  for (int i = 0; i < n; ++i)
    c.push_back({cx + d(rng), cy + d(rng), cx + d(rng), cy + d(rng), cx + d(rng), cy + d(rng)});
  return snapped(c);
}

}  // namespace zv::test
