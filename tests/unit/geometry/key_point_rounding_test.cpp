// Key-point rounding: hand-worked roundings of the extremes (with and without a pen, with other
// granularities, and an interval that would stretch too far and is left alone), a random sweep
// of cycles with any coordinates, granularities and pens that ends (and is clean under the
// sanitizers), and the safety passes heeding the break key.
#include "geometry/key_point_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/internal_table.h"
#include "geometry/contour_shapes.h"
#include "geometry/octants.h"
#include "geometry/pens.h"
#include "knot_test_support.h"
#include "text/error_report.h"

namespace zv {
namespace {

class KeyPointRoundingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_with_pens();
    init_octants();
  }
  void TearDown() override {
    set_internal(INT_ROUND_KEY_POINTS, 0);
    set_internal(INT_GRANULARITY, 0);
  }

  static NodeRef circle_pen(Fix16 d) {
    const NodeRef e = ellipse_polygon(d, d / 3, 0);
    const NodeRef pen = build_pen(e);
    free_path(e);
    return pen;
  }
};

// The points of every node of an octant cycle, in true coordinates.
std::vector<FixPoint> cycle_points(NodeRef h) {
  std::vector<FixPoint> v;
  NodeRef p = h;
  do {
    const int code = right_kind(p) != SIDE_ENDPOINT ? right_kind(p) : right_octant(p);
    v.push_back(from_octant_frame(knot_x(p), knot_y(p), code));
    p = knot_next(p);
  } while (p != h);
  return v;
}

