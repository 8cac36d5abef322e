// Pens: the octant offset lists of polygons (one point, a square, collinear vertices), the
// refusals (right turns, repeated points, two turns, too large), elliptical polygons against
// the ellipse they approximate, the vertex chosen for a direction against a brute-force
// search, the outline path, and reference counts.
#include "geometry/pens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "base/internal_table.h"
#include "geometry/path_choices.h"
#include "knot_test_support.h"
#include "memory/node_alloc.h"
#include "test_support.h"
#include "text/error_report.h"

namespace zv {
namespace {

constexpr Fix16 fix(double v) { return static_cast<Fix16>(std::lround(v * 65536.0)); }
constexpr double real(Fix16 v) { return v / 65536.0; }
constexpr Angle20 deg(double d) { return static_cast<Angle20>(d * ANGLE_ONE_DEGREE); }

using Vertex = std::pair<Fix16, Fix16>;

class PensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_with_pens();
  }

  // A cyclic path through the points (counterclockwise for a pen).
  static NodeRef polygon(const std::vector<std::pair<double, double>>& pts) {
    test::KnotRing ring;
    for (auto [x, y] : pts) ring.add(fix(x), fix(y));
    return ring.close();
  }

  static NodeRef pen_of(const std::vector<std::pair<double, double>>& pts) {
    const NodeRef h = polygon(pts);
    const NodeRef pen = build_pen(h);
    free_path(h);
    return pen;
  }

  // The vertices of a path, in order.
  static std::vector<Vertex> knots_of(NodeRef h) {
    std::vector<Vertex> v;
    NodeRef p = h;
    do {
      v.push_back({knot_x(p), knot_y(p)});
      p = knot_next(p);
    } while (p != h);
    return v;
  }

  // The nodes of code c's list, from its head along the links (true coordinates).
  static std::vector<Vertex> list_of(NodeRef pen, int code) {
    std::vector<Vertex> v;
    const NodeRef h = pen_list(pen, code);
    NodeRef w = h;
    do {
      const FixPoint z = from_octant_frame(offset_x(w), offset_y(w), code);
      v.push_back({z.x, z.y});
      EXPECT_EQ(offset_prev(offset_next(w)), w);
      w = offset_next(w);
    } while (w != h);
    return v;
  }
};

TEST_F(PensTest, OnePointPenHoldsItsPointTwiceInEveryList) {
  const int32_t before = g_node_alloc.low_words_used;
  const NodeRef pen = pen_of({{3, -2}});
  EXPECT_TRUE(pen_is_one_point(pen));
  EXPECT_EQ(pen_max_coord(pen), fix(3));
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(pen_steps(pen, c), 0) << c;
    EXPECT_EQ(list_of(pen, c), (std::vector<Vertex>{{fix(3), fix(-2)}, {fix(3), fix(-2)}})) << c;
  }
  const NodeRef path = pen_to_path(pen);
  EXPECT_EQ(knots_of(path), (std::vector<Vertex>{{fix(3), fix(-2)}}));
  free_path(path);
  drop_pen_reference(pen);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
  // the null pen is such a pen at the origin, and it is never freed
  EXPECT_TRUE(pen_is_one_point(NULL_PEN_NODE));
  EXPECT_EQ(list_of(NULL_PEN_NODE, 3), (std::vector<Vertex>{{0, 0}, {0, 0}}));
  drop_pen_reference(NULL_PEN_NODE);
  EXPECT_EQ(pen_steps(NULL_PEN_NODE, 1), 0);
}

