// Control-point choice: straight lines and given directions against values worked out by hand,
// curves against the geometry they must approximate (a quarter circle, a four-knot cycle,
// symmetric paths), tensions and at-least tensions, equal consecutive knots, the run capacity,
// and the velocity and curl ratios.
#include "geometry/path_choices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "arith/fixed_point.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "test_support.h"

namespace zv {
namespace {

constexpr Angle20 deg(int d) { return d * ANGLE_ONE_DEGREE; }
constexpr Fix16 fix(double v) { return static_cast<Fix16>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// One knot as a path expression would leave it: its point and what each side says.
struct KnotSpec {
  double x, y;
  int left, right;           // side kinds
  int32_t left_a, right_a;   // direction (Angle20) or curl (Fix16) of each side
  Fix16 left_t = FIX_ONE, right_t = FIX_ONE;  // tensions
};

class PathChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_path_choices();
  }

  // Builds the circular knot list; returns the first knot.
  static NodeRef build(const std::vector<KnotSpec>& knots) {
    NodeRef first = NULL_REF, last = NULL_REF;
    for (const KnotSpec& k : knots) {
      NodeRef p = new_knot(fix(k.x), fix(k.y));
      set_left_kind(p, k.left);
      set_right_kind(p, k.right);
      set_left_x(p, k.left_a);
      set_right_x(p, k.right_a);
      set_left_tension(p, k.left_t);
      set_right_tension(p, k.right_t);
      if (first == NULL_REF) first = p; else set_knot_next(last, p);
      last = p;
    }
    set_knot_next(last, first);
    return first;
  }

  static NodeRef nth(NodeRef h, int n) {
    while (n-- > 0) h = knot_next(h);
    return h;
  }

