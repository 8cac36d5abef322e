// Path queries against an independent floating-point model of the same cubics: points and
// controls at times (clamped and wrapped), pieces between times, direction times (including
// the zero-arm segments and directions never taken), and the intersection search with its
// visiting order, its second pass, its result for paths that do not meet and its poll of the
// break key. Also the two cubic tools the queries rest on.
#include "geometry/path_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "arith/fixed_point.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "knot_test_support.h"
#include "test_support.h"

namespace zv {
namespace {

constexpr Fix16 fix(double v) { return static_cast<Fix16>(std::lround(v * 65536.0)); }
constexpr double real(Fix16 v) { return v / 65536.0; }

struct P {
  double x, y;
};

// A knot with explicit controls: its point, its left control, its right control.
struct Knot {
  P z, left, right;
};

// The floating-point model: a path as a list of knots, open or cyclic.
struct Model {
  std::vector<Knot> k;
  bool cycle;

  int segments() const { return static_cast<int>(k.size()) - (cycle ? 0 : 1); }
  // The Bezier control points of segment i.
  void controls(int i, P (&c)[4]) const {
    const Knot& a = k[static_cast<size_t>(i)];
    const Knot& b = k[static_cast<size_t>((i + 1) % static_cast<int>(k.size()))];
    c[0] = a.z;
    c[1] = a.right;
    c[2] = b.left;
    c[3] = b.z;
  }
  P at(double t) const {  // t within 0..segments()
    int i = std::min(static_cast<int>(std::floor(t)), segments() - 1);
    const double u = t - i;
    P c[4];
    controls(i, c);
    const double a = (1 - u) * (1 - u) * (1 - u), b = 3 * u * (1 - u) * (1 - u),
                 d = 3 * u * u * (1 - u), e = u * u * u;
    return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x,
            a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
  }
  P velocity(double t) const {
    int i = std::min(static_cast<int>(std::floor(t)), segments() - 1);
    const double u = t - i;
    P c[4];
    controls(i, c);
    const double a = (1 - u) * (1 - u), b = 2 * u * (1 - u), e = u * u;
    return {3 * (a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + e * (c[3].x - c[2].x)),
            3 * (a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + e * (c[3].y - c[2].y))};
  }
  // The left and right control points of the split at time t inside a segment.
  void split_controls(double t, P& left, P& right) const {
    int i = static_cast<int>(std::floor(t));
    const double u = t - i;
    P c[4];
    controls(i, c);
    auto mix = [u](P a, P b) { return P{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u}; };
    const P ab = mix(c[0], c[1]), bc = mix(c[1], c[2]), cd = mix(c[2], c[3]);
    left = mix(ab, bc);
    right = mix(bc, cd);
  }
};

class PathQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();  // with the pool file, for the interruption's report
    init_word_memory();
    init_memory_from_nothing();
    init_path_queries();
  }

  static NodeRef build(const Model& m) {
    test::KnotRing ring;
    for (const Knot& k : m.k) {
      ring.add(fix(k.z.x), fix(k.z.y), fix(k.left.x), fix(k.left.y), fix(k.right.x), fix(k.right.y));
    }
    return ring.close(m.cycle);
  }

  static void expect_near(P want, Fix16 x, Fix16 y, double tol, const std::string& what) {
    EXPECT_NEAR(real(x), want.x, tol) << what << " x";
    EXPECT_NEAR(real(y), want.y, tol) << what << " y";
  }
};

// A round cycle of four segments about (cx, cy).
Model circle_model(double cx, double cy, double r) {
  const double a = r * 0.5522847;
  return Model{{{{cx + r, cy}, {cx + r, cy - a}, {cx + r, cy + a}},
                {{cx, cy + r}, {cx + a, cy + r}, {cx - a, cy + r}},
                {{cx - r, cy}, {cx - r, cy + a}, {cx - r, cy - a}},
                {{cx, cy - r}, {cx - a, cy - r}, {cx + a, cy - r}}},
               true};
}

// An open S-curve of three segments and a cycle of four (a rounded square).
const Model kOpen = {{{{0, 0}, {0, 0}, {3, 6}},
                      {{10, 10}, {6, 11}, {14, 9}},
                      {{20, 0}, {18, 3}, {22, -3}},
                      {{30, -10}, {27, -8}, {30, -10}}},
                     false};