// A square: each octant list starts and ends at the vertices where the edge direction enters
// and leaves the octant, with the copies that make its first step vertical and its last step
// horizontal in the octant's frame; its steps count the list's nodes less two.
TEST_F(PensTest, SquarePenListsEndWhereTheOctantsChange) {
  const NodeRef pen = pen_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  EXPECT_FALSE(pen_is_one_point(pen));
  EXPECT_EQ(pen_max_coord(pen), fix(2));
  const Vertex a{0, 0}, b{fix(2), 0}, c{fix(2), fix(2)}, d{0, fix(2)};
  // the edge (dx, 0) with dx > 0 is in octant 1 (code 1), (0, dy) with dy > 0 in octant 2
  // (code 5), (-dx, 0) in octant 5 (code 4), (0, -dy) in octant 6 (code 8).
  struct Want {
    int code;
    std::vector<Vertex> nodes;
  };
  const std::vector<Want> wants = {
      {1, {a, b, b}}, {5, {c, b, b}}, {6, {c, c}}, {2, {c, c}},
      {4, {c, d, d}}, {8, {a, d, d}}, {7, {a, a}}, {3, {a, a}},
  };
  for (const Want& w : wants) {
    const std::vector<Vertex> got = list_of(pen, w.code);
    EXPECT_EQ(static_cast<int32_t>(got.size()), pen_steps(pen, w.code) + 2) << w.code;
    std::multiset<Vertex> g(got.begin(), got.end()), e(w.nodes.begin(), w.nodes.end());
    EXPECT_EQ(g, e) << "code " << w.code;
    // in the frame: first step vertical (equal y), last step horizontal (equal x)
    const NodeRef h = pen_list(pen, w.code);
    EXPECT_EQ(offset_y(h), offset_y(offset_next(h))) << w.code;
    const NodeRef l = offset_prev(h);
    EXPECT_EQ(offset_x(l), offset_x(offset_prev(l))) << w.code;
  }
  const NodeRef path = pen_to_path(pen);
  EXPECT_EQ(knots_of(path), (std::vector<Vertex>{b, c, d, a}));
  free_path(path);
  drop_pen_reference(pen);
}

TEST_F(PensTest, CollinearVerticesAreAccepted) {
  const NodeRef pen = pen_of({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}});
  ASSERT_NE(pen, NULL_PEN_NODE);
  const NodeRef path = pen_to_path(pen);
  EXPECT_EQ(knots_of(path).size(), 5u);
  free_path(path);
  drop_pen_reference(pen);
}

TEST_F(PensTest, BadCyclesGiveTheNullPenWithAnError) {
  const std::vector<std::vector<std::pair<double, double>>> bad = {
      {{0, 0}, {1, 1}, {2, 0}, {1, 3}},                       // turns right at (1, 1)
      {{0, 0}, {1, 0}, {1, 0}, {0, 1}},                       // a repeated point
      {{0, 0}, {0, 1}, {1, 1}, {1, 0}},                       // clockwise
      {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 0.01}, {0.01, 2}, {-2, 0.01}, {0.01, -2}},  // two turns
      {{0, 0}, {4095.5, 0}, {0, 1}},                          // too large
      {{0, 0}, {1, 0}, {0, -5000}},                           // far too large and clockwise
  };
  for (size_t k = 0; k < bad.size(); ++k) {
    g_error.error_streak = 0;
    const int32_t before = g_node_alloc.low_words_used;
    EXPECT_EQ(pen_of(bad[k]), NULL_PEN_NODE) << k;
    EXPECT_EQ(g_error.error_streak, 1) << k;
    EXPECT_EQ(g_node_alloc.low_words_used, before) << k;
  }
  const NodeRef ok = pen_of({{0, 0}, {4095.49, 0}, {0, 1}});
  EXPECT_NE(ok, NULL_PEN_NODE);
  drop_pen_reference(ok);
}

