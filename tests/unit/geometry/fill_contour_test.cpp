// Contour filling: filled contours against an independent winding-number
// computation at the pixel centres: random smooth blobs, random self-intersecting scribbles
// with weights, a circle, and contours whose edges lie exactly on pixel centres (shapes that
// share an edge must tile without gap or overlap).
#include "geometry/fill_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "picture_test_support.h"

namespace zv {
namespace {

using test::Contour;
using test::PictureTest;

// ---- filling ---------------------------------------------------------------------------------------

using test::polygon;

TEST_F(PictureTest, TheTenPixelSquareHasTenRowsFromColumnZeroToTen) {
  const NodeRef h = new_picture();
  fill(h, polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 1);
  int rows = 0;
  sort_all_rows(h);
  for (RowWalk w = first_row_of(h); w.row != h; next_row_of(w), ++rows) {
    TransitionWalk t = transitions_of(h, w.row);
    int32_t col, change;
    ASSERT_TRUE(next_transition(t, col, change));
    EXPECT_EQ(col, 0);
    EXPECT_EQ(change, 1);
    ASSERT_TRUE(next_transition(t, col, change));
    EXPECT_EQ(col, 10);
    EXPECT_EQ(change, -1);
    EXPECT_FALSE(next_transition(t, col, change));
    EXPECT_EQ(w.number, rows);
  }
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(picture_weight(h), 100);
  free_picture(h);
}

Contour ellipse(double cx, double cy, double a, double b, double t, bool clockwise) {
  return test::snapped(test::ellipse_contour(cx, cy, a, b, t, clockwise));
}

TEST_F(PictureTest, EllipsesCoverExactlyThePixelCentresInsideThem) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-300, 300), rad(2, 150), turn(0, M_PI);
  std::uniform_int_distribution<int> weight(1, 3);
  int compared = 0;
  for (int i = 0; i < 40; ++i) {
    const NodeRef h = new_picture();
    const Contour c = ellipse(pos(rng), pos(rng), rad(rng), rad(rng), turn(rng), i % 2 == 1);
    const int32_t w = weight(rng);
    fill(h, c, w);
    compared += test::compare_with_winding(pixels(h), {c}, {w});
    free_picture(h);
  }
  EXPECT_GT(compared, 100000);
}

// Any contours, overlapping, with weights: the pixels are exactly those whose centres the
// contours enclose, with the sum of their weights.
TEST_F(PictureTest, RandomContoursCoverThePixelCentresInsideThem) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(-250, 250), rad(2, 120);
  std::uniform_int_distribution<int> knots(1, 8), weight(-3, 3);
  for (int i = 0; i < 50; ++i) {
    const NodeRef h = new_picture();
    std::vector<Contour> cycles;
    std::vector<int32_t> ws;
    for (int k = 0; k < 3; ++k) {  // several contours, smooth blobs and scribbles, in one picture
      int32_t w = weight(rng);
      if (w == 0) w = 1;
      const Contour c = k == 0 ? test::random_blob(rng, pos(rng), pos(rng), rad(rng), knots(rng) + 2, i % 2)
                               : test::random_scribble(rng, pos(rng), pos(rng), rad(rng), knots(rng));
      ws.push_back(w);
      fill(h, c, w);
      cycles.push_back(c);
    }
    test::compare_with_winding(pixels(h), cycles, ws);
    free_picture(h);
  }
}

// round_key_points moves the cycle's key points to the raster; the pixels still follow the
// cycle exactly. Smoothing then moves single steps, but every row still returns to 0. Large
// coordinates near the raster's end included.
TEST_F(PictureTest, RoundedAndSmoothedContoursKeepEveryRowClosed) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> pos(-3800, 3800), rad(1, 250), grain(0, 3);
  std::uniform_int_distribution<int> knots(1, 7), rounding(0, 2);
  for (int i = 0; i < 60; ++i) {
    set_internal(INT_ROUND_KEY_POINTS, rounding(rng) * FIX_ONE);
    set_internal(INT_GRANULARITY, test::to_fix(grain(rng)) * (i % 3 == 0 ? -1 : 1));
    set_internal(INT_SMOOTH_EDGES, 0);
    const Contour c = i % 2 ? test::random_scribble(rng, pos(rng), pos(rng), rad(rng), knots(rng))
                            : test::random_blob(rng, pos(rng), pos(rng), rad(rng), knots(rng) + 2);
    NodeRef h = new_picture();
    const Contour cycle = fill_and_trace(h, c, 1);
    test::compare_with_winding(pixels(h), {cycle}, {1});
    free_picture(h);
    set_internal(INT_SMOOTH_EDGES, FIX_ONE);
    h = new_picture();
    fill(h, c, 1);
    pixels(h);  // checks that every row sums to 0
    free_picture(h);
  }
  set_internal(INT_ROUND_KEY_POINTS, 0);
  set_internal(INT_GRANULARITY, 0);
  set_internal(INT_SMOOTH_EDGES, 0);
}