const Model kCycle = {{{{0, 0}, {-2.75, 2.75}, {2.75, -2.75}},
                       {{10, 0}, {7.25, -2.75}, {12.75, 2.75}},
                       {{10, 10}, {12.75, 7.25}, {7.25, 12.75}},
                       {{0, 10}, {2.75, 12.75}, {-2.75, 7.25}}},
                      true};

// Points and both controls at whole, fractional, negative and too large times.
TEST_F(PathQueriesTest, PointsAndControlsAtTimes) {
  struct Case {
    const Model* m;
    double t, model_t;  // the time asked and where the model must be read
  };
  const std::vector<Case> cases = {
      {&kOpen, 1.5, 1.5},   {&kOpen, 0.25, 0.25}, {&kOpen, 2.75, 2.75}, {&kOpen, -3, 0},
      {&kOpen, 7, 3},       {&kCycle, 1.5, 1.5},  {&kCycle, -0.5, 3.5}, {&kCycle, 4.5, 0.5},
      {&kCycle, -9.25, 2.75}, {&kCycle, 13, 1},
  };
  for (const Case& c : cases) {
    const std::string name = (c.m->cycle ? "cycle t=" : "open t=") + std::to_string(c.t);
    for (KnotPart which : {KnotPart::point, KnotPart::precontrol, KnotPart::postcontrol}) {
      const NodeRef h = build(*c.m);
      const PointPair z = point_at(fix(c.t), h, which);
      free_path(h);
      P want = c.m->at(c.model_t);
      const double whole = std::floor(c.model_t);
      const int n = c.m->segments();
      if (c.model_t != whole) {
        P left, right;
        c.m->split_controls(c.model_t, left, right);
        if (which == KnotPart::precontrol) want = left;
        if (which == KnotPart::postcontrol) want = right;
      } else {
        const Knot& k = c.m->k[static_cast<size_t>(static_cast<int>(whole) % (n + (c.m->cycle ? 0 : 1)))];
        const bool first = !c.m->cycle && whole == 0, last = !c.m->cycle && whole == n;
        if (which == KnotPart::precontrol && !first) want = k.left;
        if (which == KnotPart::postcontrol && !last) want = k.right;
      }
      expect_near(want, z.x, z.y, 2e-3, name + " part " + std::to_string(static_cast<int>(which)));
    }
  }
}

// subpath (0.5, 2.5): three knots whose points and controls are those of the float cubics
// split at 0.5, 1 and 2.5; the piece is open, and the path asked about is freed.
TEST_F(PathQueriesTest, PieceBetweenTwoTimes) {
  const int32_t before = g_node_alloc.low_words_used;
  NodeRef h = build(kOpen);
  NodeRef s = path_between_times(fix(0.5), fix(2.5), h);
  ASSERT_EQ(path_knot_count(s), 4);
  EXPECT_EQ(left_kind(s), SIDE_ENDPOINT);
  P l, r;
  kOpen.split_controls(0.5, l, r);
  expect_near(kOpen.at(0.5), knot_x(s), knot_y(s), 2e-3, "start");
  expect_near(r, right_x(s), right_y(s), 2e-3, "start right");
  // the left control of knot 1 in the piece is that of the split's right part
  const NodeRef k1 = knot_next(s);
  expect_near(kOpen.at(1), knot_x(k1), knot_y(k1), 2e-3, "knot 1");
  // the whole first piece against the model at 0.5 + 0.5u
  for (double u : {0.2, 0.5, 0.8}) {
    Model piece{{{{real(knot_x(s)), real(knot_y(s))}, {0, 0}, {real(right_x(s)), real(right_y(s))}},
                 {{real(knot_x(k1)), real(knot_y(k1))}, {real(left_x(k1)), real(left_y(k1))}, {0, 0}}},
                false};
    const P got = piece.at(u), want = kOpen.at(0.5 + 0.5 * u);
    EXPECT_NEAR(got.x, want.x, 2e-3) << u;
    EXPECT_NEAR(got.y, want.y, 2e-3) << u;
  }
  const NodeRef last = knot_next(knot_next(k1));
  EXPECT_EQ(right_kind(last), SIDE_ENDPOINT);
  EXPECT_EQ(knot_next(last), s);
  expect_near(kOpen.at(2.5), knot_x(last), knot_y(last), 2e-3, "end");
  kOpen.split_controls(2.5, l, r);
  expect_near(l, left_x(last), left_y(last), 2e-3, "end left");
  free_path(s);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
}