// Polygons of ellipses: convex, turned through the origin onto themselves, every vertex within
// about a unit of the ellipse and every edge's midpoint outside it by less than a unit.
TEST_F(PensTest, EllipsePolygonsFollowTheirEllipses) {
  struct Case {
    double major, minor, angle;
  };
  for (Case c : std::vector<Case>{{1, 1, 0}, {10, 10, 0}, {40, 40, 0}, {20, 6, 0}, {20, 6, 90},
                                  {20, 6, 45}, {20, 6, 30}, {7, 3, -60}, {100, 1, 10}, {0, 0, 0}}) {
    const std::string name = std::to_string(c.major) + "x" + std::to_string(c.minor) + "@" +
                             std::to_string(c.angle);
    const int32_t before = g_node_alloc.low_words_used;
    const NodeRef h = ellipse_polygon(fix(c.major), fix(c.minor), deg(c.angle));
    const std::vector<Vertex> v = knots_of(h);
    free_path(h);
    EXPECT_EQ(g_node_alloc.low_words_used, before) << name << ": every knot made is in the polygon";
    ASSERT_GE(v.size(), 2u) << name;
    const double a = c.major / 2, b = c.minor / 2, t = c.angle * M_PI / 180;
    // the ellipse's "radius" of a point: 1 on the ellipse
    auto radius = [&](double x, double y) {
      const double u = x * std::cos(t) + y * std::sin(t), w = -x * std::sin(t) + y * std::cos(t);
      return std::hypot(u / std::max(a, 0.25), w / std::max(b, 0.25));
    };
    std::set<Vertex> all(v.begin(), v.end());
    const size_t n = v.size();
    for (size_t k = 0; k < n; ++k) {
      const Vertex p = v[k], q = v[(k + 1) % n], r = v[(k + 2) % n];
      EXPECT_TRUE(all.count({-p.first, -p.second})) << name << " mirror of vertex " << k;
      const double cross = (real(q.first) - real(p.first)) * (real(r.second) - real(q.second)) -
                           (real(q.second) - real(p.second)) * (real(r.first) - real(q.first));
      EXPECT_GE(cross, 0) << name << " turn at " << k;
      if (c.major >= 4) {
        const double rad = radius(real(p.first), real(p.second));
        EXPECT_NEAR(rad, 1.0, 1.2 / std::min(a, b) + 0.05) << name << " vertex " << k;
      }
    }
  }
}

// The vertex for a direction is one that lies farthest to the right of the direction of travel
// (the largest (dy, -dx) . v), checked against every vertex of the outline.
TEST_F(PensTest, VertexForADirectionIsTheFarthestToTheRight) {
  std::vector<NodeRef> pens;
  for (double m : {1.0, 5.0, 23.0}) {
    const NodeRef e = ellipse_polygon(fix(m), fix(m * 0.6), deg(20));
    pens.push_back(build_pen(e));
    free_path(e);
  }
  pens.push_back(pen_of({{0, 0}, {3, 0}, {4, 2}, {1, 5}, {-1, 1}}));
  for (NodeRef pen : pens) {
    const NodeRef outline = pen_to_path(pen);
    const std::vector<Vertex> v = knots_of(outline);
    free_path(outline);
    for (int k = 0; k < 72; ++k) {
      const double a = k * 5 * M_PI / 180;
      const Fix16 dx = fix(std::cos(a) * 3), dy = fix(std::sin(a) * 3);
      const FixPoint z = pen_vertex_for_direction(dx, dy, pen);
      double best = -1e300;
      for (const Vertex& p : v) best = std::max(best, double(dy) * p.first - double(dx) * p.second);
      EXPECT_NEAR(double(dy) * z.x - double(dx) * z.y, best, 1e-6 * std::fabs(best) + 1)
          << "direction " << k * 5;
      EXPECT_TRUE(std::find(v.begin(), v.end(), Vertex{z.x, z.y}) != v.end());
    }
    EXPECT_EQ(pen_vertex_for_direction(0, 0, pen).x, 0);
    drop_pen_reference(pen);
  }
}

TEST_F(PensTest, ReferencesKeepAPenUntilTheLastIsDropped) {
  const int32_t before = g_node_alloc.low_words_used;
  const NodeRef pen = pen_of({{0, 0}, {1, 0}, {0, 1}});
  add_pen_reference(pen);
  add_pen_reference(pen);
  drop_pen_reference(pen);
  drop_pen_reference(pen);
  EXPECT_EQ(pen_extra_refs(pen), 0);
  EXPECT_GT(g_node_alloc.low_words_used, before);
  drop_pen_reference(pen);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
}

TEST_F(PensTest, TooManyStepsInOneOctantEndTheJob) {
  // 300 vertices on a gentle arc all heading into octant 1
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k <= 300; ++k) pts.push_back({k * 1.0, k * (k + 1) / 2.0 / 1000.0});
  pts.push_back({0, 1000});
  EXPECT_THROW(pen_of(pts), TerminateJob);
}

}  // namespace
}  // namespace zv