struct Box {
  Fix16 lo_x, hi_x, lo_y, hi_y;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "x " << b.lo_x / 65536.0 << ".." << b.hi_x / 65536.0 << " y " << b.lo_y / 65536.0
           << ".." << b.hi_y / 65536.0;
}
Box box_of(const std::vector<FixPoint>& v) {
  Box b{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (const FixPoint& p : v) {
    b = {std::min(b.lo_x, p.x), std::max(b.hi_x, p.x), std::min(b.lo_y, p.y),
         std::max(b.hi_y, p.y)};
  }
  return b;
}

constexpr Fix16 px(double v) { return static_cast<Fix16>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Ellipses of eight arcs, whose knots at 0, 90, 180 and 270 degrees are the extremes with
// vertical and horizontal tangents, rounded at the extremes. Worked by hand (g the grain,
// ties upward): with no pen each extreme goes to the nearest multiple of g; with the square
// pen of half width 1.5 a right or top extreme b goes to the multiple nearest b + 1.5, less
// 1.5 (the pen's edge lands on the grid), a left or bottom one to the multiple nearest b - 1.5,
// plus 1.5. The lens 0.1 wide would be stretched to 1 (more than twice), so its x extremes
// stay.
TEST_F(KeyPointRoundingTest, ExtremesGoWhereTheHandWorkedRoundingPutsThem) {
  struct Case {
    const char* name;
    double cx, cy, a, b;
    bool square_pen;
    double grain;
    Box want;
  };
  const Case cases[] = {
      {"x 5.5 ties up, -5.1, y 5.4, -5.2",
       0.2,
       0.1,
       5.3,
       5.3,
       false,
       1,
       {px(-5), px(6), px(-5), px(5)}},
      {"granularity 2", 0.2, 0.1, 5.3, 5.3, false, 2, {px(-6), px(6), px(-6), px(6)}},
      {"granularity -2 acts as 2", 0.2, 0.1, 5.3, 5.3, false, -2, {px(-6), px(6), px(-6), px(6)}},
      {"granularity 0 acts as 1", 0.2, 0.1, 5.3, 5.3, false, 0, {px(-5), px(6), px(-5), px(5)}},
      {"granularity 0.5", 0.2, 0.1, 5.3, 5.3, false, 0.5, {px(-5), px(5.5), px(-5), px(5.5)}},
      {"the pen's edges on the grid",
       0,
       0,
       5.3,
       4.1,
       true,
       1,
       {px(-5.5), px(5.5), px(-4.5), px(4.5)}},
      {"a lens too thin to round", 0.5, 0, 0.05, 5, false, 1, {px(0.45), px(0.55), px(-5), px(5)}},
  };
  const NodeRef square = [] {
    test::KnotRing ring;
    ring.add(px(-1.5), px(-1.5));
    ring.add(px(1.5), px(-1.5));
    ring.add(px(1.5), px(1.5));
    ring.add(px(-1.5), px(1.5));
    const NodeRef pen = build_pen(ring.close());
    free_path(ring.first);
    return pen;
  }();
  set_internal(INT_ROUND_KEY_POINTS, FIX_ONE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_internal(INT_GRANULARITY, px(c.grain));
    set_cycle_options(c.square_pen ? square : NULL_REF, PATH_KIND_CONTOUR, false);
    const test::Contour e = test::snapped(test::ellipse_contour(c.cx, c.cy, c.a, c.b, 0));
    const NodeRef h = build_octant_cycle(test::path_from_fix_words(test::fix_words(e)),
                                         c.square_pen ? pen_max_coord(square) : 0, 0);
    EXPECT_EQ(box_of(cycle_points(h)), c.want);
    free_octant_cycle(h);
  }
  drop_pen_reference(square);
}

// Between the key points the cycle is stretched linearly: on the circle of radius 5.3 about
// (0.2, 0.1), x goes from -5.1..5.5 to -5..6, so the top knot's x, 0.2, goes to
// 6 + (0.2 - 5.5) * 11 / 10.6 = 0.5; y goes from -5.2..5.4 to -5..5, so the right knot's y, 0.1,
// goes to -5 + 5.3 * 10 / 10.6 = 0 (each within the rounding of the factor, a unit or two).
TEST_F(KeyPointRoundingTest, PointsBetweenKeyPointsFollowLinearly) {
  set_internal(INT_ROUND_KEY_POINTS, FIX_ONE);
  const test::Contour e = test::snapped(test::ellipse_contour(0.2, 0.1, 5.3, 5.3, 0));
  const NodeRef h = build_octant_cycle(test::path_from_fix_words(test::fix_words(e)), 0, 0);
  const std::vector<FixPoint> v = cycle_points(h);
  auto near = [&](Fix16 x, Fix16 y) {
    return std::any_of(v.begin(), v.end(), [&](const FixPoint& p) {
      return std::abs(p.x - x) <= 2 && std::abs(p.y - y) <= 2;
    });
  };
  EXPECT_TRUE(near(px(0.5), px(5)));  // the top knot
  EXPECT_TRUE(near(px(6), px(0)));    // the right knot
  free_octant_cycle(h);
}

// Cycles of one to six cubics whose points and controls lie anywhere in 32 bits (the turning
// number takes such paths) or within the raster, rounded at the extremes or also at the
// diagonals, with granularities from none to the widest, with and without a pen, as contours
// and double paths: every build ends. Before the turning number was held to the raster's limit
// under rounding, its sums overflowed and the safety pass of about one cycle in fifty never
// ended.
TEST_F(KeyPointRoundingTest, RandomCyclesWithAnyCoordinatesEnd) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX),
      raster(-4000 * 65536, 4000 * 65536);
  std::uniform_int_distribution<int> knots(1, 6), pick(0, 9);
  const NodeRef pen = circle_pen(12 * 65536);
  for (int i = 0; i < 3000; ++i) {
    const bool far = pick(rng) < 5;
    auto coord = [&] { return far ? any(rng) : raster(rng); };
    test::KnotRing ring;
    for (int k = knots(rng); k > 0; --k)
      ring.add(coord(), coord(), coord(), coord(), coord(), coord());
    set_internal(INT_ROUND_KEY_POINTS, (1 + pick(rng) % 2) * FIX_ONE);
    const int g = pick(rng);
    set_internal(INT_GRANULARITY, g < 3 ? g * FIX_ONE : (g < 8 ? -2 * FIX_ONE : any(rng)));
    const bool with_pen = !far && pick(rng) < 4;
    set_cycle_options(with_pen ? pen : NULL_REF,
                      pick(rng) < 5 ? PATH_KIND_CONTOUR : PATH_KIND_DOUBLE, pick(rng) < 5);
    const Fix16 margin = far ? NO_CLAMP_MARGIN : (with_pen ? pen_max_coord(pen) : 0);
    free_octant_cycle(build_octant_cycle(ring.close(), margin, 0));
    reset_error_streak();  // as every statement ends
    ASSERT_GE(g_octants.turning_number, -7) << i;
    ASSERT_LE(g_octants.turning_number, 7) << i;
  }
  drop_pen_reference(pen);
}

// The safety pass polls the break key: an interrupt pending when a cycle is rounded is
// reported there (the reply, an empty line, goes on), and the build completes.
TEST_F(KeyPointRoundingTest, TheSafetyPassHeedsTheBreakKey) {
  test::KnotRing ring;  // a square: four extremes on each axis
  const Fix16 u = 10 * 65536 + 123;
  ring.add(0, 0, 0, 0, u / 3, 0);
  ring.add(u, 0, 2 * u / 3, 0, u, u / 3);
  ring.add(u, u, u, 2 * u / 3, 2 * u / 3, u);
  ring.add(0, u, u / 3, u, 0, 2 * u / 3);
  set_internal(INT_ROUND_KEY_POINTS, FIX_ONE);
  NodeRef h = NULL_REF;
  test::run_with_break_key_pressed([&] { h = build_octant_cycle(ring.close(), 0, 0); });
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_octants.turning_number, 1);
  free_octant_cycle(h);
}

}  // namespace
}  // namespace zv