// Equal times give one knot; a piece inside one segment is rescaled; cycle times wrap and
// clamp on open paths.
TEST_F(PathQueriesTest, PiecesAtTheEdges) {
  struct Case {
    const Model* m;
    double a, b;
    int knots;
    double from, to;  // model times of the first and last knot
  };
  const std::vector<Case> cases = {
      {&kOpen, 1.5, 1.5, 1, 1.5, 1.5}, {&kOpen, 2, 2, 1, 2, 2},     {&kOpen, 1.25, 1.75, 2, 1.25, 1.75},
      {&kOpen, -5, 0.5, 2, 0, 0.5},    {&kOpen, 2.5, 9, 2, 2.5, 3}, {&kOpen, 8, 9, 1, 3, 3},
      {&kCycle, -1, 1, 3, 3, 1},       {&kCycle, 3.5, 5.5, 4, 3.5, 1.5}, {&kCycle, 9, 9.5, 2, 1, 1.5},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.a) + ".." + std::to_string(c.b);
    NodeRef s = path_between_times(fix(c.a), fix(c.b), build(*c.m));
    EXPECT_EQ(path_knot_count(s), c.knots) << name;
    EXPECT_EQ(left_kind(s), SIDE_ENDPOINT) << name;
    NodeRef last = s;
    while (knot_next(last) != s) last = knot_next(last);
    EXPECT_EQ(right_kind(last), SIDE_ENDPOINT) << name;
    expect_near(c.m->at(c.from), knot_x(s), knot_y(s), 2e-3, name + " first");
    expect_near(c.m->at(c.to), knot_x(last), knot_y(last), 2e-3, name + " last");
    if (c.knots == 2 && c.a > 0 && c.b - c.a < 1) {  // one split piece: its middle
      Model piece{{{{real(knot_x(s)), real(knot_y(s))}, {0, 0}, {real(right_x(s)), real(right_y(s))}},
                   {{real(knot_x(last)), real(knot_y(last))}, {real(left_x(last)), real(left_y(last))}, {0, 0}}},
                  false};
      const P got = piece.at(0.5), want = c.m->at((c.from + c.to) / 2);
      EXPECT_NEAR(got.x, want.x, 2e-3) << name;
      EXPECT_NEAR(got.y, want.y, 2e-3) << name;
    }
    free_path(s);
  }
}

// The first time the model travels in direction d: dense sampling of the cross product of
// the velocity with d, then bisection on the sign change where the velocity points along d.
double model_direction_time(const Model& m, P d) {
  const int n = m.segments();
  auto cross = [&](double t) {
    const P v = m.velocity(t);
    return v.x * d.y - v.y * d.x;
  };
  auto along = [&](double t) {
    const P v = m.velocity(t);
    return v.x * d.x + v.y * d.y > 0;
  };
  const int steps = 20000 * n;
  double prev = cross(0);
  if (std::fabs(prev) < 1e-12 && along(0)) return 0;
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) * n / steps;
    const double c = cross(t);
    if ((c <= 0) != (prev <= 0) || c == 0) {
      double lo = t - static_cast<double>(n) / steps, hi = t;
      for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        if ((cross(mid) <= 0) == (prev <= 0)) lo = mid; else hi = mid;
      }
      if (along(hi)) return hi;
    }
    prev = c;
  }
  return -1;
}

TEST_F(PathQueriesTest, DirectionTimesAgreeWithTheModel) {
  const std::vector<P> directions = {{1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -2}, {-1, 0}, {-3, 1}, {2, 3}};
  for (const Model* m : {&kOpen, &kCycle}) {
    for (P d : directions) {
      const NodeRef h = build(*m);
      const Fix16 t = time_of_direction(fix(d.x), fix(d.y), h);
      free_path(h);
      const double want = model_direction_time(*m, d);
      const std::string name = std::string(m->cycle ? "cycle" : "open") + " (" +
                               std::to_string(d.x) + "," + std::to_string(d.y) + ")";
      if (want < 0) {
        EXPECT_EQ(t, NO_TIME) << name;
      } else {
        EXPECT_NEAR(real(t), want, 2e-3) << name;
      }
    }
  }
  const NodeRef h = build(kOpen);
  EXPECT_EQ(time_of_direction(0, 0, h), 0);
  free_path(h);
}