TEST_F(PictureTest, ACircleOfRadiusTenCoversAbout314Pixels) {
  // four quarter arcs with the usual control distance 0.5523 r
  const double k = 10 * 0.55228475;
  const Contour c = test::snapped({{10, 0, 10, k, k, 10}, {0, 10, -k, 10, -10, k},
                                   {-10, 0, -10, -k, -k, -10}, {0, -10, k, -10, 10, -k}});
  const NodeRef h = new_picture();
  fill(h, c, 1);
  EXPECT_NEAR(static_cast<double>(picture_weight(h)), 314.16, 4);
  test::compare_with_winding(pixels(h), {c}, {1});
  EXPECT_EQ(g_octants.turning_number, 1);
  free_picture(h);
}

// Pieces that span 4096 pixels or more in their octant frame are digitised at half scale (so that
// sums of three coefficients stay within 32 bits): a sliver 6000 pixels long (its long edges
// span 6000 on x) and a diagonal strip 4200 pixels high (its long edges span 4200 on y in
// the frame) cover exactly the pixel centres inside them.
TEST_F(PictureTest, PiecesOf4096PixelsAndMoreFillTheirCentres) {
  const Contour shapes[] = {
      polygon({{-3000, 0.2}, {3000, 0.2}, {3000, 3.3}}),
      polygon({{-2100, -2100}, {-2097.3, -2100}, {2102.8, 2100}, {2100, 2100}}),
  };
  for (const Contour& c : shapes) {
    const NodeRef h = new_picture();
    fill(h, c, 1);
    EXPECT_GT(test::compare_with_winding(pixels(h), {c}, {1}), 9000);
    free_picture(h);
  }
}

TEST_F(PictureTest, ShapesSharingEdgesThroughPixelCentresTileExactly) {
  // Edges through pixel centres (x or y = n + 1/2) and along diagonals through them: the tie
  // rules of the eight octants must give every centre to exactly one of two neighbours.
  struct Tiling {
    Contour a, b, whole;
  };
  const Tiling tilings[] = {
      {polygon({{0.5, 0.5}, {5.5, 0.5}, {5.5, 6.5}, {0.5, 6.5}}),
       polygon({{5.5, 0.5}, {11.5, 0.5}, {11.5, 6.5}, {5.5, 6.5}}),
       polygon({{0.5, 0.5}, {11.5, 0.5}, {11.5, 6.5}, {0.5, 6.5}})},
      {polygon({{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}}), polygon({{0.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}),
       polygon({{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}})},
      {polygon({{0.5, 0.5}, {6.5, 0.5}, {0.5, 12.5}}), polygon({{6.5, 0.5}, {6.5, 12.5}, {0.5, 12.5}}),
       polygon({{0.5, 0.5}, {6.5, 0.5}, {6.5, 12.5}, {0.5, 12.5}})},
      {polygon({{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}), polygon({{3, -3}, {9, -3}, {9, 3}, {3, 3}}),
       polygon({{-3, -3}, {9, -3}, {9, 3}, {-3, 3}})},
  };
  for (const Tiling& t : tilings) {
    const NodeRef two = new_picture(), one = new_picture();
    fill(two, t.a, 1);
    fill(two, t.b, 1);
    fill(one, t.whole, 1);
    EXPECT_EQ(pixels(two), pixels(one));
    free_picture(two);
    free_picture(one);
  }
}

TEST_F(PictureTest, DegenerateContoursFillNothingAndKeepTheStructureSound) {
  const Contour cases[] = {
      polygon({{5, 5}, {5, 5}, {5, 5}}),           // all knots equal
      polygon({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}),  // a zero-length segment
      polygon({{0, 0}, {10, 0}, {0, 0}}),          // out and back: a cusp at each end
      test::snapped({{0, 0, 10, 10, -10, 10}}),    // one knot with a loop
  };
  const int32_t want[] = {0, 100, 0, -1};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const NodeRef h = new_picture();
    fill(h, cases[i], 1);
    if (want[i] >= 0) {
      EXPECT_EQ(picture_weight(h), want[i]) << i;
    }
    test::compare_with_winding(pixels(h), {cases[i]}, {1});
    free_picture(h);
  }
}

TEST_F(PictureTest, SmoothingKeepsTheSumAndTheEndsOfAStaircase) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> step(0, 6);
  for (int i = 0; i < 200; ++i) {
    const int32_t n = 3 + i % 40;
    int32_t sum = 0;
    for (int32_t k = 0; k <= n; ++k) sum += g_fill_contour.move[k] = step(rng);
    const int32_t first = g_fill_contour.move[0], last = g_fill_contour.move[n];
    smooth_staircase(0, n);
    int32_t after = 0;
    for (int32_t k = 0; k <= n; ++k) {
      after += g_fill_contour.move[k];
      EXPECT_GE(g_fill_contour.move[k], 0);
    }
    EXPECT_EQ(after, sum);
    EXPECT_EQ(g_fill_contour.move[0], first);
    EXPECT_EQ(g_fill_contour.move[n], last);
  }
}