  static void expect_near(int32_t actual, int32_t expected, int32_t tolerance, const char* what) {
    EXPECT_LE(std::abs(actual - expected), tolerance) << what << ": " << actual << " vs "
                                                      << expected;
  }
};

// Straight segments put their controls at a third of the chord, rounding (chord +- 1) / 3 with
// unit tension; two given directions along the chord give the same points through the
// velocity 1/3 (2^29 / (6 * 2^28) = 89478485 as a fraction).
TEST_F(PathChoicesTest, StraightSegmentsAndDirectionsAlongTheChord) {
  struct Case {
    const char* name;
    std::vector<KnotSpec> knots;
    Fix16 right_x, left_x;
  };
  const std::vector<Case> cases = {
      {"curl-curl",
       {{0, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE}, {10, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0}},
       218453, 655360 - 218453},
      {"curl-curl backwards",
       {{10, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE}, {0, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0}},
       655360 - 218453, 218453},
      {"given-given",
       {{0, 0, SIDE_ENDPOINT, SIDE_GIVEN, 0, 0}, {10, 0, SIDE_GIVEN, SIDE_ENDPOINT, 0, 0}},
       218453, 655360 - 218453},
      // tension 2 on both sides: chord * frac_div(1, 6) = 655360 * 44739243 / 2^28 = 109227
      {"curl-curl tension 2",
       {{0, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE, FIX_ONE, 2 * FIX_ONE},
        {10, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0, 2 * FIX_ONE, FIX_ONE}},
       109227, 655360 - 109227},
  };
  for (const Case& c : cases) {
    NodeRef h = build(c.knots);
    choose_control_points(h);
    NodeRef q = knot_next(h);
    EXPECT_EQ(right_kind(h), SIDE_EXPLICIT) << c.name;
    EXPECT_EQ(left_kind(q), SIDE_EXPLICIT) << c.name;
    EXPECT_EQ(left_kind(h), SIDE_ENDPOINT) << c.name;
    EXPECT_EQ(right_kind(q), SIDE_ENDPOINT) << c.name;
    EXPECT_EQ(right_x(h), c.right_x) << c.name;
    EXPECT_EQ(left_x(q), c.left_x) << c.name;
    EXPECT_EQ(right_y(h), 0) << c.name;
    EXPECT_EQ(left_y(q), 0) << c.name;
    free_path(h);
  }
}

// (10,0) going up to (0,10) going left: a quarter circle of radius 10, whose arms are
// 2 / (3 + 3 cos 45) of the chord sqrt(200), that is 5.522847 (361945 in Fix16).
TEST_F(PathChoicesTest, QuarterCircleFromTwoDirections) {
  NodeRef h = build({{10, 0, SIDE_ENDPOINT, SIDE_GIVEN, 0, deg(90)},
                     {0, 10, SIDE_GIVEN, SIDE_ENDPOINT, deg(180), 0}});
  choose_control_points(h);
  NodeRef q = knot_next(h);
  expect_near(right_x(h), fix(10), 2, "right x");
  expect_near(right_y(h), 361945, 4, "right y");
  expect_near(left_x(q), 361945, 4, "left x");
  expect_near(left_y(q), fix(10), 2, "left y");
  free_path(h);
}

// Four free knots on a circle: the cycle is broken open at its first knot and solved in one
// run; every knot gets a tangent parallel to the circle and arms of 5.5228.
TEST_F(PathChoicesTest, AllFreeCycleIsSolvedAsOneRun) {
  NodeRef h = build({{10, 0, SIDE_FREE, SIDE_FREE, 0, 0},
                     {0, 10, SIDE_FREE, SIDE_FREE, 0, 0},
                     {-10, 0, SIDE_FREE, SIDE_FREE, 0, 0},
                     {0, -10, SIDE_FREE, SIDE_FREE, 0, 0}});
  choose_control_points(h);
  const int32_t arm = 361945;
  // Expected (left, right) controls of each knot, going round counter-clockwise.
  const int32_t want[4][4] = {{fix(10), -arm, fix(10), arm},
                              {arm, fix(10), -arm, fix(10)},
                              {fix(-10), arm, fix(-10), -arm},
                              {-arm, fix(-10), arm, fix(-10)}};
  for (int k = 0; k < 4; ++k) {
    NodeRef p = nth(h, k);
    EXPECT_EQ(left_kind(p), SIDE_EXPLICIT) << "knot " << k;
    EXPECT_EQ(right_kind(p), SIDE_EXPLICIT) << "knot " << k;
    expect_near(left_x(p), want[k][0], 6, "left x");
    expect_near(left_y(p), want[k][1], 6, "left y");
    expect_near(right_x(p), want[k][2], 6, "right x");
    expect_near(right_y(p), want[k][3], 6, "right y");
  }
  free_path(h);
}

// An arch with curl 1 at both ends is symmetric about its middle knot, whose tangent is level;
// a higher tension at the middle shortens its arms.
TEST_F(PathChoicesTest, SymmetricArchAndTension) {
  auto arch = [&](Fix16 t) {
    return build({{0, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE},
                  {10, 10, SIDE_FREE, SIDE_FREE, 0, 0, t, t},
                  {20, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0}});
  };
  NodeRef loose = arch(FIX_ONE);
  NodeRef tight = arch(3 * FIX_ONE);
  choose_control_points(loose);
  choose_control_points(tight);
  NodeRef m = knot_next(loose), mt = knot_next(tight);
  expect_near(left_y(m), fix(10), 1, "level tangent, left");
  expect_near(right_y(m), fix(10), 1, "level tangent, right");
  expect_near(fix(10) - left_x(m), right_x(m) - fix(10), 1, "symmetric arms");
  expect_near(right_x(loose), fix(20) - left_x(nth(loose, 2)), 1, "symmetric ends (x)");
  expect_near(right_y(loose), left_y(nth(loose, 2)), 1, "symmetric ends (y)");
  EXPECT_GT(right_x(m) - fix(10), 0);
  EXPECT_LT(right_x(mt) - fix(10), right_x(m) - fix(10));
  EXPECT_LT(fix(10) - left_x(mt), fix(10) - left_x(m));
  free_path(loose);
  free_path(tight);
}

// Leaving at 60 degrees and arriving at -10 degrees, the unit-tension arm at the start (3.8)
// would leave the triangle of the chord and the two tangents, whose apex is 1.8477 from the
// start; "at least 1" shortens it to just inside (by the factor 1 + 2^-12) and leaves the
// other arm alone.
TEST_F(PathChoicesTest, AtLeastTensionKeepsTheCurveInsideItsTriangle) {
  auto path = [&](Fix16 t) {
    return build({{0, 0, SIDE_ENDPOINT, SIDE_GIVEN, 0, deg(60), FIX_ONE, t},
                  {10, 0, SIDE_GIVEN, SIDE_ENDPOINT, deg(-10), 0, t, FIX_ONE}});
  };
  NodeRef plain = path(FIX_ONE);
  NodeRef bounded = path(-FIX_ONE);
  choose_control_points(plain);
  choose_control_points(bounded);
  const double plain_arm = std::hypot(right_x(plain), right_y(plain)) / 65536.0;
  const double bounded_arm = std::hypot(right_x(bounded), right_y(bounded)) / 65536.0;
  EXPECT_GT(plain_arm, 3.5);
  EXPECT_LT(bounded_arm, 1.8477);
  EXPECT_GT(bounded_arm, 1.845);
  EXPECT_EQ(left_x(knot_next(bounded)), left_x(knot_next(plain)));
  EXPECT_EQ(left_y(knot_next(bounded)), left_y(knot_next(plain)));
  free_path(plain);
  free_path(bounded);
}

// Two equal consecutive knots become a degenerate explicit segment at the point, and the free
// side beyond it becomes curl 1 (here giving a straight line to the last knot).
TEST_F(PathChoicesTest, EqualKnotsGiveADegenerateSegment) {
  NodeRef h = build({{0, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE},
                     {0, 0, SIDE_FREE, SIDE_FREE, 0, 0},
                     {10, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0}});
  choose_control_points(h);
  NodeRef b = knot_next(h), c = knot_next(b);
  EXPECT_EQ(right_x(h), 0);
  EXPECT_EQ(right_y(h), 0);
  EXPECT_EQ(left_kind(b), SIDE_EXPLICIT);
  EXPECT_EQ(left_x(b), 0);
  EXPECT_EQ(left_y(b), 0);
  EXPECT_EQ(right_x(b), 218453);
  EXPECT_EQ(left_x(c), 655360 - 218453);
  free_path(h);
}

// An open run of 299 segments fits the working arrays; 300 end the job with the capacity error.
// The same holds for an unbroken cycle of 298 and 299 knots.
TEST_F(PathChoicesTest, RunCapacity) {
  auto zigzag = [&](int segments) {
    std::vector<KnotSpec> knots;
    for (int k = 0; k <= segments; ++k) {
      int left = k == 0 ? SIDE_ENDPOINT : (k == segments ? SIDE_CURL : SIDE_FREE);
      int right = k == segments ? SIDE_ENDPOINT : (k == 0 ? SIDE_CURL : SIDE_FREE);
      knots.push_back({k * 0.5, (k % 2) * 0.5, left, right, FIX_ONE, FIX_ONE});
    }
    return build(knots);
  };
  NodeRef ok = zigzag(299);
  choose_control_points(ok);
  EXPECT_EQ(right_kind(nth(ok, 150)), SIDE_EXPLICIT);
  free_path(ok);
  NodeRef too_long = zigzag(300);
  EXPECT_THROW(choose_control_points(too_long), TerminateJob);
  // An unbroken cycle needs one chord more than it has knots: 298 knots fit, 299 do not.
  auto ring = [&](int count) {
    std::vector<KnotSpec> knots;
    for (int k = 0; k < count; ++k)
      knots.push_back({k * 0.5, (k % 2) * 0.5 + (k == 0 ? 3.0 : 0.0), SIDE_FREE, SIDE_FREE, 0, 0});
    return build(knots);
  };
  NodeRef ring_ok = ring(298);
  choose_control_points(ring_ok);
  EXPECT_EQ(left_kind(ring_ok), SIDE_EXPLICIT);
  EXPECT_EQ(right_kind(nth(ring_ok, 297)), SIDE_EXPLICIT);
  free_path(ring_ok);
  NodeRef ring_long = ring(299);
  EXPECT_THROW(choose_control_points(ring_long), TerminateJob);
}

// The velocity of equal zero offsets is 1/3 (1/6 with tension 2); the curl ratio of the general
// formula equals the closed form (2 gamma + 1) / (gamma + 2) at unit tensions.
TEST_F(PathChoicesTest, VelocityAndCurlRatio) {
  EXPECT_EQ(arm_velocity(0, FRAC_ONE, 0, FRAC_ONE, FIX_ONE), 89478485);
  EXPECT_EQ(arm_velocity(0, FRAC_ONE, 0, FRAC_ONE, 2 * FIX_ONE), 44739243);
  // Offsets of 90 degrees on both sides: 2 / 3 of the chord.
  EXPECT_EQ(arm_velocity(FRAC_ONE, 0, FRAC_ONE, 0, FIX_ONE), 178956971);
  // Both directions pointing back along the chord: capped at four times the chord.
  EXPECT_EQ(arm_velocity(0, -FRAC_ONE, 0, -FRAC_ONE, FIX_ONE), 1073741824);
  for (Fix16 gamma : {0, FIX_ONE, 2 * FIX_ONE, 10 * FIX_ONE}) {
    EXPECT_EQ(end_curl_factor(gamma, FIX_ONE, FIX_ONE),
              frac_div(2 * gamma + FIX_ONE, gamma + 2 * FIX_ONE))
        << gamma;
  }
  // Curl 0 against a tighter far end (alpha = 1 > beta = 1/2): ff = 1/4, beta becomes 1/8 as a
  // Fix16 (8192), and the ratio is 8192 / (3 ff as Fix16 (2^26 div 1365 = 49164) - 8192).
  EXPECT_EQ(end_curl_factor(0, FIX_ONE, 2 * FIX_ONE), frac_div(8192, 49164 - 8192));
}

// Copies are deep and keep every word; free_path gives every knot back.
TEST_F(PathChoicesTest, CopyAndFree) {
  NodeRef h = build({{1, 2, SIDE_ENDPOINT, SIDE_GIVEN, 0, deg(30), FIX_ONE, -2 * FIX_ONE},
                     {3, 4, SIDE_CURL, SIDE_ENDPOINT, 5 * FIX_ONE, 0}});
  const int32_t used = g_node_alloc.low_words_used;
  NodeRef c = copy_path(h);
  EXPECT_EQ(g_node_alloc.low_words_used, used + 2 * KNOT_NODE_SIZE);
  ASSERT_EQ(path_knot_count(c), 2);
  for (NodeRef p = h, q = c; ; p = knot_next(p), q = knot_next(q)) {
    EXPECT_NE(p, q);
    EXPECT_EQ(read_second_half(p), read_second_half(q));
    for (int w = 1; w < KNOT_NODE_SIZE; ++w) EXPECT_EQ(read_first_half(p + w), read_first_half(q + w));
    if (knot_next(p) == h) {
      EXPECT_EQ(knot_next(q), c);
      break;
    }
  }
  free_path(c);
  EXPECT_EQ(g_node_alloc.low_words_used, used);
  free_path(h);
}

}  // namespace
}  // namespace zv