// A corner is a direction time when the turn there sweeps over the direction; a cycle's own
// first corner counts once it has been gone round; the end of an open path is no corner.
TEST_F(PathQueriesTest, DirectionTimesAtCorners) {
  // a triangle of straight sides: east, then north-west, then south-west back
  const Model tri = {{{{0, 0}, {2, 2}, {4, 0}},
                      {{12, 0}, {8, 0}, {10, 2}},
                      {{6, 6}, {8, 4}, {4, 4}}},
                     true};
  struct Case {
    P d;
    double want;
  };
  for (Case c : std::vector<Case>{{{1, 0}, 0}, {{0, 1}, 1}, {{-1, 1}, 1}, {{-1, 0}, 2}, {{-1, -1}, 2},
                                 {{0, -1}, 3}, {{1, -1}, 3}}) {
    const NodeRef h = build(tri);
    EXPECT_EQ(time_of_direction(fix(c.d.x), fix(c.d.y), h), fix(c.want)) << c.d.x << "," << c.d.y;
    free_path(h);
  }
  // the same sides open: the turn back at the end is not there
  Model open = tri;
  open.cycle = false;
  open.k.push_back({{0, 0}, {2, 2}, {0, 0}});
  const NodeRef h = build(open);
  EXPECT_EQ(time_of_direction(0, -fix(1), h), NO_TIME);
  free_path(h);
}

// Segments whose velocity vanishes at an end: the direction there is the limit direction, so a
// straight eastward segment with its first control on its knot is never heading north, and a
// zero last arm hands the next corner the direction in which the segment really arrives.
TEST_F(PathQueriesTest, ZeroArmsGiveTheLimitDirection) {
  const Model first_arm = {{{{0, 0}, {0, 0}, {0, 0}}, {{10, 0}, {6, 0}, {10, 0}}}, false};
  for (P d : std::vector<P>{{0, 1}, {0, -1}, {-1, 0}, {1, 1}}) {
    const NodeRef h = build(first_arm);
    EXPECT_EQ(time_of_direction(fix(d.x), fix(d.y), h), NO_TIME) << d.x << "," << d.y;
    free_path(h);
  }
  NodeRef h = build(first_arm);
  EXPECT_EQ(time_of_direction(fix(1), 0, h), 0);
  free_path(h);
  // east with a zero last arm, then straight north: the corner turns from east to north only
  const Model last_arm = {{{{0, 0}, {0, 0}, {3, 0}},
                           {{10, 0}, {10, 0}, {10, 3}},
                           {{10, 10}, {10, 7}, {10, 10}}},
                          false};
  for (P d : std::vector<P>{{0, -1}, {-1, 0}, {-1, -1}, {1, -1}}) {
    h = build(last_arm);
    EXPECT_EQ(time_of_direction(fix(d.x), fix(d.y), h), NO_TIME) << d.x << "," << d.y;
    free_path(h);
  }
  h = build(last_arm);
  EXPECT_EQ(time_of_direction(fix(1), fix(1), h), fix(1));
  free_path(h);
  // both arms zero: a straight line heading north-east throughout
  const Model both = {{{{0, 0}, {0, 0}, {0, 0}}, {{5, 5}, {5, 5}, {5, 5}}}, false};
  h = build(both);
  EXPECT_EQ(time_of_direction(fix(1), fix(1), h), 0);
  free_path(h);
  h = build(both);
  EXPECT_EQ(time_of_direction(fix(1), 0, h), NO_TIME);
  free_path(h);
}

// Two round cycles of radius 5 whose centres are 6 apart cross twice; the times found give
// points within 0.01 of each other, and the first segment pair in order wins.
TEST_F(PathQueriesTest, CirclesThatCross) {
  const Model a = circle_model(0, 0, 5), b = circle_model(6, 1, 5);
  const NodeRef h = build(a), hh = build(b);
  const TimePair m = meeting_times(h, hh);
  ASSERT_GE(m.t, 0);
  const P pa = a.at(real(m.t)), pb = b.at(real(m.tt));
  EXPECT_NEAR(pa.x, pb.x, 0.01);
  EXPECT_NEAR(pa.y, pb.y, 0.01);
  // the crossing on the first circle's first segment (x > 0, y > 0) is the one returned
  EXPECT_LT(m.t, fix(1));
  free_path(h);
  free_path(hh);
}

