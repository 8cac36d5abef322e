// Control-point choice: straight lines and given directions against values worked out by hand,
// curves against the geometry they must approximate (a quarter circle, a four-knot cycle,
// symmetric paths), tensions and at-least tensions, equal consecutive knots, the run capacity,
// and the velocity and curl ratios.
#include "geometry/path_choices.h"

#include <gtest/gtest.h>

#include <cmath>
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

  // The four control coordinates of knot p: left x, left y, right x, right y.
  static void expect_controls(NodeRef p, const int32_t (&want)[4], const char* what) {
    EXPECT_EQ(left_x(p), want[0]) << what << ": left x";
    EXPECT_EQ(left_y(p), want[1]) << what << ": left y";
    EXPECT_EQ(right_x(p), want[2]) << what << ": right x";
    EXPECT_EQ(right_y(p), want[3]) << what << ": right y";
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

// (10,0) going up to (0,10) going left: a quarter circle of radius 10. Both offsets are -45
// degrees (sine and cosine 189812531 in size), the velocity is 2^29 / (3 + 3 cos 45) =
// 104830566, and the chord turned onto the tangent, (0, 926818), times it gives the arm 361945.
TEST_F(PathChoicesTest, QuarterCircleFromTwoDirections) {
  NodeRef h = build({{10, 0, SIDE_ENDPOINT, SIDE_GIVEN, 0, deg(90)},
                     {0, 10, SIDE_GIVEN, SIDE_ENDPOINT, deg(180), 0}});
  choose_control_points(h);
  NodeRef q = knot_next(h);
  EXPECT_EQ(right_x(h), fix(10));
  EXPECT_EQ(right_y(h), 361945);
  EXPECT_EQ(left_x(q), 361945);
  EXPECT_EQ(left_y(q), fix(10));
  // Against the ideal circle: the arm is 2 / (3 + 3 cos 45) of the chord sqrt(200), 5.522847.
  EXPECT_NEAR(right_y(h) / 65536.0, 2.0 / (3.0 + 1.5 * std::sqrt(2.0)) * std::sqrt(200.0), 1e-4);
  free_path(h);
}

// Four free knots on a circle: the cycle is broken open at its first knot and solved in one
// run; the offsets all come out as 45 degrees, so every knot gets the tangent of the circle
// and the same arms as the quarter circle above, exactly.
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
    expect_controls(p, want[k], "cycle knot");
  }
  free_path(h);
}

// An arch with curl 1 at both ends. At unit tension the middle tangent is level and both halves
// mirror each other exactly; tension 3 at the middle shortens its arms and steepens the ends
// (whose mirror images differ by one unit in the last place of the first x).
TEST_F(PathChoicesTest, SymmetricArchAndTension) {
  struct Case {
    Fix16 tension;
    int32_t want[3][4];  // left x, left y, right x, right y of each knot (endpoint sides: as built)
  };
  const Case cases[] = {
      {FIX_ONE, {{0, FIX_ONE, 0, 361945},
                 {293415, 655360, 1017305, 655360},
                 {1310720, 361945, 0, FIX_ONE}}},
      {3 * FIX_ONE, {{0, FIX_ONE, -153575, 318961},
                     {503138, 655360, 807582, 655360},
                     {1464294, 318961, 0, FIX_ONE}}},
  };
  for (const Case& c : cases) {
    NodeRef h = build({{0, 0, SIDE_ENDPOINT, SIDE_CURL, 0, FIX_ONE},
                       {10, 10, SIDE_FREE, SIDE_FREE, 0, 0, c.tension, c.tension},
                       {20, 0, SIDE_CURL, SIDE_ENDPOINT, FIX_ONE, 0}});
    choose_control_points(h);
    for (int k = 0; k < 3; ++k) expect_controls(nth(h, k), c.want[k], "arch knot");
    free_path(h);
  }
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
  // The exact controls: the plain arm of velocity 0.38 of the chord, the shortened one
  // frac_div(|sin -10|, 1.0001 sin 70) of it; the far end is the same in both.
  EXPECT_EQ(right_x(plain), 125090);
  EXPECT_EQ(right_y(plain), 216662);
  EXPECT_EQ(right_x(bounded), 60538);
  EXPECT_EQ(right_y(bounded), 104855);
  EXPECT_EQ(left_x(knot_next(plain)), 407895);
  EXPECT_EQ(left_y(knot_next(plain)), 43635);
  // Against the triangle of the chord and the two tangents.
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