// Monotone cubics of every size, a lattice offset or two up to a span of 2^28 and more (halved
// first): the paired shifts of the forward pieces give the moves of the divisions, move for
// move.
TEST_F(PictureTest, TheMoveGeneratorsPairedShiftsGiveTheMovesOfItsDivisions) {
  std::mt19937_64 gen(17);
  int64_t moves = 0;
  std::vector<int32_t> a;
  for (int i = 0; i < 200000; ++i) {
    const int x_bits = 1 + static_cast<int>(gen() % 28), y_bits = 1 + static_cast<int>(gen() % 26);
    auto step = [&](int bits) { return static_cast<int32_t>(gen() % (uint64_t{1} << bits)); };
    // now and then a difference a little below zero (a general piece, the same in both forms)
    auto back = [&](int bits) { return i % 9 == 0 ? step(bits) - 3 : step(bits); };
    const int32_t x0 = static_cast<int32_t>(gen() % (1u << 28)) - (1 << 27);
    const int32_t y0 = static_cast<int32_t>(gen() % (1u << 28)) - (1 << 27);
    const int32_t x1 = x0 + back(x_bits), x2 = x1 + step(x_bits), x3 = x2 + step(x_bits) + 3;
    const int32_t y1 = y0 + step(y_bits), y2 = y1 + back(y_bits), y3 = y2 + step(y_bits) + 3;
    const int32_t xi = static_cast<int32_t>(gen() % 2), eta = static_cast<int32_t>(gen() % 2);
    g_fill_contour.move[0] = 0;
    g_fill_contour.move_ptr = 0;
    digitize_cubic(x0, x1, x2, x3, y0, y1, y2, y3, xi, eta);
    a.assign(g_fill_contour.move, g_fill_contour.move + g_fill_contour.move_ptr + 1);
    g_fill_contour.move[0] = 0;
    g_fill_contour.move_ptr = 0;
    loop_form::digitize_cubic(x0, x1, x2, x3, y0, y1, y2, y3, xi, eta);
    ASSERT_EQ(std::vector<int32_t>(g_fill_contour.move,
                                   g_fill_contour.move + g_fill_contour.move_ptr + 1),
              a)
        << x0 << " " << x1 << " " << x2 << " " << x3 << " / " << y0 << " " << y1 << " " << y2
        << " " << y3 << " / " << xi << " " << eta;
    moves += g_fill_contour.move_ptr;
  }
  EXPECT_GT(moves, 10000000);  // many rows crossed, not only the one-row answers
}

// Every octant, points of both signs near the lattice lines, a random spread and the ends of the
// range: the shifts and masks of round_endpoint give the points of its floor divisions.
TEST_F(PictureTest, LatticePointsByShiftsAreThoseOfTheFloorDivisions) {
  std::mt19937 gen(29);
  std::vector<Fix16> values;
  for (int32_t k = -3; k <= 3; ++k)
    for (int32_t d = -3; d <= 3; ++d) values.push_back(k * FIX_ONE + d - FIX_HALF);
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<Fix16>(gen() >> 2) - (1 << 29));
  values.push_back(-(1 << 30));
  values.push_back((1 << 30) - 1);
  for (int c = 1; c <= 8; ++c) {
    set_fill_octant(c);
    for (Fix16 x : values)
      for (Fix16 y : values) {
        const LatticePoint a = round_endpoint(x, y), b = loop_form::round_endpoint(x, y);
        ASSERT_EQ(a.m, b.m) << c << " " << x << " " << y;
        ASSERT_EQ(a.n, b.n) << c << " " << x << " " << y;
        ASSERT_EQ(a.d, b.d) << c << " " << x << " " << y;
      }
  }
}

TEST_F(PictureTest, FillingReleasesTheCycleAndFreeingThePictureReleasesEverything) {
  const int32_t low = g_node_alloc.low_words_used, high = g_node_alloc.high_words_used;
  std::mt19937 rng(2);
  const NodeRef h = new_picture();
  for (int i = 0; i < 10; ++i) fill(h, test::random_scribble(rng, 0, 0, 50, 5), 1);
  const NodeRef c = copy_picture(h);
  EXPECT_EQ(pixels(c), pixels(h));
  free_picture(c);
  free_picture(h);
  EXPECT_EQ(g_node_alloc.low_words_used, low);
  EXPECT_EQ(g_node_alloc.high_words_used, high);
}

}  // namespace
}  // namespace zv