// The order decides: the first path's only segment is touched from above near x = 20 (one
// unit of 2^-16 away, which only the second pass's tolerance accepts) and crossed at x = 45
// by the second path's next segment. The first pass finds the crossing, so the touch at the
// smaller first time is never returned; without the crossing, the second pass finds the touch.
TEST_F(PathQueriesTest, FirstPassAndSegmentOrderDecideWhichMeetingIsFound) {
  const Model line = {{{{0, 0}, {0, 0}, {30, 0}}, {{100, 0}, {70, 0}, {0, 0}}}, false};
  const double lift = 1.0 / 65536;
  const Model touch_then_cross = {{{{10, 12 + lift}, {0, 0}, {15, -4 + lift}},
                                   {{30, 12 + lift}, {25, -4 + lift}, {40, 12}},
                                   {{60, -20}, {50, -20}, {0, 0}}},
                                  false};
  NodeRef h = build(line), hh = build(touch_then_cross);
  TimePair m = meeting_times(h, hh);
  free_path(h);
  free_path(hh);
  ASSERT_GT(m.tt, fix(1));
  const P cross = touch_then_cross.at(real(m.tt));
  EXPECT_NEAR(cross.y, 0, 0.01);
  EXPECT_NEAR(line.at(real(m.t)).x, cross.x, 0.01);
  EXPECT_GT(line.at(real(m.t)).x, 40);  // the crossing, not the touch at x = 20
  Model touch_only = touch_then_cross;
  touch_only.k.pop_back();
  h = build(line);
  hh = build(touch_only);
  m = meeting_times(h, hh);
  free_path(h);
  free_path(hh);
  ASSERT_GE(m.t, 0);
  EXPECT_NEAR(line.at(real(m.t)).x, 20, 0.05);
  EXPECT_NEAR(real(m.tt), 0.5, 0.01);
}

// A one-point path meets a path through its point; paths apart do not meet at all.
TEST_F(PathQueriesTest, PointsAndPathsApart) {
  const Model line = {{{{0, 0}, {0, 0}, {3, 3}}, {{9, 9}, {6, 6}, {0, 0}}}, false};
  NodeRef h = new_knot(fix(4.5), fix(4.5)), hh = build(line);
  TimePair m = meeting_times(h, hh);
  EXPECT_EQ(m.t, 0);
  EXPECT_NEAR(real(m.tt), 0.5, 1e-3);
  free_path(h);
  free_path(hh);
  h = new_knot(fix(5), fix(4));
  hh = build(line);
  m = meeting_times(h, hh);
  EXPECT_EQ(m.t, NO_TIME);
  EXPECT_EQ(m.tt, NO_TIME);
  free_path(h);
  free_path(hh);
  h = build(kCycle);
  hh = build(line);
  // the diagonal line from (0,0) starts on the cycle's first knot
  m = meeting_times(hh, h);
  EXPECT_EQ(m.t, 0);
  EXPECT_EQ(m.tt, 0);
  free_path(h);
  free_path(hh);
}

// The search polls the break key once per segment of the first path: an interrupt pending
// when two paths that never meet are searched is reported there (the reply goes on), and the
// search still ends with its answer.
TEST_F(PathQueriesTest, TheSearchHeedsTheBreakKey) {
  const Model inner = circle_model(0, 0, 5), outer = circle_model(0, 0, 6);
  const NodeRef h = build(inner), hh = build(outer);
  TimePair m{0, 0};
  test::run_with_break_key_pressed([&] { m = meeting_times(h, hh); });
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(m.t, NO_TIME);
  EXPECT_EQ(m.tt, NO_TIME);
  free_path(h);
  free_path(hh);
}

