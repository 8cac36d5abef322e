// Key-point rounding: a random sweep of cycles with any coordinates, granularities and pens
// ends (and is clean under the sanitizers), and its safety passes heed the break key.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "text/error_report.h"
#include "base/internal_table.h"
#include "geometry/octants.h"
#include "geometry/pens.h"
#include "knot_test_support.h"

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
  std::FILE* replies = std::tmpfile();
  std::fputs("\n", replies);
  std::rewind(replies);
  std::FILE* saved_stdin = stdin;
  stdin = replies;
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  g_error.interrupt_allowed = true;
  g_error.interrupt_pending = 1;
  const NodeRef h = build_octant_cycle(ring.close(), 0, 0);
  stdin = saved_stdin;
  std::fclose(replies);
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_octants.turning_number, 1);
  free_octant_cycle(h);
}

}  // namespace
}  // namespace zv