// A cycle of 33000 straight segments east and one back west: its times pass the Fix16 range,
// and the answers are cut to the largest time instead of wrapping round.
TEST_F(PathQueriesTest, TimesOfVeryLongPathsAreCutToTheLargestTime) {
  constexpr int KNOTS = 33001;
  NodeRef first = NULL_REF, last = NULL_REF;
  for (int k = 0; k < KNOTS; ++k) {
    const Fix16 x = k * 4096;  // 1/16 apart
    const NodeRef p = new_knot(x, 0);
    set_left_kind(p, SIDE_EXPLICIT);
    set_right_kind(p, SIDE_EXPLICIT);
    set_left_x(p, x);
    set_right_x(p, x + (k == KNOTS - 1 ? -4096 : 1024));
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
  }
  set_knot_next(last, first);
  set_left_x(first, 4096);
  set_right_y(last, 0);
  EXPECT_EQ(time_of_direction(-FIX_ONE, 0, first), FIX_INFINITY);
  EXPECT_EQ(time_of_direction(FIX_ONE, 0, first), 0);
  const PointPair z = point_at(FIX_INFINITY, first, KnotPart::point);  // taken round the cycle
  EXPECT_GE(z.x, 0);
  free_path(first);
}

// The two cubic tools: first sign changes of Bernstein quadratics, and a split whose halves
// trace the same curve.
TEST_F(PathQueriesTest, FirstSignChangeAndSplit) {
  // want: the root of a(1-t)^2 + 2bt(1-t) + ct^2 where it turns negative, worked out by hand
  struct Case {
    int32_t a, b, c;
    double want;  // -1: never negative
  };
  for (Case c : std::vector<Case>{{-1, 5, 5, 0},
                                  {5, 5, 5, -1},
                                  {0, 0, 0, -1},
                                  {4, 2, 0, 1},           // reaches 0 only at the end
                                  {0, -3, 5, 0},          // starts at 0 heading down
                                  {0, 3, -5, 6.0 / 11},   // t(6 - 11t)
                                  {16, 0, -16, 0.5},
                                  {16, -16, 16, -1},  // (1 - 2t)^2 touches 0
                                  {3, -1, 3, -1},
                                  {1, 1, -3, 0.5},        // 1 - 4t^2
                                  {1, -3, 1, (2 - std::sqrt(2.0)) / 4}}) {
    // at the scale of real velocities (the bisection halves integers, so tiny ones lose bits)
    constexpr int32_t s = 1 << 24;
    const Frac28 t = first_sign_change(c.a * s, c.b * s, c.c * s);
    if (c.want < 0) {
      EXPECT_EQ(t, NO_SIGN_CHANGE) << c.a << " " << c.b << " " << c.c;
    } else {
      EXPECT_NEAR(t / 268435456.0, c.want, 1e-6) << c.a << " " << c.b << " " << c.c;
    }
  }
  const NodeRef h = build(kOpen);
  const NodeRef q = knot_next(h);
  split_segment(h, FRAC_ONE / 4, knot_x(q), knot_y(q));
  const NodeRef r = knot_next(h);
  EXPECT_EQ(knot_next(r), q);
  expect_near(kOpen.at(0.25), knot_x(r), knot_y(r), 1e-4, "split point");
  P l, rr;
  kOpen.split_controls(0.25, l, rr);
  expect_near(l, left_x(r), left_y(r), 1e-4, "split left");
  expect_near(rr, right_x(r), right_y(r), 1e-4, "split right");
  free_path(h);
}

// The one-shift scaling of the control differences against the doubling loop, on values of
// every bit length and sign (and the extremes), six at a time.
TEST(ScaleUpCoefficients, OneShiftDoublesAsOftenAsTheLoop) {
  std::mt19937_64 gen(17);
  auto draw = [&gen]() -> int32_t {
    const uint64_t r = gen();
    const int bits = static_cast<int>(r % 33);
    int64_t m = bits == 0 ? 0 : static_cast<int64_t>((r >> 32) >> (32 - bits));
    if ((r >> 8) % 97 == 0) m = int64_t{1} << 31;  // the most negative value
    return static_cast<int32_t>((r >> 7) & 1 ? -m : std::min<int64_t>(m, INT32_MAX));
  };
  for (int i = 0; i < 500000; ++i) {
    int32_t a[6], b[6];
    const int small = static_cast<int>(gen() % 28);  // often all of one small size
    for (int k = 0; k < 6; ++k) a[k] = b[k] = i % 2 ? draw() : draw() >> small;
    int32_t* const pa[6] = {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5]};
    int32_t* const pb[6] = {&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]};
    scale_up_coefficients(pa);
    loop_form::scale_up_coefficients(pb);
    for (int k = 0; k < 6; ++k) ASSERT_EQ(a[k], b[k]) << "draw " << i << " value " << k;
  }
}

}  // namespace
}  // namespace zv
